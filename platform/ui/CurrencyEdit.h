// A numeric edit for codes and amounts: a single-line box that holds one number. The user types
// digits, a leading minus sign and, when `DecimalPlaces` is above 0, one decimal separator with at
// most that many digits after it; anything else is refused. While the box has the focus it shows
// the plain number to edit; otherwise the number formatted by `DisplayFormat` (FormatFloat
// patterns), or nothing at all while the value is zero and `ZeroEmpty` is set.
//
// The value is the state; the text follows it. Reading goes through `Value` (a double) or
// `AsInteger` (a 32-bit integer; EConvertError when the number lies outside that range). The
// separators come from the format settings handed over (the process-wide defaults otherwise), never
// from the process locale. Enter, exit and key-down events come from the platform's dispatcher like
// every other control's.
#pragma once

#include "platform/core/FormatSettings.h"
#include "platform/ui/Control.h"

#include <QLineEdit>

#include <cstdint>
#include <string>

namespace zorva {

class CurrencyEdit : public GuardedWidget<QLineEdit>, public ControlEvents {
public:
    CurrencyEdit(QWidget* parent, const char* name);

    double Value() const;
    // Rounds to `DecimalPlaces` and shows the number as the focus state asks.
    void SetValue(double value);
    // The value truncated to a whole number; EConvertError outside the 32-bit range.
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value) { SetValue(value); }
    void Clear() { SetValue(0); }

    // 0 makes it a whole-number edit (no separator accepted). Default 2.
    int DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(int places);
    // The pattern of the unfocused text ("0", ",0.00" ...); empty shows the plain number.
    std::string DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string pattern);
    // Blank (not "0") while the value is zero and the box does not have the focus. Default true.
    bool ZeroEmpty() const { return zeroEmpty_; }
    void SetZeroEmpty(bool zeroEmpty);
    // The horizontal alignment of the text; right by default.
    void SetAlignment(Qt::Alignment alignment) { setAlignment(alignment); }

    // The settings whose separators are used; nullptr for the defaults. Must outlive the control.
    void SetFormatSettings(const FormatSettings* settings);
    const FormatSettings& Settings() const;

    // The text shown while the box does not have the focus.
    QString DisplayText() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString EditText() const;
    void ShowValue();
    void TextEdited(const QString& text);
    bool Acceptable(const QString& text) const;
    double Parse(const QString& text) const;

    double value_ = 0;
    int decimalPlaces_ = 2;
    std::string displayFormat_ = ",0.00";
    bool zeroEmpty_ = true;
    const FormatSettings* settings_ = nullptr;
    // Set while the control itself replaces the text (not the user's typing).
    bool showing_ = false;
};

} // namespace zorva
