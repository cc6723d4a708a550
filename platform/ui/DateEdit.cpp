/*
 * Holds a date as masked text and converts it only on request. Parse is the single test of
 * validity; ValidateEdit, Date and DoExit build on it, with the blank mask treated as a separate,
 * acceptable state on leaving. Leaving with a bad date shows the error, queues the focus back and
 * aborts.
 */
#include "platform/ui/DateEdit.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/Modal.h"

#include <QDate>
#include <QPointer>
#include <QTimer>

namespace zorva {

DateEdit::DateEdit(QWidget* parent, const char* name) : GuardedWidget<QLineEdit>(parent)
{
    setObjectName(QString::fromUtf8(name));
    Dispatcher::Instance();
    // '9' (not '0'): a blank field is allowed, and the check is ours, on leaving.
    setInputMask(QStringLiteral("99/99/9999; "));
    setText(QString::fromLatin1(BlankText));
}

bool DateEdit::IsBlank() const
{
    // displayText keeps the mask's blanks, which text() strips, so the comparison needs it.
    return displayText() == QLatin1String(BlankText);
}

std::optional<DateTime> DateEdit::Parse() const
{
    const QDate d = QDate::fromString(displayText(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) return std::nullopt;
    return DateTime::Encode(d.year(), d.month(), d.day());
}

// A half-filled date such as "12/0 /    " is neither blank nor parseable, so it throws too.
void DateEdit::ValidateEdit() const
{
    if (IsBlank() || Parse()) return;
    throw EConvertError("'" + displayText().toStdString() + "' não é uma data válida");
}

DateTime DateEdit::Date() const
{
    if (IsBlank()) throw EConvertError("Data não informada");
    ValidateEdit();
    // Cannot be empty here: blank and invalid texts have thrown above.
    return *Parse();
}

void DateEdit::SetDate(DateTime date)
{
    const DateParts p = date.Decode();
    setText(QDate(p.year, p.month, p.day).toString(QStringLiteral("dd/MM/yyyy")));
}

void DateEdit::Clear()
{
    setText(QString::fromLatin1(BlankText));
}

void DateEdit::DoExit(QObject* sender)
{
    try {
        ValidateEdit();
    } catch (const EConvertError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        // Queued: the focus may be in the middle of moving elsewhere.
        QPointer<DateEdit> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->setFocus(Qt::OtherFocusReason);
        });
        Abort();
    }
    // Reached only with a blank field or a real date, since Abort leaves the function.
    ControlEvents::DoExit(sender);
}

} // namespace zorva
