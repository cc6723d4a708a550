// The window of the report "Conferência Notas Entrada": the filters the user fills in and the run
// that produces the report, on the report base window (preview, print and close buttons).
//
// The filters: the company list (over `Q_Empresa`, the companies the user works for plus "<Todas>"),
// the supplier, category and invoice code fields with their lookup buttons (also F3 in the field) and
// the name labels beside them, the period and the "invoices without items" switch. The window's
// description (every component and its settings, and the binding of the handlers) is built in one
// place, the constructor; the handlers live in the unit's other files and only add behaviour.
//
// The report's part (queries, data sources, pipelines, layout, band handlers and the run) is defined
// in u_Relatorio_Conferencia_Nota_Entrada_Queries.cpp, _Layout.cpp, _Bands.cpp and _Run.cpp, its SQL
// texts in _Texts.h and its layout in the resource _Layout.json.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DateEdit.h"
#include "src/forms/C_Print_Form.h"

#include <QKeyEvent>

#include <memory>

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

    // ---- The report: queries, pipelines, the report itself and its handlers ----------------------
    // The main query (the run copies one of the two stored texts into it) and the stored texts.
    std::unique_ptr<zorva::Query> Q_Relatorio;
    std::unique_ptr<zorva::Query> Q_RelatorioBackup;
    std::unique_ptr<zorva::Query> Q_RelatorioSemItens;
    std::unique_ptr<zorva::Query> Q_Nota_Entrada_Custo;
    std::unique_ptr<zorva::Query> Q_Custo_Titulo_Pagar;
    // Auxiliary queries, reopened by the band handlers for the current invoice or item line.
    std::unique_ptr<zorva::Query> Q_Resumo_Distribuicao;
    std::unique_ptr<zorva::Query> Q_Tributacao;
    std::unique_ptr<zorva::Query> Q_Objeto_Custo_Empenho;
    // Their data sources and the report's pipelines (no master-detail links between them).
    zorva::DataSource dsQ_Relatorio{"dsQ_Relatorio"};
    zorva::DataSource DS_Resumo_Distribuicao{"DS_Resumo_Distribuicao"};
    zorva::DataSource DS_Tributacao{"DS_Tributacao"};
    zorva::DataSource DS_Objeto_Custo{"DS_Objeto_Custo"};
    std::unique_ptr<zorva::QueryPipeline> ppBDEPipeline1; // Q_Relatorio
    std::unique_ptr<zorva::QueryPipeline> ppBDEPipeline2; // Q_Resumo_Distribuicao
    std::unique_ptr<zorva::QueryPipeline> ppBDEPipeline3; // Q_Tributacao
    std::unique_ptr<zorva::QueryPipeline> ppBDEPipeline4; // Q_Objeto_Custo_Empenho
    // "Conferência Notas Entrada" with its three child reports, loaded from the layout resource.
    std::unique_ptr<zorva::Report> ppRelatorio;

    void Q_RelatorioAfterOpen(zorva::Query& DataSet);
    void ppRelatorioBeforePrint(zorva::Report& Sender);
    void ppHeaderBand1BeforePrint(zorva::ReportBand& Sender);
    void ppGroupHeaderBand1BeforePrint(zorva::ReportBand& Sender);
    void ppGroupHeaderBand2BeforePrint(zorva::ReportBand& Sender);
    void ppGroupHeaderBand3AfterPrint(zorva::ReportBand& Sender);
    void ppGroupHeaderBand1AfterPrint(zorva::ReportBand& Sender);
    void ppDetailBand1BeforePrint(zorva::ReportBand& Sender);
    void ppSummaryBand1BeforePrint(zorva::ReportBand& Sender);
    // The run, bound to both "&Visualiza" (preview) and "&Imprime" (print).
    void B_VisualizaClick(QObject* Sender) override;

private:
    // Creates the report's components and binds their events (part of the window description).
    void CreateReportComponents();
    // Loads ppRelatorio from the layout resource, registers the pipelines and binds the handlers.
    void CreateReportLayout();
    // Shared by the invoice header and the summary: chooses, opens and shows the distribution.
    void DistribuicaoFinanceira();
    // ppDBMemo2 starts where ppDBMemo1 ends.
    void PosicionaVencimento();
    // ---- end of the report's part ------------------------------------------------------------------
};

} // namespace sup055
