// The visual base of the module's windows: a white tool-bar strip along the top edge (a thin top
// margin, the tool bar, a bottom line). No behaviour of its own.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace sup055 {

class TF_Global_Form5 : public zorva::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);

    zorva::Panel* Panel_ToolBar;
    zorva::Panel* Panel_TopToolBar;
    zorva::ToolBar* ToolBar1;
    zorva::Panel* Panel_Separator_1;
    zorva::Bevel* Bevel_Panel;
};

// The tool-bar strip shared by the base windows: `Panel_ToolBar` (top, 37 high, white) holding
// `Panel_TopToolBar` (5 high), the tool bar (30 high, buttons `buttonWidth` x 26) and `Bevel_Panel`.
struct ToolBarStrip {
    zorva::Panel* Panel_ToolBar;
    zorva::Panel* Panel_TopToolBar;
    zorva::ToolBar* ToolBar1;
    zorva::Bevel* Bevel_Panel;
};
ToolBarStrip BuildToolBarStrip(zorva::Form* form, int buttonWidth);

// The look of the tool-bar buttons: "MS Sans Serif" 11 px bold, navy, hint shown.
void StyleToolButton(zorva::SpeedButton* button, int width, int height);

} // namespace sup055
