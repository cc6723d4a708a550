/*
 * Sends message boxes, dialogs and forms through RunModal, which asks the installed hook or else
 * calls the request's RunDefault. MessageDlg and ExecDialog fill in a request whose default shows
 * the real box or dialog. The hook is one value shared by the whole process, and SetModalHook
 * swaps it.
 */
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace zorva {
namespace {

// Function-local so that nothing is built before the library's users need it.
ModalHook& Hook()
{
    static ModalHook hook;
    return hook;
}

QString Title(MsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Aviso");
    case mtError:
        return QStringLiteral("Erro");
    case mtInformation:
        return QStringLiteral("Informação");
    case mtConfirmation:
        return QStringLiteral("Confirmação");
    case mtCustom:
        break;
    }
    return QString();
}

QMessageBox::Icon Icon(MsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

int ShowMessageBox(const QString& text, MsgDlgType type, MsgDlgButtons buttons)
{
    struct Choice {
        MsgDlgButtons button;
        const char* caption;
        QMessageBox::ButtonRole role;
        int result;
    };
    // The order matters beyond looks: the first entry that is requested becomes the default
    // button, so mbYesNoCancel defaults to Yes.
    static const Choice choices[] = {
        {mbYes, "&Sim", QMessageBox::YesRole, mrYes},
        {mbNo, "&Não", QMessageBox::NoRole, mrNo},
        {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
        {mbCancel, "Cancelar", QMessageBox::RejectRole, mrCancel},
        {mbAbort, "&Abortar", QMessageBox::RejectRole, mrAbort},
        {mbRetry, "&Repetir", QMessageBox::AcceptRole, mrRetry},
        {mbIgnore, "&Ignorar", QMessageBox::AcceptRole, mrIgnore},
        {mbAll, "&Todos", QMessageBox::YesRole, mrAll},
        {mbNoToAll, "N&ão para todos", QMessageBox::NoRole, mrNoToAll},
        {mbYesToAll, "Sim para &todos", QMessageBox::YesRole, mrYesToAll},
    };
    QMessageBox box(Icon(type), Title(type), text, QMessageBox::NoButton);
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const Choice& c : choices)
        if (buttons & c.button)
            made.emplace_back(box.addButton(QString::fromUtf8(c.caption), c.role), c.result);
    // A mask with no known button still gets an OK, which also keeps made.front() below valid.
    if (made.empty()) made.emplace_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mrOk);
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    box.exec();
    // Buttons are matched by pointer, since custom buttons have no standard code that box.exec()
    // could return.
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button) return result;
    return mrCancel;
}

} // namespace

int RunModal(ModalRequest& request)
{
    // A copy: the hook may replace itself while answering.
    ModalHook hook = Hook();
    // The hook's answer is final; RunDefault runs only if the hook calls it itself.
    if (hook) return hook(request);
    return request.RunDefault ? request.RunDefault() : mrCancel;
}

ModalHook SetModalHook(ModalHook hook)
{
    // The old hook goes back to the caller, which lets nested ScopedModalHook objects restore each
    // other in reverse order.
    return std::exchange(Hook(), std::move(hook));
}

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons)
{
    ModalRequest request;
    request.kind = ModalRequest::Kind::Message;
    request.Text = text;
    request.Type = type;
    request.Buttons = buttons;
    // Captures by reference, so the callable is valid only until RunModal returns; a hook must not
    // keep a copy for later.
    request.RunDefault = [&] { return ShowMessageBox(text, type, buttons); };
    return RunModal(request);
}

int MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons)
{
    return MessageDlg(QString::fromStdString(text), type, buttons);
}

int ExecDialog(QDialog& dialog)
{
    ModalRequest request;
    request.kind = ModalRequest::Kind::Dialog;
    request.Window = &dialog;
    // The dialog is borrowed from the caller, and RunDefault must not outlive this call.
    request.RunDefault = [&] { return dialog.exec(); };
    return RunModal(request);
}

} // namespace zorva
