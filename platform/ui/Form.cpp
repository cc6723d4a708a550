/*
 * Runs a window through create, show, close and destroy, turning Qt events and method calls into
 * handler calls. A show made by the program reaches showEvent, which runs the create event if it
 * has not run yet, while Free and a deferred delete both pass through DoDestroy before the object
 * goes. ShowModal gives the wait to RunModal, whose default comes back to RunModalLoop;
 * SetModalResult, Close and hideEvent end that loop by storing a result and quitting it.
 * Close-query is asked by the loop for a modal window and by Close for a modeless one.
 */
#include "platform/ui/Form.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PopupMenu.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace zorva {

Form* GetParentForm(QWidget* widget)
{
    return widget ? qobject_cast<Form*>(widget->window()) : nullptr;
}

Form::Form(QWidget* owner) : GuardedWidget<QWidget>(owner, Qt::Window)
{
    Dispatcher::Instance();
}

Form::~Form()
{
    // The loop lives on RunModalLoop's stack; once it quits, the QPointer there finds the window
    // gone and answers mrCancel.
    if (modalLoop_) modalLoop_->quit();
}

void Form::SetClientSize(int width, int height)
{
    // Equal limits mean a fixed size, which resize would be clamped to, so the limits themselves
    // have to move.
    if (minimumSize() == maximumSize() && minimumWidth() > 0)
        setFixedSize(width, height);
    else
        resize(width, height);
}

void Form::SetBorder(BorderStyle style, bool minimize, bool maximize)
{
    if (style == BorderStyle::None) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFixedSize(size());
        return;
    }
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimize) flags |= Qt::WindowMinimizeButtonHint;
    if (maximize && style == BorderStyle::Sizeable) flags |= Qt::WindowMaximizeButtonHint;
    // Qt hides a visible widget when its flags change, so a window already on screen must be shown
    // again.
    setWindowFlags(flags);
    if (style == BorderStyle::Single)
        setFixedSize(size());
    else
        setMinimumSize(0, 0), setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void Form::DoCreate()
{
    if (created_) return;
    // Set before the handlers run, so a handler that shows the window does not start the create
    // event again through showEvent.
    created_ = true;
    if (OnCreate) Guard([this] { OnCreate(this); });
    if (FormLifecycle().Created) Guard([this] { FormLifecycle().Created(*this); });
}

FormLifecycleWatch& FormLifecycle()
{
    static FormLifecycleWatch watch;
    return watch;
}

void Form::DoDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    if (OnDestroy) Guard([this] { OnDestroy(this); });
    if (FormLifecycle().Destroyed) Guard([this] { FormLifecycle().Destroyed(*this); });
    // Owned windows go after their owner's destroy event, as their owner frees them.
    for (Form* child : findChildren<Form*>(QString(), Qt::FindDirectChildrenOnly))
        child->DoDestroy();
}

void Form::PlaceOnScreen()
{
    // Centring happens once; later showings keep the place the user moved the window to.
    if (placed_ || position_ != Position::ScreenCenter) return;
    placed_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void Form::Show()
{
    DoCreate();
    PlaceOnScreen();
    show();
    activateWindow();
}

int Form::ShowModal()
{
    if (isVisible() || Modal()) throw Exception("Cannot make a visible window modal");
    DoCreate();
    // Cleared before show, so a result set by OnShow survives and RunModalLoop skips its wait.
    modalResult_ = mrNone;
    // Makes Modal() true before the loop exists, and also when a hook answers without running it.
    modal_ = true;
    setWindowModality(Qt::ApplicationModal);
    // A handler may delete the window while it is shown; every later use of members depends on
    // this pointer.
    QPointer<Form> self(this);
    auto end = [&] {
        if (!self) return;
        modal_ = false;
        hide();
        setWindowModality(Qt::NonModal);
    };
    int result = mrCancel;
    try {
        PlaceOnScreen();
        show();
        activateWindow();
        ModalRequest request;
        request.kind = ModalRequest::Kind::Form;
        request.Window = this;
        request.RunDefault = [this] { return RunModalLoop(); };
        result = RunModal(request);
    } catch (...) {
        end();
        throw;
    }
    if (!self) return result;
    // A hook's answer never went through SetModalResult, so it is stored here for ModalResult().
    modalResult_ = result;
    end();
    // The window is already hidden here, so only Free has a further effect.
    if (OnClose) {
        CloseAction action = CloseAction::Hide;
        OnClose(this, action);
        if (action == CloseAction::Free) Release();
    }
    return result;
}

int Form::RunModalLoop()
{
    QPointer<Form> self(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    for (;;) {
        if (modalResult_ == mrNone) loop.exec(QEventLoop::DialogExec);
        if (!self) return mrCancel;
        if (modalResult_ == mrNone) modalResult_ = mrCancel; // hidden under the loop
        // A close-query that throws counts as a refusal, after its exception has been handed on.
        if (GuardReturn(false, [this] { return CloseQuery(); })) break;
        // A refusal drops the result and waits again, unless the window is hidden: nobody could
        // end that wait, so it finishes as mrCancel.
        modalResult_ = mrNone;
        if (!isVisible()) break;
    }
    modalLoop_ = nullptr;
    return modalResult_ == mrNone ? mrCancel : modalResult_;
}

void Form::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && modalLoop_) modalLoop_->quit();
}

