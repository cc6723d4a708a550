/*
 * Shows errors in a modal message window and diverts accounting inconsistencies to a review
 * window. Translate picks the road by searching the message for the marker. On the ordinary road
 * it keeps the raw text in sMensagemTecnica, fills Memo1 with the translated one and waits in
 * ShowModal until SpeedButton1Click sets the result; the popup menu can copy both texts meanwhile.
 * On the other road ProcessaInconsistencia records, reviews and clears, in that order, and leaves
 * Memo1 and sMensagemTecnica as they were.
 */
#include "src/forms/U_Erro.h"

#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "src/forms/FormResources.h"
#include "src/forms/U_ProcessarContabilizacaoInconsistencia.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace sup055 {

using namespace zorva;

TF_Erro* F_Erro = nullptr;
TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

std::string SqlGravaInconsistencia()
{
    // The pieces join without line breaks, so the leading spaces are what keeps BEGIN apart from
    // the package name.
    return std::string("BEGIN") + "  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;" + "END;";
}

std::string SqlZeraInconsistencia()
{
    // One block holds both steps: if the procedure raises an error, the DELETE does not run.
    return std::string("BEGIN") + "  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;" +
           "  DELETE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;" + "END;";
}

namespace {

const QColor kNavy(0, 0, 128);

void ExecOnDataBase(const std::string& sql)
{
    Query q;
    q.SetDatabaseName("Data_Base");
    q.SQL().Add(sql);
    q.ExecSQL();
}

// Every line break (CR LF, a lone CR or a lone LF) as one line break of the editor.
QString OneBreakPerLine(QString text)
{
    // CR LF must go first: with lone CRs replaced before it, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

} // namespace

TF_Erro::TF_Erro(QWidget* owner) : Form(owner)
{
    setObjectName(QStringLiteral("F_Erro"));
    SetCaption(QStringLiteral("Mensagem"));
    SetClientSize(479, 208);
    SetPosition(Position::ScreenCenter);
    setFont(WindowFont(11));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Created first so that the sibling controls made after it stack above this background.
    Image1 = new Label(this, "Image1");
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(ErrorBackgroundPicture());
    SetAlign(Image1, Align::Client);

    Image2 = new Label(this, "Image2");
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setPixmap(ErrorIconPicture());

    Memo1 = new Memo(this, "Memo1");
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // Comes after setReadOnly, which resets the interaction flags in Qt's text edits; the keyboard
    // flag lets the text be selected without a mouse.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Base, Qt::white);
    memoPal.setColor(QPalette::Text, kNavy);
    Memo1->setPalette(memoPal);

    SpeedButton1 = new SpeedButton(this, "SpeedButton1", QStringLiteral("&OK"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setFont(WindowFont(11, true));
    SetFontColor(SpeedButton1, kNavy);
    SpeedButton1->setCursor(Qt::PointingHandCursor);

    PopupMenu1 = new PopupMenu(this, "PopupMenu1");
    Copiarinformaestcnicas1 =
        PopupMenu1->AddItem("Copiarinformaestcnicas1", QStringLiteral("Copiar informações técnicas"));
    Fechar1 = PopupMenu1->AddItem("Fechar1", QStringLiteral("Fechar"), QKeySequence(Qt::Key_Return));
    Memo1->Popup = PopupMenu1;

    // The pictures and the button never take the focus: the message is the only control that does.
    Image1->setFocusPolicy(Qt::NoFocus);
    Image2->setFocusPolicy(Qt::NoFocus);
    Memo1->setFocus();

    SetBorder(BorderStyle::None, false, false);

    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };
    Fechar1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };
    Copiarinformaestcnicas1->OnClick = [this](QObject* s) { Copiarinformaestcnicas1Click(s); };
}

void TF_Erro::Translate(QObject*, const Exception& E)
{
    const std::string message = E.Message();
    if (message.find(kMarcaInconsistencia) != std::string::npos) {
        ProcessaInconsistencia();
        return;
    }

    // Stored before the translation is tried, so the raw text can be copied even when the query
    // fails.
    sMensagemTecnica = message;
    std::string shown;
    try {
        // Owned by this step: gone when it ends, also when the translation fails.
        auto query = std::make_unique<Query>();
        query->SetDatabaseName("Data_Base");
        shown = MensagemErroServidor(*query, message);
    } catch (const std::exception& failure) {
        // The user's error still reaches the user: its own text, and why it could not be translated.
        shown = message + "\n\n" + kTraducaoFalhou + failure.what();
    }
    Memo1->setPlainText(OneBreakPerLine(QString::fromStdString(shown)));
    ShowModal();
}

void TF_Erro::ProcessaInconsistencia()
{
    // A failure here ends the handler: no review, no clean-up.
    ExecOnDataBase(SqlGravaInconsistencia());

    // Becomes null by itself if the window is destroyed early, so the clean-up never releases a
    // dead pointer.
    QPointer<TF_ProcessarContabilizacaoInconsistencia> review;
    // Captures by reference, so it sees the window as it stands when called: still null if
    // CreateForm threw. The global pointer is reset before the statement runs, so a database
    // failure cannot leave it set.
    auto cleanUp = [&] {
        if (review) review->Release();
        F_ProcessarContabilizacaoInconsistencia = nullptr;
        ExecOnDataBase(SqlZeraInconsistencia());
    };
    try {
        review = CreateForm<TF_ProcessarContabilizacaoInconsistencia>();
        Application::Instance().Own(review);
        F_ProcessarContabilizacaoInconsistencia = review;
        // Closing first makes Open run the query afresh and read the rows just recorded. With no
        // rows the window is not shown, but the clean-up still runs.
        review->Q_Inconsistencia->Close();
        review->Q_Inconsistencia->Open();
        if (!review->Q_Inconsistencia->IsEmpty()) review->ShowModal();
    } catch (...) {
        cleanUp();
        throw;
    }
    // Stays outside the try block: a failure in here would otherwise reach the catch and run the
    // clean-up twice.
    cleanUp();
}

void TF_Erro::SpeedButton1Click(QObject*)
{
    SetModalResult(mrOk);
}

QString TF_Erro::MemoText() const
{
    QString text = Memo1->toPlainText();
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return text;
}

QString TF_Erro::ClipboardText() const
{
    // The empty QString gives the blank line between the two sections. A shown message of "a\nb"
    // arrives from MemoText as "a\r\nb", while the technical text keeps its own line breaks.
    const QString lines[] = {QStringLiteral("****** Mensagem Exibida ******"), MemoText(), QString(),
                             QStringLiteral("****** Mensagem Técnica ******"),
                             QString::fromStdString(sMensagemTecnica)};
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*)
{
    QGuiApplication::clipboard()->setText(ClipboardText());
}

} // namespace sup055
