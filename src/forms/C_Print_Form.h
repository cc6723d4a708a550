// The base of the report filter windows: tool-bar buttons "&Visualiza" (preview), "&Imprime"
// (print) and "&Sair", Enter moving to the next control (a data grid advances its column), and a
// click guard on the two report buttons: the control being edited is left first (its exit handler
// runs before the report handler), and a click while a report action is still running is refused
// with a silent abort.
#pragma once

#include "platform/report/PrintDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"

#include <functional>

namespace sup055 {

class TF_Print_Form : public zorva::Form {
    Q_OBJECT
public:
    explicit TF_Print_Form(QWidget* owner = nullptr);

    zorva::Panel* Panel_ToolBar;
    zorva::Panel* Panel_TopToolBar;
    zorva::ToolBar* ToolBar1;
    zorva::Bevel* Bevel_Panel;
    zorva::SpeedButton* B_Visualiza;
    zorva::SpeedButton* B_Imprime;
    QWidget* ToolButton7;
    zorva::SpeedButton* B_Sair;
    zorva::PrintDialog* PrintDialog1;
    zorva::PopupMenu* PopupMenu1;
    zorva::MenuItem* Visualiza1;
    zorva::MenuItem* Imprime1;
    zorva::MenuItem* Sair1;

    // Handlers; a descendant's handler of the same name replaces these and calls them first.
    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);
    virtual void B_ConfiguraClick(QObject* Sender);

private:
    void ExecutaVisualiza(QObject* Sender);
    void ExecutaImprime(QObject* Sender);
    void Executa(const std::function<void(QObject*)>& handler, QObject* Sender);

    bool BotaoClicado = false;
    std::function<void(QObject*)> EventoVisualizaFilho;
    std::function<void(QObject*)> EventoImprimeFilho;
};

} // namespace sup055
