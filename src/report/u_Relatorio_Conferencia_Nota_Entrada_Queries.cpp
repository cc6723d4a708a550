// The report's query components, their pipelines and the main query's after-open handler. The texts
// themselves live in u_Relatorio_Conferencia_Nota_Entrada_Texts.h; every query runs on the shared
// connection "Data_Base".
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

#include "src/data/ModuleFormat.h"

namespace sup055 {

using zorva::Query;
using zorva::QueryPipeline;

namespace {

std::unique_ptr<Query> MakeQuery(const char* text)
{
    auto q = std::make_unique<Query>();
    q->SetDatabaseName("Data_Base");
    q->SQL().SetText(text);
    q->Format = &ModuleFormat();
    return q;
}

} // namespace

void TF_Relatorio_Conferencia_Nota_Entrada::CreateReportComponents()
{
    // Q_Relatorio's own text is never run (each run replaces it), so it starts as the items text.
    Q_Relatorio = MakeQuery(texts::Q_RelatorioBackup);
    Q_RelatorioBackup = MakeQuery(texts::Q_RelatorioBackup);
    Q_RelatorioSemItens = MakeQuery(texts::Q_RelatorioSemItens);
    Q_Nota_Entrada_Custo = MakeQuery(texts::Q_Nota_Entrada_Custo);
    Q_Custo_Titulo_Pagar = MakeQuery(texts::Q_Custo_Titulo_Pagar);
    Q_Resumo_Distribuicao = MakeQuery(texts::Q_Nota_Entrada_Custo);
    Q_Tributacao = MakeQuery(texts::Q_Tributacao);
    Q_Objeto_Custo_Empenho = MakeQuery(texts::Q_Objeto_Custo_Empenho);
    // The engine reads the main query once, start to end, looking one row ahead at each invoice: it
    // holds only the rows near the cursor, so a year of invoices prints in flat memory.
    Q_Relatorio->UniDirectional = true;
    Q_Relatorio->AfterOpen = [this](Query& q) { Q_RelatorioAfterOpen(q); };

    dsQ_Relatorio.DataSet = Q_Relatorio.get();
    DS_Resumo_Distribuicao.DataSet = Q_Resumo_Distribuicao.get();
    DS_Tributacao.DataSet = Q_Tributacao.get();
    DS_Objeto_Custo.DataSet = Q_Objeto_Custo_Empenho.get();
    ppBDEPipeline1 = std::make_unique<QueryPipeline>("BDEPipeline1", dsQ_Relatorio.DataSet);
    ppBDEPipeline2 = std::make_unique<QueryPipeline>("BDEPipeline2", DS_Resumo_Distribuicao.DataSet);
    ppBDEPipeline3 = std::make_unique<QueryPipeline>("BDEPipeline3", DS_Tributacao.DataSet);
    ppBDEPipeline4 = std::make_unique<QueryPipeline>("BDEPipeline4", DS_Objeto_Custo.DataSet);

    CreateReportLayout();
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
}

void TF_Relatorio_Conferencia_Nota_Entrada::Q_RelatorioAfterOpen(Query& DataSet)
{
    static const char* const money[] = {"TOTAL_PRODUTOS",      "DESCONTOS",          "FRETE",
                                        "DESPESAS_ACESSORIAS", "VALOR_TOTAL",        "QUANTIDADE",
                                        "VALOR_TOTAL_ITEM",    "DESCONTO_ITEM",      "ACRESCIMO_ITEM",
                                        "VALOR_UNITARIO",      "VALOR_UNITARIO_ITEM"};
    static const char* const rates[] = {"ICMS", "IPI", "ITEM_IPI"};
    for (const char* name : money)
        DataSet.FieldByName(name).DisplayFormat = "##,###,##0.00";
    for (const char* name : rates)
        DataSet.FieldByName(name).DisplayFormat = "##0.00";
}

} // namespace sup055
