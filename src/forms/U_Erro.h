// The error window and the module's exception handler.
//
// `DBSync` installs `Translate` of the shared window `F_Erro` as the application object's exception
// handler, so every error that escapes an event of the module's windows ends here, and takes one of
// two roads:
// - a text carrying "CTB_ONLINE" is an accounting inconsistency: the server records the
//   inconsistencies, the review window lists them (printable) and the server clears them; the error
//   text itself is not shown;
// - any other text is turned into a user message by the server routine zorva.pkg_erro.mensagem_erro
//   and shown in this borderless window, which keeps the raw text (`sMensagemTecnica`) one click away
//   on the clipboard.
// A failure of the recording statement leaves the handler; the clean-up of an inconsistency runs
// whatever happens while the review is shown. When the translation query fails (its routine missing,
// the database locked), the window still shows the error's own text, with the translation's failure
// noted beneath it (`kTraducaoFalhou`): the user's error is never dropped.
#pragma once

#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"
#include "src/forms/MensagemErro.h"

#include <string>

namespace sup055 {

class TF_ProcessarContabilizacaoInconsistencia;

class TF_Erro : public zorva::Form {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* owner = nullptr);

    // The raw text of the last error translated by the message road.
    std::string sMensagemTecnica;

    zorva::Label* Image1;
    zorva::Label* Image2;
    zorva::Memo* Memo1;
    zorva::SpeedButton* SpeedButton1;
    zorva::PopupMenu* PopupMenu1;
    zorva::MenuItem* Copiarinformaestcnicas1;
    zorva::MenuItem* Fechar1;

    // The application's exception handler. `Sender` is not read. Failures leave it as exceptions.
    void Translate(QObject* Sender, const zorva::Exception& E);
    void SpeedButton1Click(QObject* Sender);
    void Copiarinformaestcnicas1Click(QObject* Sender);

    // The message as shown, its lines separated by CR LF (no break added at the end).
    QString MemoText() const;
    // What "Copiar informações técnicas" puts on the clipboard: five lines, each ended by CR LF.
    QString ClipboardText() const;

private:
    void ProcessaInconsistencia();
};

extern TF_Erro* F_Erro;
// The review window while an inconsistency is being handled; none otherwise.
extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;

// The marker of an accounting inconsistency (letter case matters) and the statements of that road,
// as the server receives them.
inline constexpr const char* kMarcaInconsistencia = "CTB_ONLINE";
// What heads the translation's failure, under the error's own text, when the translation failed.
inline constexpr const char* kTraducaoFalhou = "Não foi possível traduzir a mensagem: ";
std::string SqlGravaInconsistencia();
std::string SqlZeraInconsistencia();

} // namespace sup055
