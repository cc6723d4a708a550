/*
 * Builds the white strip at the top of the windows and the plain look of the base form.
 * BuildToolBarStrip creates the nested controls and returns their pointers, which the form
 * constructor copies into its own fields. TF_Print_Form calls the same function, though it does
 * not derive from TF_Global_Form5, so a change to the strip reaches both families of windows.
 */
#include "src/forms/C_Global_Form5.h"

namespace sup055 {

using namespace zorva;

ToolBarStrip BuildToolBarStrip(Form* form, int buttonWidth)
{
    ToolBarStrip s;
    s.Panel_ToolBar = new Panel(form, "Panel_ToolBar");
    s.Panel_ToolBar->resize(form->width(), 37);
    s.Panel_ToolBar->SetColor(Qt::white);
    s.Panel_ToolBar->SetBevel(BevelCut::None);
    SetAlign(s.Panel_ToolBar, Align::Top);

    s.Panel_TopToolBar = new Panel(s.Panel_ToolBar, "Panel_TopToolBar");
    s.Panel_TopToolBar->resize(form->width(), 5);
    s.Panel_TopToolBar->SetColor(Qt::white);
    s.Panel_TopToolBar->SetBevel(BevelCut::None);
    SetAlign(s.Panel_TopToolBar, Align::Top);

    s.ToolBar1 = new ToolBar(s.Panel_ToolBar, "ToolBar1");
    s.ToolBar1->resize(form->width(), 30);
    s.ToolBar1->ButtonHeight = 26;
    s.ToolBar1->ButtonWidth = buttonWidth;
    // Without this, Qt would not fill the widget with the Window colour set on the palette below.
    s.ToolBar1->setAutoFillBackground(true);
    QPalette pal = s.ToolBar1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    s.ToolBar1->setPalette(pal);
    SetAlign(s.ToolBar1, Align::Top);

    s.Bevel_Panel = new Bevel(s.Panel_ToolBar, "Bevel_Panel", Bevel::Shape::BottomLine);
    s.Bevel_Panel->resize(form->width(), 3);
    SetAlign(s.Bevel_Panel, Align::Bottom);
    return s;
}

void StyleToolButton(SpeedButton* button, int width, int height)
{
    button->resize(width, height);
    button->setFont(WindowFont(11, true));
    SetFontColor(button, QColor(0, 0, 128));
}

TF_Global_Form5::TF_Global_Form5(QWidget* owner) : Form(owner)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    SetCaption(QStringLiteral("<Inserir um Título>"));
    // Must come before BuildToolBarStrip, which takes its starting widths from the form's width.
    SetClientSize(398, 210);
    setFont(WindowFont(11));
    // Descendants may override these defaults: TF_Single_Form5 changes the font colour to black
    // and the border to a sizeable one.
    SetFontColor(this, Qt::white);
    SetPosition(Position::ScreenCenter);

    const ToolBarStrip strip = BuildToolBarStrip(this, 70);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;

    Panel_Separator_1 = new Panel(ToolBar1, "Panel_Separator_1");
    Panel_Separator_1->resize(1, 26);
    Panel_Separator_1->SetColor(Qt::white);
    Panel_Separator_1->SetBevel(BevelCut::None);
    ToolBar1->AddControl(Panel_Separator_1);

    SetBorder(BorderStyle::Single, false, false);
}

} // namespace sup055
