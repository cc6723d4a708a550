#include "src/forms/NumEdit.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/ui/Dispatcher.h"
#include "src/data/ModuleFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The line edit's own horizontal text margin (fixed inside Qt's QLineEdit).
constexpr int lineEditHorizontalMargin = 2;

constexpr char16_t charCtrlC = 3;
constexpr char16_t charBackspace = 8;
constexpr char16_t charCtrlV = 22;
constexpr char16_t charCtrlX = 24;

std::string Pattern(int decimals, bool thousands)
{
    std::string pattern = thousands ? "#,##0" : "0";
    if (decimals > 0) pattern += "." + std::string(static_cast<size_t>(decimals), '0');
    return pattern;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The sign of the number a text reads as, without converting it: it is negative when the text
// starts with '-' and holds a non-zero digit.
int SignOfText(const QString& text)
{
    const bool nonZero =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (!nonZero) return 0;
    return text.startsWith(u'-') ? -1 : 1;
}

// The characters a key types, as the edit control receives them: Ctrl+letters are the control
// characters 1 to 26 (Ctrl+C 3, Ctrl+V 22, Ctrl+X 24), Backspace 8, Enter 13, Esc 27. Keys that type
// nothing (arrows, Home, End, Delete, function keys) give an empty text.
QString TypedCharacters(const QKeyEvent& e)
{
    if (e.matches(QKeySequence::Copy)) return QString(QChar(charCtrlC));
    if (e.matches(QKeySequence::Paste)) return QString(QChar(charCtrlV));
    if (e.matches(QKeySequence::Cut)) return QString(QChar(charCtrlX));
    switch (e.key()) {
    case Qt::Key_Backspace:
        return QString(QChar(charBackspace));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(13));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = e.modifiers();
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) return {};
    if (mods & Qt::ControlModifier) {
        if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) return QString(QChar(e.key() - Qt::Key_A + 1));
        return {};
    }
    QString out;
    for (QChar c : e.text())
        if (c.isPrint()) out += c;
    return out;
}

} // namespace

TNumEdit::TNumEdit(QWidget* owner) : GuardedWidget<QLineEdit>(owner)
{
    // Enter, exit and key events reach controls through the dispatcher.
    zorva::Dispatcher::Instance();
    // Text starts at the top, as the painted number does, so it does not jump when the focus moves.
    QLineEdit::setAlignment(alignment_ | Qt::AlignTop);
    Beep = [] { QApplication::beep(); };
}

TNumEdit::~TNumEdit() = default;

const zorva::FormatSettings& TNumEdit::Settings() const
{
    return settings_ ? *settings_ : sup055::ModuleFormat();
}

QChar TNumEdit::DecimalSeparator() const
{
    return QChar::fromLatin1(Settings().DecimalSeparator);
}

double TNumEdit::Value() const
{
    return TextToValue(text());
}

void TNumEdit::SetValue(double value)
{
    if (!std::isfinite(value)) throw zorva::EConvertError("Invalid numeric value");
    setText(FixedText(value));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetDecimals(int decimals)
{
    if (decimals < 0 || decimals > 255)
        throw zorva::Exception("Invalid property value: Decimals must be between 0 and 255");
    const double value = Value();
    decimals_ = decimals;
    setText(FixedText(value));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetShowSeparator(bool show)
{
    if (show == showSeparator_) return;
    showSeparator_ = show;
    update();
}

void TNumEdit::SetAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = (alignment & Qt::AlignHCenter) ? Qt::AlignHCenter
                                     : (alignment & Qt::AlignRight) ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
    if (horizontal == alignment_) return;
    alignment_ = horizontal;
    QLineEdit::setAlignment(alignment_ | Qt::AlignTop);
    update();
    if (hasFocus()) selectAll();
}

void TNumEdit::SetCtl3D(bool ctl3D)
{
    if (ctl3D == ctl3D_) return;
    ctl3D_ = ctl3D;
    update();
}

QString TNumEdit::FixedText(double value) const
{
    return QString::fromStdString(
        zorva::FormatFloat(Pattern(decimals_, false), value, Settings(), zorva::kAllDigits));
}

bool TNumEdit::TryTextToValue(const QString& text, double& value) const
{
    // Only the digits and the first decimal separator count; a leading '-' makes it negative.
    const zorva::FormatSettings& settings = Settings();
    const QChar separator = DecimalSeparator();
    std::string digits = "0";
    bool separatorSeen = false;
    for (QChar c : text) {
        if (IsDigit(c)) {
            digits += static_cast<char>(c.unicode());
        } else if (c == separator && !separatorSeen) {
            digits += settings.DecimalSeparator;
            separatorSeen = true;
        }
    }
    double result = 0;
    if (!zorva::TryStrToFloat(digits, result, settings)) return false;
    if (digits != "0" && text.startsWith(u'-')) result = -result;
    value = result;
    return true;
}

double TNumEdit::TextToValue(const QString& text) const
{
    double value = 0;
    if (!TryTextToValue(text, value))
        throw zorva::EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    return value;
}

bool TNumEdit::CanKeepFocus() const
{
    return isVisible() && isEnabled();
}

bool TNumEdit::CheckRange()
{
    if (minValue_ == 0 && maxValue_ == 0) return true;
    double value = 0;
    if (TryTextToValue(text(), value) && value >= minValue_ && value <= maxValue_) return true;
    const QScopedValueRollback<bool> checking(inRangeCheck_, true);
    // The focus comes back first, so a message box shown by the handler returns it here.
    setFocus(Qt::OtherFocusReason);
    if (OnOutOfRange)
        OnOutOfRange(this);
    else
        Refuse();
    selectAll();
    if (!hasFocus() && CanKeepFocus()) setFocus(Qt::OtherFocusReason);
    return false;
}

void TNumEdit::DoEnter(QObject* sender)
{
    if (inRangeCheck_) return;
    double value = 0;
    if (TryTextToValue(text(), value)) setText(FixedText(value));
    ControlEvents::DoEnter(sender);
    selectAll();
}

void TNumEdit::DoExit(QObject* sender)
{
    if (inRangeCheck_) return;
    // A hidden or disabled control cannot hold the focus, so it is let go unchecked.
    if (CanKeepFocus() && !CheckRange()) zorva::Abort();
    update();
    ControlEvents::DoExit(sender);
}

bool TNumEdit::focusNextPrevChild(bool next)
{
    // Tab checks before the focus moves, so the next control never sees it come and go.
    if (hasFocus() && !inRangeCheck_ && CanKeepFocus() && !CheckRange()) return true;
    return QLineEdit::focusNextPrevChild(next);
}

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::MouseFocusReason && !inRangeCheck_) enteredByMouse_ = true;
    QLineEdit::focusInEvent(event);
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    enteredByMouse_ = false;
    // The range check has put the focus back: the line edit must not act as if it had lost it.
    if (hasFocus()) return;
    QLineEdit::focusOutEvent(event);
}

