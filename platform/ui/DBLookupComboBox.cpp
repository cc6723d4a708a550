/*
 * Fills a combo box from a query's rows and remembers the chosen key separately from the visible
 * selection. Opening, changing or losing the query leads to Reload, which rebuilds the items and
 * the parallel `keys_`, then has ShowKey look up `key_` again. The key therefore outlives a list
 * that lacks it. KeyField and ListField must name existing fields before an open query with rows
 * is attached.
 */
#include "platform/ui/DBLookupComboBox.h"

#include "platform/db/Query.h"
#include "platform/ui/Dispatcher.h"

namespace zorva {
namespace {

// Null matches only null. Two numbers compare as floats, so an integer 5 equals 5.0; any other
// pair compares as text.
bool SameKey(const Value& a, const Value& b)
{
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.IsNumeric() && b.IsNumeric()) return a.AsFloat() == b.AsFloat();
    return a.AsString() == b.AsString();
}

} // namespace

DBLookupComboBox::DBLookupComboBox(QWidget* parent, const char* name) : GuardedWidget<QComboBox>(parent)
{
    setObjectName(QString::fromUtf8(name));
    Dispatcher::Instance();
    setEditable(false);
    // Qt emits `activated` for the user's choice, not for setCurrentIndex, so ShowKey never
    // triggers OnClick.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(keys_.size())) return;
        key_ = keys_[static_cast<size_t>(index)];
        if (OnClick) Guard([this] { OnClick(this); });
    });
}

DBLookupComboBox::~DBLookupComboBox()
{
    Detach();
}

void DBLookupComboBox::Detach()
{
    if (query_ && listener_) query_->RemoveListener(listener_);
    query_ = nullptr;
    listener_ = 0;
}

void DBLookupComboBox::SetListSource(Query* query)
{
    Detach();
    query_ = query;
    if (query_)
        listener_ = query_->AddListener([this](Query&, QueryEvent event) {
            // Reload walks the query's own cursor; the events this raises must not start another
            // reload.
            if (loading_) return;
            if (event == QueryEvent::Destroyed) {
                query_ = nullptr;
                listener_ = 0;
                Reload();
            } else if (event != QueryEvent::Scrolled) {
                Reload();
            }
        });
    Reload();
}

void DBLookupComboBox::Reload()
{
    loading_ = true;
    clear();
    keys_.clear();
    try {
        if (query_ && query_->Active() && !query_->IsEmpty()) {
            Field& keyField = query_->FieldByName(KeyField);
            Field& listField = query_->FieldByName(ListField);
            const Bookmark mark = query_->GetBookmark();
            query_->First();
            while (!query_->Eof()) {
                keys_.push_back(keyField.AsValue());
                addItem(QString::fromStdString(listField.DisplayText()));
                query_->Next();
            }
            query_->GotoBookmark(mark);
        }
    } catch (...) {
        // Left set, the flag would make the listener ignore later events.
        loading_ = false;
        throw;
    }
    loading_ = false;
    ShowKey();
}

void DBLookupComboBox::SetKeyValue(const Value& key)
{
    key_ = key;
    ShowKey();
}

void DBLookupComboBox::ShowKey()
{
    int found = -1;
    for (size_t i = 0; i < keys_.size() && found < 0; ++i)
        if (SameKey(keys_[i], key_)) found = static_cast<int>(i);
    setCurrentIndex(found);
}

} // namespace zorva
