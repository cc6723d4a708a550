/*
 * Filters the application's events to turn Qt focus changes and key presses into the controls'
 * enter, exit and key handlers, and to open pop-up menus. Focus changes go through a per-window
 * record of the entered control, which decides whether an exit or enter is due. Key presses try
 * menu shortcuts first, then the form's and the control's handlers, and reach the control only if
 * none of them consumes the key. Instance must first be called once the QApplication exists,
 * because it installs the filter there.
 */
#include "platform/ui/Dispatcher.h"

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/PopupMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace zorva {
namespace {

// Set by Instance and cleared by the destructor, so a call after destruction builds a new filter
// instead of using a dangling pointer.
Dispatcher* instance = nullptr;

// The character a key types, as the module's key-press handlers see it.
QChar CharOf(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Tab:
    // A null character skips the key-press handlers, so Tab reaches only the key-down ones and
    // then moves the focus as usual.
    case Qt::Key_Backtab:
        return QChar();
    default:
        return e->text().isEmpty() ? QChar() : e->text().at(0);
    }
}

// The way back from CharOf, for a replaced character. Qt's codes for letters are those of the
// capitals, so 'a' gives 65, which is Key_A.
int KeyOf(QChar c)
{
    if (c.unicode() == 13) return Qt::Key_Return;
    if (c.unicode() == 27) return Qt::Key_Escape;
    if (c.unicode() == 8) return Qt::Key_Backspace;
    return c.toUpper().unicode();
}

} // namespace

Dispatcher& Dispatcher::Instance()
{
    if (!instance) {
        instance = new Dispatcher();
        qApp->installEventFilter(instance);
        Application::Instance().Adopt(instance);
    }
    return *instance;
}

Dispatcher::~Dispatcher()
{
    if (instance == this) instance = nullptr;
}

// Null both for a window not yet recorded and for one whose control has been destroyed, since the
// entries are QPointers.
QWidget* Dispatcher::Tracked(QWidget* window)
{
    for (auto& [w, control] : tracked_)
        if (w == window) return control;
    return nullptr;
}

void Dispatcher::SetTracked(QWidget* window, QWidget* control)
{
    // Destroyed windows leave null entries behind; they are dropped here so the list does not
    // grow.
    std::erase_if(tracked_, [](const auto& entry) { return entry.first.isNull(); });
    for (auto& [w, c] : tracked_)
        if (w == window) {
            c = control;
            return;
        }
    tracked_.emplace_back(window, control);
}

void Dispatcher::RunEnter(QWidget* control)
{
    if (ControlEvents* ev = FindEvents(control)) ev->DoEnter(control);
}

void Dispatcher::RunExit(QWidget* control)
{
    // DoExit is virtual: this call is what runs DateEdit's check when its field is left.
    if (ControlEvents* ev = FindEvents(control)) ev->DoExit(control);
}

bool Dispatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        Focus(widget, static_cast<QFocusEvent*>(event));
        // False in either case, so the widget still receives its own focus event.
        return false;
    case QEvent::KeyPress:
        return !replaying_ && Key(widget, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu: {
        // Reached again for each parent while unhandled, so only the widget's own menu is looked at.
        ControlEvents* ev = FindEvents(widget);
        if (!ev || !ev->Popup) return false;
        PopupMenu* menu = ev->Popup;
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        Guard([&] { menu->exec(at); });
        return true;
    }
    default:
        return false;
    }
}

void Dispatcher::Focus(QWidget* widget, QFocusEvent* event)
{
    QWidget* window = widget->window();
    if (event->type() == QEvent::FocusIn) {
        QWidget* previous = Tracked(window);
        if (previous == widget) return; // the window got its activation back
        // Recorded before the handlers run, so one that moves the focus again finds the new state.
        SetTracked(window, widget);
        // The focus moved while the window was inactive: the old control still has to be left.
        if (previous) Guard([&] { RunExit(previous); });
        QPointer<QWidget> alive(widget);
        if (alive) Guard([&] { RunEnter(widget); });
        return;
    }
    const Qt::FocusReason reason = event->reason();
    // Going to another window or a pop-up is no exit. The record stays, so when the focus returns
    // to the same control, neither exit nor enter runs.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (Tracked(window) != widget) return;
    // Cleared before the handler, so the exit cannot run twice. In an ordinary move from A to B, A
    // exits here, and B's FocusIn then finds no previous control and only enters B.
    SetTracked(window, nullptr);
    Guard([&] { RunExit(widget); });
}

bool Dispatcher::Key(QWidget* widget, QKeyEvent* event)
{
    // A key a child ignored travels up to its parents; it was handled when the child got it.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != widget) return false;
    Form* form = GetParentForm(widget);
    const bool preview = form && form->KeyPreview && form != widget;
    QPointer<QWidget> alive(widget);

    // A pop-up menu's shortcut: the control's own menu (and its parents') first, then the window's.
    if (event->key() != 0 && (event->key() < Qt::Key_Shift || event->key() > Qt::Key_ScrollLock)) {
        // The keypad's Enter counts as Return and the keypad modifier is dropped, so Ctrl with
        // either Enter key matches the same shortcut.
        int key = event->key() == Qt::Key_Enter ? Qt::Key_Return : event->key();
        const QKeySequence sequence(
            QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key)));
        // Climbs up to and including the window; the nearest menu with a match wins, and the key
        // then reaches no key handler.
        for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            ControlEvents* ev = FindEvents(w);
            if (!ev || !ev->Popup) continue;
            if (MenuItem* item = ev->Popup->FindShortCut(sequence)) {
                Guard([&] { item->Click(); });
                return true;
            }
        }
    }

    return GuardReturn(true, [&] {
        int key = event->key();
        const Qt::KeyboardModifiers shift = event->modifiers();
        if (preview && form->OnKeyDown) {
            form->OnKeyDown(form, key, shift);
            // A handler swallows the key by setting it to 0, and may also have destroyed the
            // widget, hence `alive`. Another nonzero value is seen only by the next key-down
            // handler; the character below still comes from the original event.
            if (key == 0 || !alive) return true;
        }
        ControlEvents* ev = FindEvents(widget);
        if (ev && ev->OnKeyDown) {
            ev->OnKeyDown(widget, key, shift);
            if (key == 0 || !alive) return true;
        }
        const QChar typed = CharOf(event);
        if (typed.isNull()) return false;
        QChar c = typed;
        if (preview && form->OnKeyPress) {
            form->OnKeyPress(form, c);
            if (c.isNull() || !alive) return true;
        }
        ev = FindEvents(widget);
        if (ev && ev->OnKeyPress) {
            ev->OnKeyPress(widget, c);
            if (c.isNull() || !alive) return true;
        }
        // Unchanged: false lets the original event go on to the control.
        if (c == typed) return false;
        // A handler replaced the character: the control gets the new one instead.
        QKeyEvent replacement(QEvent::KeyPress, KeyOf(c), event->modifiers(), QString(c));
        // Lets the replacement past eventFilter, which would otherwise run the handlers on it
        // again. If '.' became ',', the control gets a press with code 44 and text ",", and the
        // original is consumed.
        replaying_ = true;
        QCoreApplication::sendEvent(widget, &replacement);
        replaying_ = false;
        return true;
    });
}

} // namespace zorva
