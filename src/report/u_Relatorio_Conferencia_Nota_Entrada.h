// The window of the report "Conferência Notas Entrada": the filters the user fills in and the run
// that produces the report, on the report base window (preview, print and close buttons).
//
// The filters: the company list (over `Q_Empresa`, the companies the user works for plus "<Todas>"),
// the supplier, category and invoice code fields with their lookup buttons (also F3 in the field) and
// the name labels beside them, the period and the "invoices without items" switch. The window's
// description (every component and its settings, and the binding of the handlers) is built in one
// place, the constructor; the handlers live in the unit's other files and only add behaviour.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DateEdit.h"
#include "src/forms/C_Print_Form.h"

#include <QKeyEvent>

namespace sup055 {

class TF_Relatorio_Conferencia_Nota_Entrada : public TF_Print_Form {
    Q_OBJECT
public:
    explicit TF_Relatorio_Conferencia_Nota_Entrada(QWidget* owner = nullptr);
    ~TF_Relatorio_Conferencia_Nota_Entrada() override;

    // ---- Filters (tab order: company, supplier, category, invoice, period, without items) ----
    zorva::Label* Label8;                       // "Empresa"
    zorva::DBLookupComboBox* DBLookupComboBox1; // company: key CODIGO_EMPRESA, 0 = every company
    zorva::Label* Label2;                       // "Fornecedor"
    zorva::CurrencyEdit* Edit1;                 // supplier code, 0 = every supplier
    zorva::SpeedButton* b_fornecedor;           // supplier lookup
    zorva::Label* Label3;                       // supplier name, "< Todos >"
    zorva::Label* Label6;                       // "Categoria"
    zorva::CurrencyEdit* Edit3;                 // category code, 0 = every category
    zorva::SpeedButton* SpeedButton1;           // category lookup
    zorva::Label* Label7;                       // category description, "< Todas >"
    zorva::Label* Label4;                       // "Nota"
    zorva::CurrencyEdit* Edit2;                 // invoice number, 0 = every invoice
    zorva::SpeedButton* b_nota;                 // invoice lookup
    zorva::Label* Label5;                       // invoice label, "< Todas >" or empty
    zorva::Label* Label1;                       // "Período"
    zorva::DateEdit* DateEdit1;                 // period start
    zorva::DateEdit* DateEdit2;                 // period end
    zorva::CheckBox* CheckBox1;                 // "Imprimir notas sem itens"
    zorva::Query Q_Empresa;                     // the company list, on "Data_Base"
    zorva::DataSource DSEmpresa{"DSEmpresa", &Q_Empresa};

    // Filter handlers (u_Relatorio_Conferencia_Nota_Entrada_Filtros.cpp).
    void FormShow(QObject* Sender) override;
    void b_fornecedorClick(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void b_notaClick(QObject* Sender);
    void Edit1Exit(QObject* Sender);
    void Edit3Exit(QObject* Sender);
    void Edit2Exit(QObject* Sender);
    void Edit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void Edit3KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void Edit2KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);

    // ---- Report run, queries, layout and band handlers ----
};

} // namespace sup055
