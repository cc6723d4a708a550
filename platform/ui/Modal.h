// The one seam through which every modal showing passes: message boxes, platform dialogs (the
// print dialog) and modal forms. Without a hook each request runs for real (a nested event loop);
// tests install a hook that answers each request deterministically, optionally driving the window
// that is shown while it is being asked.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace zorva {

// Modal results (the value a modal window ends with).
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

enum MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, combined with |.
using MsgDlgButtons = unsigned;
enum : MsgDlgButtons {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbYesNo = mbYes | mbNo,
    mbYesNoCancel = mbYes | mbNo | mbCancel,
    mbOKCancel = mbOK | mbCancel
};

struct ModalRequest {
    enum class Kind { Message, Form, Dialog };
    Kind kind = Kind::Message;
    // Message
    QString Text;
    MsgDlgType Type = mtInformation;
    MsgDlgButtons Buttons = mbOK;
    // Form (already shown, modal) or Dialog (not yet shown)
    QWidget* Window = nullptr;
    // What happens without a hook: the real box, or the nested loop until the window ends.
    std::function<int()> RunDefault;
};

// Answers a request: a modal result for messages and forms, QDialog::Accepted or Rejected for dialogs.
using ModalHook = std::function<int(ModalRequest& request)>;

// Every modal showing calls this.
int RunModal(ModalRequest& request);

// Replaces the hook (empty restores the real showing) and returns the previous one.
ModalHook SetModalHook(ModalHook hook);

// Installs a hook for a scope (tests).
class ScopedModalHook {
public:
    explicit ScopedModalHook(ModalHook hook) : previous_(SetModalHook(std::move(hook))) {}
    ~ScopedModalHook() { SetModalHook(std::move(previous_)); }
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

private:
    ModalHook previous_;
};

// A modal message box with an icon for the type and the given buttons; returns the button chosen
// (mrOk, mrYes ...), or mrCancel when the box is closed without one.
int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons);
int MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons);

// Shows a platform dialog modally through the seam.
int ExecDialog(QDialog& dialog);

} // namespace zorva
