// A masked date field "dd/mm/yyyy". Its text is what the user sees, character for character:
// exactly "  /  /    " when blank. A date that does not exist (31/02/2024) is refused when the
// field is left: an error message, the focus back in the field, and a silent abort, so that an
// action that took the focus away (a report button) stops there.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/ui/Control.h"

#include <QLineEdit>

#include <optional>

namespace zorva {

class DateEdit : public GuardedWidget<QLineEdit>, public ControlEvents {
public:
    static constexpr const char* BlankText = "  /  /    ";

    DateEdit(QWidget* parent, const char* name);

    // The shown text, "  /  /    " when blank.
    QString Text() const { return displayText(); }
    void SetText(const QString& text) { setText(text); }
    bool IsBlank() const;
    // The date (midnight); EConvertError for a blank field or a date that does not exist.
    DateTime Date() const;
    void SetDate(DateTime date);
    void Clear();

    // EConvertError "'31/02/2024' não é uma data válida" unless blank or a real date.
    void ValidateEdit() const;
    void DoExit(QObject* sender) override;

private:
    std::optional<DateTime> Parse() const;
};

} // namespace zorva
