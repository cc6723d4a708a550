// A window of the module: a top-level widget with a name, a caption, modeless and modal showing,
// a modal result, the events create, show, close-query, close, destroy and key press, key preview,
// an active control and a pop-up menu whose shortcuts act anywhere in the window.
//
// Events follow the framework the module was written for:
// - create runs once, after the whole window description (the most derived constructor) is
//   built: create windows with `CreateForm<T>(...)`; showing runs it at the latest;
// - destroy runs before anything is torn down, when the window goes through `Free`, `Release`
//   (deferred) or the application's shutdown; owned windows follow their owner;
// - every handler runs inside the guard: what it throws reaches the application's handler;
// - with `KeyPreview` the window sees each key (`OnKeyDown`) and character (`OnKeyPress`) before
//   the focused control, and can stop it by setting it to 0.
// Modal showing passes through the modal seam (Modal.h).
#pragma once

#include "platform/ui/Control.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QEventLoop;

namespace zorva {

class PopupMenu;

class Form : public GuardedWidget<QWidget>, public ControlEvents {
    Q_OBJECT
public:
    enum class CloseAction { None, Hide, Free, Minimize };
    enum class Position { Designed, ScreenCenter };
    enum class BorderStyle { Sizeable, Single, None };

    // `owner` is the window that owns this one (destroyed with it); nullptr for none.
    explicit Form(QWidget* owner = nullptr);
    ~Form() override;

    std::string Name() const { return objectName().toStdString(); }
    void SetName(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    void SetClientSize(int width, int height);
    void SetPosition(Position position) { position_ = position; }
    // A single border cannot be resized; `minimize` and `maximize` choose the title-bar buttons. A
    // window without a border has no title bar either (its caption is not shown) and keeps its size.
    void SetBorder(BorderStyle style, bool minimize, bool maximize);

    // Runs the create event (once).
    void DoCreate();

    void Show();
    // Shows the window modally and returns its modal result (through the modal seam).
    int ShowModal();
    void Hide();
    // A modal window ends with mrCancel; a modeless one asks close-query, then closes as
    // `OnClose` decides (hidden by default).
    void Close();
    // Destroys the window once the current event is over.
    void Release();
    // Destroys the window now, running its destroy event first.
    void Free();

    int ModalResult() const { return modalResult_; }
    // A non-zero result ends a modal showing (once close-query agrees).
    void SetModalResult(int result);
    bool Modal() const { return modalLoop_ != nullptr || modal_; }

    // The control that has (or will get, once the window is active) the focus; nullptr for none.
    QWidget* ActiveControl() const;
    // Moves the focus. The exit handler of the control that loses it runs now and its exception
    // passes to the caller (the focus then stays where it was); nullptr leaves no control focused.
    void SetActiveControl(QWidget* control);
    // Focuses the next (or previous) control in tab order after `current`, as Tab does.
    void SelectNext(QWidget* current, bool forward = true, bool checkTabStop = true);

    bool KeyPreview = false;
    void SetPopupMenu(PopupMenu* menu) { Popup = menu; }
    PopupMenu* GetPopupMenu() const { return Popup; }

    std::function<void(QObject* sender)> OnCreate;
    std::function<void(QObject* sender)> OnShow;
    std::function<void(QObject* sender)> OnHide;
    std::function<void(QObject* sender, bool& canClose)> OnCloseQuery;
    std::function<void(QObject* sender, CloseAction& action)> OnClose;
    std::function<void(QObject* sender)> OnDestroy;

    // Runs close-query; false when the window refuses to close.
    bool CloseQuery();
    // The nested loop of a modal showing; the modal seam's default.
    int RunModalLoop();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DoDestroy();
    void PlaceOnScreen();
    void MoveFocus(QWidget* control, Qt::FocusReason reason);

    bool created_ = false;
    bool destroyed_ = false;
    bool modal_ = false;
    bool placed_ = false;
    int modalResult_ = 0;
    QEventLoop* modalLoop_ = nullptr;
    Position position_ = Position::Designed;
};

// Constructs a window and runs its create event, after its whole description exists.
template <class T, class... Args> T* CreateForm(Args&&... args)
{
    T* form = new T(std::forward<Args>(args)...);
    form->DoCreate();
    return form;
}

// Sees every window's create and destroy events from outside, after the window's own handlers
// (tools and tests that check a window went through its whole lifecycle). Unset by default.
struct FormLifecycleWatch {
    std::function<void(Form& form)> Created;
    std::function<void(Form& form)> Destroyed;
};
FormLifecycleWatch& FormLifecycle();

// The window a widget lies in, when it is a Form.
Form* GetParentForm(QWidget* widget);

} // namespace zorva