void TNumEdit::mousePressEvent(QMouseEvent* event)
{
    const bool entering = enteredByMouse_ || !hasFocus();
    enteredByMouse_ = false;
    QLineEdit::mousePressEvent(event);
    if (entering && event->button() == Qt::LeftButton && hasFocus()) selectAll();
}

void TNumEdit::Refuse()
{
    if (Beep) Beep();
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = TypedCharacters(*event);
    if (typed.isEmpty()) {
        // Keys that type nothing move the caret, select or delete. A key held with Alt or Meta that
        // would still type its text (the line edit inserts it) is no character here: it travels on
        // to the window, where its shortcuts live.
        const QString text = event->text();
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
            event->ignore();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    for (QChar ch : typed)
        TypeCharacter(ch);
    // As in the line edit, Enter and Esc travel on to the window (default button, key preview).
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void TNumEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed by an input method goes through the same rules as typed text; the composition
    // shown while it is under way is the input method's business.
    const QString commit = event->commitString();
    if (commit.isEmpty() && event->replacementLength() == 0) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&rest);
    for (QChar ch : commit)
        if (ch.isPrint()) TypeCharacter(ch);
    event->accept();
}

void TNumEdit::TypeCharacter(QChar ch)
{
    const QChar separator = DecimalSeparator();

    // 1. Only digits, the separator, '-' and the clipboard and Backspace characters pass.
    if (ch == u',' || ch == u'.') ch = separator;
    const char16_t code = ch.unicode();
    const bool allowed = code == charCtrlC || code == charBackspace || code == charCtrlV ||
                         code == charCtrlX || ch == u',' || ch == u'-' || ch == u'.' || ch == separator ||
                         IsDigit(ch);
    if (!allowed) return Refuse();
    const QString current = text();
    const int length = static_cast<int>(current.size());
    const int selLength = selectionLength();
    const int selStart = selLength > 0 ? selectionStart() : cursorPosition();
    const bool wholeSelected = selLength == length;
    const int sign = SignOfText(current);
    // Nothing goes before the minus sign.
    if (sign < 0 && selStart == 0 && selLength == 0 && ch != u'-') return Refuse();
    if (ch == separator && decimals_ == 0) return Refuse();
    // The rules below change the text themselves; a read-only control keeps it.
    if (isReadOnly()) return HandToEdit(ch);

    // 2. The minus sign toggles the sign in place unless it replaces the whole text.
    if (ch == u'-' && !wholeSelected) {
        if (sign == 0) return;
        setText(sign > 0 ? QString(u'-') + current : current.mid(1));
        setCursorPosition(std::clamp(selStart + sign, 0, static_cast<int>(text().size())));
        return;
    }

    // 3. One separator only, with no more than `Decimals` digits after it.
    if (ch == separator && !wholeSelected) {
        const int at = static_cast<int>(current.indexOf(separator));
        if (at >= 0) {
            setCursorPosition(at + 1);
            return;
        }
        if (length > selStart + decimals_) {
            QString cut = current.left(selStart + decimals_);
            cut.insert(selStart, separator);
            setText(cut);
            setCursorPosition(selStart + 1);
            return;
        }
    }

    // 4. A full decimal part keeps its length: the digit goes in at the caret and the last drops off.
    if (IsDigit(ch)) {
        const int at = static_cast<int>(current.indexOf(separator));
        if (at >= 0 && selStart > at && selLength == 0 && length - at - 1 >= decimals_) {
            if (selStart >= length) return Refuse();
            QString shifted = current.left(length - 1);
            shifted.insert(selStart, ch);
            setText(shifted);
            setCursorPosition(selStart + 1);
            return;
        }
    }

    // 5.
    HandToEdit(ch);
}

