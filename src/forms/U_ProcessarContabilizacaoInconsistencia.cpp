/*
 * Shows the recorded accounting inconsistencies in a grid and prints the same rows as a report.
 * The constructor assembles everything around one query: the grid reads it directly, the report
 * reads it through a pipeline, and it is opened last. FormCreate prepares the company and period
 * texts, which RelatorioBeforePrint copies into the report's labels when printing starts.
 */
#include "src/forms/U_ProcessarContabilizacaoInconsistencia.h"

#include "platform/core/Format.h"
#include "platform/report/ReportComponents.h"
#include "platform/report/ReportLayout.h"
#include "src/data/ModuleFormat.h"
#include "src/data/U_ZORVA.h"
#include "src/forms/FormResources.h"

#include <QHeaderView>

namespace sup055 {

using namespace zorva;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    SetCaption(QStringLiteral("Inconsistências Contábeis"));
    SetClientSize(885, 560);
    SetBorder(BorderStyle::Sizeable, true, true);

    ToolBar1->AddDivider("ToolButton1", 8);
    B_Imprime = new SpeedButton(ToolBar1, "B_Imprime", QStringLiteral("&Imprime"),
                                QStringLiteral("Imprimir o relatório"));
    StyleToolButton(B_Imprime, 65, 26);
    ToolBar1->AddControl(B_Imprime);

    Q_Inconsistencia = std::make_unique<Query>();
    Q_Inconsistencia->SetDatabaseName("Data_Base");
    Q_Inconsistencia->Format = &ModuleFormat();
    // The alias adds a shortened description for the grid, while i.* still brings the full
    // DESCRICAO_ERRO for the printed list. Rows come by date, then by ESPECIE.
    for (const char* line :
         {"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
          "  from zorva_fis.inconsistencia_contabilizacao i", "order by i.data,", "         i.especie", " "})
        Q_Inconsistencia->SQL().Add(line);

    cxGrid1 = new DBGrid(this, "cxGrid1");
    cxGrid1->setGeometry(0, 37, 885, 523);
    SetAlign(cxGrid1, Align::Client);
    cxGrid1->SetTitleAlignment(Qt::AlignCenter);
    struct Column {
        const char* field;
        const char* title;
        int width;
    };
    // A width of -1 means that none is set: the description is meant to take the space left over,
    // through the stretched last section below.
    for (const Column& c : {Column{"CODIGO_EMPRESA", "Empresa", 76}, Column{"DATA", "Data", 74},
                            Column{"CHAVE", "Chave", 69}, Column{"ESPECIE", "Espécie", 126},
                            Column{"DOCUMENTO", "Documento", 146}, Column{"DESCRICAO", "Descrição", -1}}) {
        cxGrid1->SetColumnTitle(c.field, QString::fromUtf8(c.title));
        if (c.width > 0) cxGrid1->SetColumnWidth(c.field, c.width);
    }
    cxGrid1->SetFieldVisible("DESCRICAO_ERRO", false); // printed in full, shown cut to 250 characters
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->SetFooterSummary("CODIGO_EMPRESA", SummaryKind::Count, "Total:,0");
    cxGrid1->SetDataSet(Q_Inconsistencia.get());

    Relatorio = std::make_unique<Report>("Relatorio");
    Relatorio->Format = &ModuleFormat();
    Q_Relatorio = std::make_unique<QueryPipeline>("Q_Relatorio", Q_Inconsistencia.get());
    Relatorio->RegisterPipeline("Q_Relatorio", Q_Relatorio.get());
    LoadReportLayout(
        *Relatorio,
        FormResource(QStringLiteral(":/forms/U_ProcessarContabilizacaoInconsistencia.layout.json"))
            .toStdString());
    // The handler is bound by name and captures this window, whose two text members it reads at
    // print time.
    Relatorio->BindHandler("RelatorioBeforePrint", [this](Report& r) { RelatorioBeforePrint(r); });

    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };

    // The list is open as soon as the window exists.
    Q_Inconsistencia->Open();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The report reads the query through its pipeline: both go before the query.
    Relatorio.reset();
    Q_Relatorio.reset();
}

// The base class goes first, then the two texts are fixed once for the life of the window;
// printing later does not compute them again.
void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().AsFloat());
    // Each date is its own reading of the server clock.
    const std::string from = DateToStr(DataHoraServidor(), ModuleFormat());
    const std::string to = DateToStr(DataHoraServidor(), ModuleFormat());
    // Both ends are normally the same day, as in "05/03/2024 a 05/03/2024"; they differ only if
    // midnight passes between the two readings.
    sPeriodoContabil = from + " a " + to;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender)
{
    TF_Single_Form5::FormShow(Sender);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*)
{
    // The device is chosen before Print, so the output goes to the printer and not to a screen
    // preview.
    Relatorio->DeviceType = "Printer";
    Relatorio->Print();
}

// The labels are looked up by name and type, so the layout resource must keep a ReportLabel under
// each of these two names.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(Report&)
{
    Relatorio->Component<ReportLabel>("pplbEmpresa").Caption = sEmpresaContabil;
    Relatorio->Component<ReportLabel>("pplbPeriodo").Caption = sPeriodoContabil;
}

} // namespace sup055
