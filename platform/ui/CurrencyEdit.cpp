#include "platform/ui/CurrencyEdit.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/ui/Dispatcher.h"

#include <QFocusEvent>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace zorva {
namespace {

// Digits beyond this many cannot be held exactly by the value.
constexpr int kMaxDigits = 15;

// Lets through every text the edit can hold, typed or pasted; never throws.
class NumberValidator : public QValidator {
public:
    NumberValidator(QObject* parent, std::function<bool(const QString&)> acceptable)
        : QValidator(parent), acceptable_(std::move(acceptable))
    {
    }
    State validate(QString& input, int&) const override { return acceptable_(input) ? Acceptable : Invalid; }

private:
    std::function<bool(const QString&)> acceptable_;
};

} // namespace

CurrencyEdit::CurrencyEdit(QWidget* parent, const char* name) : GuardedWidget<QLineEdit>(parent)
{
    setObjectName(QString::fromUtf8(name));
    // Controls get their enter, exit and key events from the dispatcher.
    Dispatcher::Instance();
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new NumberValidator(this, [this](const QString& text) { return Acceptable(text); }));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { TextEdited(text); });
}

const FormatSettings& CurrencyEdit::Settings() const
{
    return settings_ ? *settings_ : DefaultFormatSettings();
}

void CurrencyEdit::SetFormatSettings(const FormatSettings* settings)
{
    settings_ = settings;
    ShowValue();
}

double CurrencyEdit::Value() const
{
    return value_;
}

void CurrencyEdit::SetValue(double value)
{
    if (!std::isfinite(value)) throw EConvertError("Valor numérico inválido");
    const double scale = std::pow(10.0, decimalPlaces_);
    const double rounded = std::round(value * scale) / scale;
    value_ = rounded == 0 ? 0.0 : rounded; // no "-0"
    ShowValue();
}

std::int32_t CurrencyEdit::AsInteger() const
{
    const double whole = std::trunc(value_);
    if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("'" + EditText().toStdString() + "' não é um número inteiro válido");
    return static_cast<std::int32_t>(whole);
}

void CurrencyEdit::SetDecimalPlaces(int places)
{
    decimalPlaces_ = std::clamp(places, 0, kMaxDigits);
    SetValue(value_);
}

void CurrencyEdit::SetDisplayFormat(std::string pattern)
{
    displayFormat_ = std::move(pattern);
    ShowValue();
}

void CurrencyEdit::SetZeroEmpty(bool zeroEmpty)
{
    zeroEmpty_ = zeroEmpty;
    ShowValue();
}

QString CurrencyEdit::EditText() const
{
    if (value_ == 0 && zeroEmpty_) return {};
    std::string pattern = "0";
    if (decimalPlaces_ > 0) pattern += "." + std::string(static_cast<size_t>(decimalPlaces_), '#');
    return QString::fromStdString(FormatFloat(pattern, value_, Settings()));
}

QString CurrencyEdit::DisplayText() const
{
    if (value_ == 0 && zeroEmpty_) return {};
    if (displayFormat_.empty()) return EditText();
    return QString::fromStdString(FormatFloat(displayFormat_, value_, Settings()));
}

void CurrencyEdit::ShowValue()
{
    showing_ = true;
    setText(hasFocus() ? EditText() : DisplayText());
    showing_ = false;
}

bool CurrencyEdit::Acceptable(const QString& text) const
{
    const QChar separator = QLatin1Char(Settings().DecimalSeparator);
    int digits = 0;
    int decimals = 0;
    bool seenSeparator = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('-') && i == 0) continue;
        if (c == separator && decimalPlaces_ > 0 && !seenSeparator) {
            seenSeparator = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        ++digits;
        if (seenSeparator) ++decimals;
    }
    return digits <= kMaxDigits && decimals <= decimalPlaces_;
}

double CurrencyEdit::Parse(const QString& text) const
{
    // The text holds only what Acceptable lets through: a minus, digits and one separator. It is
    // read with '.' in place of the user's separator, never through the process locale.
    std::string plain;
    for (const QChar c : text)
        plain += c == QLatin1Char(Settings().DecimalSeparator) ? '.' : static_cast<char>(c.toLatin1());
    if (!plain.empty() && plain.back() == '.') plain.pop_back(); // "12," while typing
    if (plain.empty() || plain == "-") return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size()) return value_;
    return value;
}

void CurrencyEdit::TextEdited(const QString& text)
{
    if (showing_) return;
    const double value = Parse(text);
    value_ = value == 0 ? 0.0 : value;
}

void CurrencyEdit::focusInEvent(QFocusEvent* event)
{
    // The plain number to edit first: the base then selects it all when tabbed into.
    ShowValue();
    QLineEdit::focusInEvent(event);
}

void CurrencyEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A popup or another window taking the focus for a moment leaves the text as it is.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    SetValue(value_);
}

} // namespace zorva