void TNumEdit::HandToEdit(QChar ch)
{
    switch (ch.unicode()) {
    case charCtrlC:
        copy();
        return;
    case charBackspace:
        if (!isReadOnly()) backspace();
        return;
    case charCtrlV:
        if (!isReadOnly()) PasteFitting();
        return;
    case charCtrlX:
        if (!isReadOnly()) cut();
        return;
    default:
        break;
    }
    if (isReadOnly()) return;
    // The edit does not scroll: a character that would not fit is not taken.
    QString result = text();
    const int selLength = selectionLength();
    result.replace(selLength > 0 ? selectionStart() : cursorPosition(), selLength, ch);
    if (Fits(result)) insert(QString(ch));
}

void TNumEdit::PasteFitting()
{
    // Pasted text is not filtered; like typing, it stops where the visible width is full.
    const QString clip = QGuiApplication::clipboard()->text();
    const int selLength = selectionLength();
    const int start = selLength > 0 ? selectionStart() : cursorPosition();
    QString fitting;
    for (QChar c : clip) {
        QString candidate = text();
        candidate.replace(start, selLength, fitting + c);
        if (!Fits(candidate)) break;
        fitting += c;
    }
    if (fitting.isEmpty() && selLength == 0) return;
    insert(fitting);
}

bool TNumEdit::Fits(const QString& candidate) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return fontMetrics().horizontalAdvance(candidate) + cursorWidth <=
           contents.width() - 2 * lineEditHorizontalMargin;
}

int TNumEdit::WidthToFit(const QString& text) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // Inverse of Fits: what the frame and margins take around the text stays as it is.
    return fontMetrics().horizontalAdvance(text) + cursorWidth + 2 * lineEditHorizontalMargin +
           (width() - contents.width());
}

int TNumEdit::EditLeftMargin() const
{
    return textMargins().left() + lineEditHorizontalMargin;
}

QPoint TNumEdit::TextMargins(bool newStyleControls, bool border, bool ctl3D, int editLeftMargin,
                             int systemFontHeight, int fontHeight)
{
    if (newStyleControls) {
        const int allowance = !border ? 0 : ctl3D ? 1 : 2;
        return {editLeftMargin + allowance, allowance};
    }
    const int margin = border ? std::min(systemFontHeight, fontHeight) / 4 : 0;
    return {margin, margin};
}

TNumEdit::PaintPlan TNumEdit::PlanUnfocusedPaint() const
{
    PaintPlan plan;
    double value = 0;
    plan.Text = TryTextToValue(text(), value)
                    ? QString::fromStdString(zorva::FormatFloat(Pattern(decimals_, showSeparator_), value,
                                                                Settings(), zorva::kAllDigits))
                    : text();

    // The client area: inside the sunken edge, or the whole control when it draws a flat frame or none.
    const bool border = hasFrame();
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect client =
        border && ctl3D_ ? style()->subElementRect(QStyle::SE_LineEditContents, &option, this) : rect();
    QRect area(QPoint(0, 0), client.size());
    plan.FlatFrame = border && !ctl3D_;
    if (plan.FlatFrame) {
        plan.FrameRect = client;
        area.adjust(1, 1, -1, -1);
    }

    // Qt's controls are all new-style ones.
    const QPoint margins = TextMargins(true, border, ctl3D_, EditLeftMargin(),
                                       QFontMetrics(QApplication::font()).height(), fontMetrics().height());
    const int textWidth = fontMetrics().horizontalAdvance(plan.Text);
    const int right = area.left() + area.width();
    int x = margins.x();
    if (alignment_ == Qt::AlignRight)
        x = right - textWidth - margins.x() - 1;
    else if (alignment_ == Qt::AlignHCenter)
        x = (area.left() + right - textWidth) / 2;

    plan.Rect = area.translated(client.topLeft());
    plan.TextOrigin = QPoint(x, margins.y()) + client.topLeft();
    plan.TextColor = palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::Text);
    plan.Background = palette().color(QPalette::Normal, QPalette::Base);
    return plan;
}

void TNumEdit::paintEvent(QPaintEvent* event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    const PaintPlan plan = PlanUnfocusedPaint();
    QPainter painter(this);
    if (hasFrame() && ctl3D_) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    }
    if (plan.FlatFrame) {
        painter.setPen(palette().color(QPalette::Normal, QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plan.FrameRect.adjusted(0, 0, -1, -1));
    }
    painter.fillRect(plan.Rect, plan.Background);
    painter.setClipRect(plan.Rect);
    painter.setFont(font());
    painter.setPen(plan.TextColor);
    painter.drawText(plan.TextOrigin + QPoint(0, fontMetrics().ascent()), plan.Text);
}
