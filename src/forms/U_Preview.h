// The modal screen preview of a report: the report's pages in a viewer (with its outline, page
// thumbnails and text search), page navigation by buttons, a page-number field and keys, a zoom
// list, printing and closing.
//
// How a caller uses it (the report run does exactly this):
//
//     report.DeviceType = "Screen";                       // and its data open
//     F_Preview = zorva::CreateForm<TF_Preview>(owner);   // owned by the calling window
//     try { F_Preview->Execute(report); } catch (...) { release; throw; }
//     F_Preview->Release(); F_Preview = nullptr;          // then close the data
//
// `Execute` shows the window modally and returns when the user closes it; it never frees the
// window. The pages are generated once per showing, when the page field first takes the focus
// (which it does as the window opens), inside the modal showing; errors raised while generating or
// printing reach the application's exception handling and leave the window open.
#pragma once

#include "platform/report/ReportViewer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"
#include "src/forms/NumEdit.h"

namespace zorva {
class Report;
}

namespace sup055 {

class TF_Preview : public zorva::Form {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* owner = nullptr);

    // Shows `Report` in the viewer, modally; returns when the window has been closed.
    void Execute(zorva::Report& Report);

    zorva::ToolBar* ToolBar1;
    zorva::SpeedButton* B_Sair;
    zorva::SpeedButton* B_Imprime;
    QWidget* ToolButton7;
    zorva::Panel* Panel4;
    zorva::Panel* Panel2;
    zorva::Label* Label2;
    zorva::SpeedButton* SpeedButton3;
    zorva::SpeedButton* SpeedButton4;
    TNumEdit* NumEdit1;
    zorva::SpeedButton* SpeedButton5;
    zorva::SpeedButton* SpeedButton6;
    zorva::Panel* Panel3;
    zorva::Label* Label3;
    zorva::ComboBox* AdrockComboBox1;
    zorva::ReportViewer* ppViewer1;
    zorva::Panel* Panel1;
    zorva::Label* L_Status;
    zorva::PopupMenu* PopupMenu1;
    zorva::MenuItem* Imprime1;
    zorva::MenuItem* Irparapgina1;
    zorva::MenuItem* Zoom1;
    zorva::MenuItem* Sair1;

    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ppViewer1StatusChange(QObject* Sender);
    void ppViewer1PageChange(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

    // The report has been generated into the viewer during this showing.
    bool IsExecuted() const { return Executed; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Widens the page field so that it takes every digit of the last page.
    void FitPageField(int pageCount);
    // Scrolls the shown page by `delta` pixels (positions are clamped by the viewer).
    void ScrollBy(int deltaX, int deltaY);
    int Bottom() const;

    bool Executed = false;
};

// The preview window of the report run being shown (the run stores and releases it).
extern TF_Preview* F_Preview;

} // namespace sup055
