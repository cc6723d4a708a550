// The report's band handlers: what changes while the engine generates the pages of ppRelatorio.
// Each reads the current row of Q_Relatorio (the engine positions it on the invoice or item line
// being printed), reopens the auxiliary query of that invoice or item line for the sub-report that
// prints next, and switches or moves parts of the layout. Values set here are in the report's units,
// inches. Database errors propagate: they end the page generation and reach the application's handler.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "platform/core/Format.h"
#include "src/data/ModuleFormat.h"
#include "src/data/U_ZORVA.h"

namespace sup055 {

using zorva::DBMemo;
using zorva::Region;
using zorva::Report;
using zorva::ReportBand;
using zorva::ReportComponent;
using zorva::ReportImage;
using zorva::ReportLabel;
using zorva::Value;

namespace {

// The invoice the main query stands on, as the auxiliary queries take it.
double NotaAtual(zorva::Query& main)
{
    return main.FieldByName("SEQUENCIAL_NOTA_ENTRADA").AsFloat();
}

// Whether an item line's code is a material code. A customer return's line carries the product's
// code instead ("PA-0039"), which the cost-object query, comparing it with a number column, cannot
// take: such a line has no cost objects. Null and empty take the query's own default.
bool CodigoMaterial(const Value& codigo)
{
    if (codigo.Kind() != zorva::ValueKind::Text) return true;
    const std::string text = codigo.AsString();
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return true;
    const size_t end = text.find_last_not_of(' ');
    double ignored = 0;
    return zorva::TryParseDotNumber(std::string_view(text).substr(begin, end + 1 - begin), ignored);
}

} // namespace

void TF_Relatorio_Conferencia_Nota_Entrada::ppRelatorioBeforePrint(Report&)
{
    ppRelatorio->Component<ReportLabel>("ppNomeUsuario").Caption = "Usuário: " + UsuarioAtual();
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppHeaderBand1BeforePrint(ReportBand&)
{
    // The logo is asked for once per window: the image's tag remembers it, also across runs, so a
    // missing logo is not asked for on every page.
    auto& image = ppRelatorio->Component<ReportImage>("ppImage1");
    if (!image.Visible || image.Tag != 0) return;
    image.Tag = 1;
    try {
        if (const auto logo = LogotipoEmpresa())
            image.SetPicture(*logo);
        else
            image.ClearPicture();
    } catch (...) {
        // A logo that cannot be loaded never stops the report.
    }
}

void TF_Relatorio_Conferencia_Nota_Entrada::PosicionaVencimento()
{
    auto& ordens = ppRelatorio->Component<DBMemo>("ppDBMemo1");
    auto& vencimentos = ppRelatorio->Component<DBMemo>("ppDBMemo2");
    // Single precision in report units, as the layout's positions are kept.
    const float left = static_cast<float>(ordens.Left()) + static_cast<float>(ordens.Width());
    vencimentos.SetLeft(left);
}

void TF_Relatorio_Conferencia_Nota_Entrada::DistribuicaoFinanceira()
{
    auto& distribuicao = ppRelatorio->Component<ReportComponent>("ppSubReport1");
    const Value usa = ValorConfig("Utiliza_Objeto_Custo_Entrada");
    if (!usa.IsNull() && usa.AsFloat(ModuleFormat()) == 1) {
        distribuicao.Visible = false;
        return;
    }
    // Only whether the setting exists matters: the invoice's own cost lines from that date on,
    // the payable titles' cost lines before.
    const bool custoNaNota = !ValorConfig("Data_Sistema_Custo_NE").IsNull();
    Q_Resumo_Distribuicao->Close();
    Q_Resumo_Distribuicao->SQL().Clear();
    Q_Resumo_Distribuicao->SQL() = custoNaNota ? Q_Nota_Entrada_Custo->SQL() : Q_Custo_Titulo_Pagar->SQL();
    Q_Resumo_Distribuicao->ParamByName("NOTA").SetAsFloat(NotaAtual(*Q_Relatorio));
    Q_Resumo_Distribuicao->Open();
    Q_Resumo_Distribuicao->First();
    distribuicao.Visible = Q_Resumo_Distribuicao->RecordCount() > 0;
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppGroupHeaderBand1BeforePrint(ReportBand& Sender)
{
    // Rural property: its line shows, or the blocks below move up into its place.
    auto& regiao = ppRelatorio->Component<Region>("ppRegionAjustavel");
    const bool propriedade = !Q_Relatorio->FieldByName("ID_PROPRIEDADE_RURAL").AsString().empty();
    regiao.SetTop(propriedade ? 0.375 : 0.2085);
    Sender.SetHeight(propriedade ? 2.7813 : 2.5833);
    ppRelatorio->Component<ReportComponent>("ppDBTextPropriedade").Visible = propriedade;
    ppRelatorio->Component<ReportComponent>("ppLabelPropriedade").Visible = propriedade;

    PosicionaVencimento();

    // The distribution prints later, in the invoice footer, from the query opened now.
    DistribuicaoFinanceira();

    Q_Tributacao->Close();
    Q_Tributacao->ParamByName("NOTA").SetAsFloat(NotaAtual(*Q_Relatorio));
    Q_Tributacao->Open();
    Q_Tributacao->First();
    ppRelatorio->Component<ReportComponent>("ppSubReport2").Visible = Q_Tributacao->RecordCount() > 0;

    // A bank separator only before a digit that exists.
    ppRelatorio->Component<ReportComponent>("ppLabel30").Visible =
        !Q_Relatorio->FieldByName("DIGITO_AGENCIA").AsString().empty();
    ppRelatorio->Component<ReportComponent>("ppLabel31").Visible =
        !Q_Relatorio->FieldByName("DIGITO_CONTA_CORRENTE").AsString().empty();
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppGroupHeaderBand2BeforePrint(ReportBand&)
{
    // A new operation nature: its text prints on its first tax row.
    ppRelatorio->Component<ReportComponent>("ppDBText33").Visible = true;
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppGroupHeaderBand3AfterPrint(ReportBand&)
{
    ppRelatorio->Component<ReportComponent>("ppDBText33").Visible = false;
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppGroupHeaderBand1AfterPrint(ReportBand&)
{
    PosicionaVencimento();
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppDetailBand1BeforePrint(ReportBand&)
{
    Q_Objeto_Custo_Empenho->Close();
    // The material code as the main query delivers it (text); a null code is taken as 0 by the text.
    const Value material = Q_Relatorio->FieldByName("codigo_material").AsValue();
    bool custos = false;
    if (CodigoMaterial(material)) {
        Q_Objeto_Custo_Empenho->ParamByName("nota").SetAsFloat(NotaAtual(*Q_Relatorio));
        Q_Objeto_Custo_Empenho->ParamByName("material").SetValue(material);
        Q_Objeto_Custo_Empenho->Open();
        custos = !Q_Objeto_Custo_Empenho->IsEmpty();
    }
    ppRelatorio->Component<ReportComponent>("ppSubReport3").Visible = custos;

    const Value informa = Q_Relatorio->FieldByName("Informar_Equipamento_Item").AsValue();
    const bool bem = !informa.IsNull() && informa.AsFloat(ModuleFormat()) == 1;
    ppRelatorio->Component<ReportComponent>("ppLabel32").Visible = bem;
    ppRelatorio->Component<ReportComponent>("ppDBText48").Visible = bem;
}

void TF_Relatorio_Conferencia_Nota_Entrada::ppSummaryBand1BeforePrint(ReportBand&)
{
    DistribuicaoFinanceira();
}

} // namespace sup055
