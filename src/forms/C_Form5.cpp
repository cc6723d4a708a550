/*
 * Gives plain windows their exit button, pop-up menu and Enter handling. The constructor connects
 * the events to virtual handlers through lambdas, so a descendant's override is the one that runs.
 * Key presses go from FormKeyPress to ApplyEnterRule, which the report windows share.
 */
#include "src/forms/C_Form5.h"

#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"

namespace sup055 {

using namespace zorva;

void ApplyEnterRule(Form* form, QChar& key, bool memoKeepsEnter)
{
    if (key != QChar(13)) return;
    QWidget* active = form->ActiveControl();
    if (auto* grid = dynamic_cast<DBGrid*>(active)) {
        // With four columns, index 1 goes to 2 and index 3 goes back to 0. The key is left
        // untouched.
        grid->SetSelectedIndex(grid->SelectedIndex() >= grid->FieldCount() - 1 ? 0
                                                                               : grid->SelectedIndex() + 1);
        return;
    }
    if (memoKeepsEnter && IsMemo(active)) return;
    // Cleared before the focus moves, so the Enter is used up by the move.
    key = QChar();
    form->SelectNext(active, true, true);
}

TF_Single_Form5::TF_Single_Form5(QWidget* owner) : TF_Global_Form5(owner)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    SetFontColor(this, Qt::black);
    // Lets the form see a key before the focused control does, which the Enter rule depends on.
    KeyPreview = true;

    B_Sair = new SpeedButton(ToolBar1, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"));
    StyleToolButton(B_Sair, 65, 26);
    ToolBar1->AddControl(B_Sair, 0);

    PopupMenu3 = new PopupMenu(this, "PopupMenu3");
    Sair1 = PopupMenu3->AddItem("Sair1", QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    SetPopupMenu(PopupMenu3);

    SetBorder(BorderStyle::Sizeable, true, false);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnDestroy = [this](QObject* s) { FormDestroy(s); };
    OnKeyPress = [this](QObject* s, QChar& k) { FormKeyPress(s, k); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

void TF_Single_Form5::FormCreate(QObject*)
{
    Application::Instance().ProcessMessages();
}

void TF_Single_Form5::FormShow(QObject*)
{
}

void TF_Single_Form5::FormDestroy(QObject*)
{
}

void TF_Single_Form5::FormKeyPress(QObject*, QChar& Key)
{
    ApplyEnterRule(this, Key, true);
}

void TF_Single_Form5::B_SairClick(QObject*)
{
    Close();
}

void TF_Single_Form5::Sair1Click(QObject*)
{
    // Goes through the button, so Esc and a mouse click share one path.
    B_Sair->Click();
}

} // namespace sup055
