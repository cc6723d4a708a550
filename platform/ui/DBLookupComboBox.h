// A drop-down list over a `Query` (the list source): it shows the `ListField` of each row and stands
// for the `KeyField` of the chosen one (`KeyValue`, null when nothing is chosen). The list reloads
// whenever the query opens again; the key value is kept across reloads.
#pragma once

#include "platform/core/Value.h"
#include "platform/ui/Control.h"

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace zorva {

class Query;

class DBLookupComboBox : public GuardedWidget<QComboBox>, public ControlEvents {
public:
    DBLookupComboBox(QWidget* parent, const char* name);
    ~DBLookupComboBox() override;

    void SetListSource(Query* query);
    Query* ListSource() const { return query_; }
    std::string KeyField;
    std::string ListField;

    Value KeyValue() const { return key_; }
    // Chooses the row whose key equals `key` (numbers compare by value); none matches: empty text.
    void SetKeyValue(const Value& key);
    // The shown text of the chosen row.
    QString Text() const { return currentText(); }

    // The user chose another row.
    std::function<void(QObject* sender)> OnClick;

private:
    void Reload();
    void ShowKey();
    void Detach();

    Query* query_ = nullptr;
    int listener_ = 0;
    std::vector<Value> keys_;
    Value key_;
    bool loading_ = false;
};

} // namespace zorva
