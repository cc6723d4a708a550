/*
 * Runs the report windows: their buttons, their menu and the guard around the two report actions.
 * The constructor connects the buttons to virtual handlers, and a descendant may replace those
 * connections. FormCreate then stores the two report handlers and puts ExecutaVisualiza and
 * ExecutaImprime in their place. From then on a click goes through Executa, which calls the stored
 * handler and keeps a second action from starting meanwhile.
 */
#include "src/forms/C_Print_Form.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "src/data/U_ZORVA.h"
#include "src/forms/C_Form5.h"
#include "src/forms/C_Global_Form5.h"

namespace sup055 {

using namespace zorva;

TF_Print_Form::TF_Print_Form(QWidget* owner) : Form(owner)
{
    setObjectName(QStringLiteral("F_Print_Form"));
    SetCaption(QStringLiteral("Relatorio"));
    SetClientSize(467, 199);
    setFont(WindowFont(11));
    KeyPreview = true;
    SetPosition(Position::ScreenCenter);

    const ToolBarStrip strip = BuildToolBarStrip(this, 87);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;

    B_Visualiza = new SpeedButton(ToolBar1, "B_Visualiza", QStringLiteral("&Visualiza"),
                                  QStringLiteral("Exibe o relatório no vídeo"));
    StyleToolButton(B_Visualiza, 80, 26);
    ToolBar1->AddControl(B_Visualiza);
    B_Imprime = new SpeedButton(ToolBar1, "B_Imprime", QStringLiteral("&Imprime"),
                                QStringLiteral("Imprime o relatório"));
    StyleToolButton(B_Imprime, 80, 26);
    ToolBar1->AddControl(B_Imprime);
    ToolButton7 = ToolBar1->AddDivider("ToolButton7", 8);
    B_Sair = new SpeedButton(ToolBar1, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fecha a tela"));
    StyleToolButton(B_Sair, 80, 26);
    ToolBar1->AddControl(B_Sair);

    PrintDialog1 = new PrintDialog(this, "PrintDialog1");
    PrintDialog1->PageRangeEnabled = true;

    PopupMenu1 = new PopupMenu(this, "PopupMenu1");
    Visualiza1 =
        PopupMenu1->AddItem("Visualiza1", QStringLiteral("&Visualiza"), QKeySequence(Qt::CTRL | Qt::Key_L));
    Imprime1 =
        PopupMenu1->AddItem("Imprime1", QStringLiteral("&Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->AddSeparator("N1");
    Sair1 = PopupMenu1->AddItem("Sair1", QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    SetPopupMenu(PopupMenu1);

    SetBorder(BorderStyle::Single, false, false);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    // The menu repeats the tool bar: each entry clicks its button while that button is enabled.
    auto clicks = [](SpeedButton* button) {
        // Captures the button rather than its handler, so the menu also follows the handlers that
        // FormCreate installs later.
        return [button](QObject*) {
            if (button->isEnabled()) button->Click();
        };
    };
    Visualiza1->OnClick = clicks(B_Visualiza);
    Imprime1->OnClick = clicks(B_Imprime);
    Sair1->OnClick = clicks(B_Sair);
}

void TF_Print_Form::FormCreate(QObject*)
{
    Application::Instance().ProcessMessages();
    // Runs after the whole description is built, so these are the descendant's handlers.
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    // The originals must be saved before this replacement, and FormCreate must run only once per
    // window. A second run would store the wrapper as the handler, and each report click would
    // then meet its own guard and abort.
    B_Visualiza->OnClick = [this](QObject* s) { ExecutaVisualiza(s); };
    B_Imprime->OnClick = [this](QObject* s) { ExecutaImprime(s); };
    BotaoClicado = false;
}

void TF_Print_Form::FormShow(QObject*)
{
    // Set again at each show, so a descendant that wants a button disabled must do so after
    // calling this.
    B_Imprime->setEnabled(TemPermissao("print", Name()));
    B_Visualiza->setEnabled(TemPermissao("print", Name()));
}

void TF_Print_Form::FormKeyPress(QObject*, QChar& Key)
{
    // Passing false means that Enter leaves a memo too, instead of starting a new line.
    ApplyEnterRule(this, Key, false);
}

void TF_Print_Form::B_VisualizaClick(QObject*)
{
}

void TF_Print_Form::B_ImprimeClick(QObject*)
{
}

void TF_Print_Form::B_SairClick(QObject*)
{
    Close();
}

void TF_Print_Form::B_ConfiguraClick(QObject*)
{
    PrintDialog1->Execute(this);
}

void TF_Print_Form::ExecutaVisualiza(QObject* Sender)
{
    Executa(EventoVisualizaFilho, Sender);
}

void TF_Print_Form::ExecutaImprime(QObject* Sender)
{
    Executa(EventoImprimeFilho, Sender);
}

void TF_Print_Form::Executa(const std::function<void(QObject*)>& handler, QObject* Sender)
{
    // Leaving the edited control runs its exit handler now, before the report handler.
    SetActiveControl(nullptr);
    // Both buttons share this flag, so a running preview also refuses a print. The test stays
    // outside the try: inside it, a refused click would reset the flag while the first action was
    // still running.
    if (BotaoClicado) Abort();
    BotaoClicado = true;
    try {
        // Calling an empty std::function would throw, so a button without a handler does nothing.
        if (handler) handler(Sender);
    } catch (...) {
        // Resets the flag on failure as well, including an abort raised by the handler. Otherwise
        // both buttons would refuse clicks from then on.
        BotaoClicado = false;
        throw;
    }
    BotaoClicado = false;
}

} // namespace sup055
