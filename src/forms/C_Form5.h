// The base of the module's plain windows: the tool-bar strip with an exit button ("&Sair", also
// Esc through the pop-up menu), key preview, and Enter moving to the next control, except in a data
// grid (next column, wrapping) and in a memo (a new line).
#pragma once

#include "platform/ui/PopupMenu.h"
#include "src/forms/C_Global_Form5.h"

namespace sup055 {

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* owner = nullptr);

    zorva::SpeedButton* B_Sair;
    zorva::PopupMenu* PopupMenu3;
    zorva::MenuItem* Sair1;

    // Handlers; a descendant's handler of the same name replaces these and calls them first.
    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormDestroy(QObject* Sender);
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void B_SairClick(QObject* Sender);
    virtual void Sair1Click(QObject* Sender);
};

// The Enter rule of the base windows, applied to a previewed character: in a data grid the selected
// column moves right (wrapping to the first) and the key goes on to the grid; in a memo (when
// `memoKeepsEnter`) the key goes on; anywhere else it is swallowed and the focus moves on.
void ApplyEnterRule(zorva::Form* form, QChar& key, bool memoKeepsEnter);

} // namespace sup055
