// What every control of a window shares: the enter, exit and key events with the meaning the
// module's windows were written for, an optional pop-up menu whose shortcuts act while the focus is
// inside the control, the guarded `event()` that keeps exceptions away from Qt, and alignment in the
// parent ("top", "bottom", "client" ...), which the panels and forms apply when they are resized.
//
// The events are dispatched by one application-wide filter (see Form.h): exit runs when the focus
// moves to another control of the same window or to none, never when the window only loses
// activation to a message box or a modal window over it.
#pragma once

#include "platform/ui/Guard.h"

#include <QChar>
#include <QEvent>
#include <QWidget>

#include <functional>

namespace zorva {

class PopupMenu;

class ControlEvents {
public:
    virtual ~ControlEvents();

    std::function<void(QObject* sender)> OnEnter;
    std::function<void(QObject* sender)> OnExit;
    // `key` is the Qt key code; setting it to 0 stops the key here.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    // Every typed character (Enter is '\r', Esc 27, Backspace 8); setting it to 0 swallows it.
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;
    // Its shortcuts act while the focus is in the control (or in a control inside it).
    PopupMenu* Popup = nullptr;

    // The control's own handling around the bound handlers (a masked field validates before its
    // exit handler runs). Exceptions pass to the caller.
    virtual void DoEnter(QObject* sender)
    {
        if (OnEnter) OnEnter(sender);
    }
    virtual void DoExit(QObject* sender)
    {
        if (OnExit) OnExit(sender);
    }
};

// The events of a control of ours, or of a record attached to any other widget (created on first use).
ControlEvents& Events(QWidget* widget);
ControlEvents* FindEvents(QWidget* widget);

// A widget class whose event() runs inside the guard. Item views guard viewportEvent() as well.
template <class Base> class GuardedWidget : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override
    {
        return GuardReturn(true, [&] { return Base::event(e); });
    }
};

enum class Align { None, Top, Bottom, Left, Right, Client };

// Aligned children take the whole width (top, bottom) or height (left, right) of what their
// predecessors left free, in the order top, bottom, left, right, client.
void SetAlign(QWidget* widget, Align align);
Align GetAlign(const QWidget* widget);
void ArrangeAligned(QWidget* container);

} // namespace zorva