void Form::Hide()
{
    hide();
}

bool Form::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void Form::Close()
{
    if (Modal()) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    CloseAction action = CloseAction::Hide;
    if (OnClose) OnClose(this, action);
    switch (action) {
    case CloseAction::None:
        break;
    case CloseAction::Hide:
        hide();
        break;
    case CloseAction::Minimize:
        showMinimized();
        break;
    case CloseAction::Free:
        hide();
        Release();
        break;
    }
}

void Form::Release()
{
    deleteLater();
}

void Form::Free()
{
    // Must come before delete: in the destructor the derived parts that handlers may use are
    // already gone.
    DoDestroy();
    delete this;
}

QWidget* Form::ActiveControl() const
{
    QWidget* focus = focusWidget();
    return focus == this ? nullptr : focus;
}

void Form::SetActiveControl(QWidget* control)
{
    MoveFocus(control, Qt::OtherFocusReason);
}

void Form::MoveFocus(QWidget* control, Qt::FocusReason reason)
{
    Dispatcher& dispatcher = Dispatcher::Instance();
    QWidget* previous = dispatcher.Tracked(this);
    // Tracking is cleared during the exit handler, so a focus move made inside it does not run the
    // same handler again.
    if (previous && previous != control) {
        // The exit handler runs here, before the focus moves; if it fails the focus stays.
        dispatcher.SetTracked(this, nullptr);
        try {
            Dispatcher::RunExit(previous);
        } catch (...) {
            dispatcher.SetTracked(this, previous);
            throw;
        }
    }
    if (!control) {
        if (QWidget* focus = focusWidget()) focus->clearFocus();
        return;
    }
    control->setFocus(reason);
}

void Form::SelectNext(QWidget* current, bool forward, bool checkTabStop)
{
    // A control from another window, or none, starts the search at the window itself.
    QWidget* start = current && current->window() == this ? current : this;
    QWidget* w = start;
    // The focus chain is a ring; the bound stops a chain that does not return to `start`.
    for (int guard = findChildren<QWidget*>().size() + 2; guard > 0; --guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) return;
        if (w == this || w->window() != this || !w->isVisibleTo(this) || !w->isEnabled()) continue;
        if (w->focusProxy()) continue;
        const Qt::FocusPolicy policy = w->focusPolicy();
        // With checkTabStop a control that takes focus by click alone is passed over; without it,
        // any policy but NoFocus will do.
        if (checkTabStop ? !(policy & Qt::TabFocus) : policy == Qt::NoFocus) continue;
        MoveFocus(w, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

bool Form::event(QEvent* e)
{
    // The object is still whole here; the base handler deletes it.
    if (e->type() == QEvent::DeferredDelete) DoDestroy();
    return GuardedWidget<QWidget>::event(e);
}

void Form::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, such as restoring a minimized window, and
    // are not a new showing.
    if (e->spontaneous()) return;
    DoCreate();
    ArrangeAligned(this);
    if (OnShow) Guard([this] { OnShow(this); });
}

void Form::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (e->spontaneous()) return;
    if (OnHide) Guard([this] { OnHide(this); });
    // Hiding the window under its loop counts as cancel, but a result already chosen is kept.
    if (modalLoop_ && modalResult_ == mrNone) {
        modalResult_ = mrCancel;
        modalLoop_->quit();
    }
}

void Form::closeEvent(QCloseEvent* e)
{
    // Closing is the window's own business (close-query, modal result, hide or free).
    e->ignore();
    Guard([this] { Close(); });
}

void Form::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ArrangeAligned(this);
}

} // namespace zorva
