// The filter part of the report window: the show step (the company list and the session's current
// company), the three lookups behind the search buttons and F3, and the name labels refreshed when a
// code field is left.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "platform/core/Exceptions.h"
#include "src/data/ModuleFormat.h"
#include "src/data/U_ZORVA.h"
#include "src/lookup/C_PesquisaGlobal.h"

namespace sup055 {

using namespace zorva;

namespace {

// The lines of the invoice lookup; the two that limit the entry date are given only when both
// period fields are filled.
struct LookupLine {
    const char* Text;
    bool OnlyWithPeriod;
};

// clang-format off
const LookupLine kNotaLines[] = {
    {"SELECT Nota_Entrada \"Nota\", Serie \"Série\", Especie \"Esp.\", Data_Entrada \"Entrada\", Codigo_Empresa \"Empresa\"  ", false},
    {"      FROM (", false},
    {"      SELECT  NOTA_ENTRADA.Nota_entrada", false},
    {"             ,NOTA_ENTRADA.Serie", false},
    {"             ,NOTA_ENTRADA.Especie", false},
    {"             ,NOTA_ENTRADA.Data_Entrada", false},
    {"             ,NOTA_ENTRADA.Codigo_Empresa", false},
    {"        FROM ZORVA_MAT.ITEM_ENTRADA,", false},
    {"             ZORVA_MAT.NOTA_ENTRADA,", false},
    {"             ZORVA_MAT.FORNECEDOR,", false},
    {"             ZORVA_MAT.MATERIAL,", false},
    {"             ZORVA_MAT.ALMOXARIFADO,", false},
    {"             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,", false},
    {"             ZORVA_GER.OBJETO_CUSTO OBJ,", false},
    {"             ZORVA_GER.EMPENHO EMP", false},
    {"       WHERE ITEM_ENTRADA.SEQUENCIAL_NOTA_ENTRADA      = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA", false},
    {"         AND FORNECEDOR.CODIGO_FORNECEDOR              = NOTA_ENTRADA.CODIGO_FORNECEDOR", false},
    {"         AND MATERIAL.CODIGO_MATERIAL                  = ITEM_ENTRADA.CODIGO_MATERIAL", false},
    {"         AND ITEM_ENTRADA.CODIGO_ALMOXARIFADO          > 0", false},
    {"         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO          = ITEM_ENTRADA.CODIGO_ALMOXARIFADO", false},
    {"         AND C.SEQUENCIAL_CATEGORIA_ENTRADA            = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA", false},
    {"         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO          = OBJ.CODIGO_OBJETO_CUSTO (+)", false},
    {"         AND NOTA_ENTRADA.CODIGO_EMPENHO               = EMP.CODIGO_EMPENHO (+)", false},
    {"         AND NOTA_ENTRADA.CODIGO_FORNECEDOR            = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)", false},
    {"         AND NOTA_ENTRADA.CODIGO_EMPRESA               = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)", false},
    {"         AND NOTA_ENTRADA.ORIGEM                       IN ('M', 'D')", false},
    {"         AND C.devolucao                               = 0", false},
    {"         AND NOT EXISTS ( select 1 from zorva_ven.devolucao_cliente d", false},
    {"                           where d.sequencial_nota_entrada = NOTA_ENTRADA.sequencial_nota_entrada )", false},
    {"       AND NOTA_ENTRADA.DATA_ENTRADA  BETWEEN :DATA_INICIAL AND :DATA_FINAL ", true},
    {"      UNION ALL", false},
    {"      SELECT  NOTA_ENTRADA.Nota_entrada", false},
    {"             ,NOTA_ENTRADA.Serie", false},
    {"             ,NOTA_ENTRADA.Especie", false},
    {"             ,NOTA_ENTRADA.Data_Entrada", false},
    {"             ,NOTA_ENTRADA.Codigo_Empresa", false},
    {"        FROM ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO, ZORVA_MAT.NOTA_ENTRADA,", false},
    {"             ZORVA_FIN.CLIENTE, ZORVA_VEN.PRODUTO, ZORVA_MAT.ALMOXARIFADO,", false},
    {"             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,", false},
    {"             ZORVA_GER.OBJETO_CUSTO OBJ,", false},
    {"             ZORVA_GER.EMPENHO EMP", false},
    {"       WHERE ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_NOTA_ENTRADA = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA", false},
    {"         AND CLIENTE.CODIGO_CLIENTE                         = NOTA_ENTRADA.CODIGO_CLIENTE", false},
    {"         AND PRODUTO.SEQUENCIAL_PRODUTO                     = ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_PRODUTO", false},
    {"         AND ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO     > 0", false},
    {"         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO               = ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO", false},
    {"         AND C.SEQUENCIAL_CATEGORIA_ENTRADA                 = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA", false},
    {"         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO               = OBJ.CODIGO_OBJETO_CUSTO (+)", false},
    {"         AND NOTA_ENTRADA.CODIGO_EMPENHO                    = EMP.CODIGO_EMPENHO (+)", false},
    {"         AND NOTA_ENTRADA.CODIGO_FORNECEDOR                 = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)", false},
    {"         AND NOTA_ENTRADA.CODIGO_EMPRESA                    = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)", false},
    {"         AND NOTA_ENTRADA.ORIGEM                            = 'M'", false},
    {"       AND NOTA_ENTRADA.DATA_ENTRADA  BETWEEN :DATA_INICIAL AND :DATA_FINAL ", true},
    {")x", false},
    {"ORDER BY x.Nota_entrada", false},
};
// clang-format on

TF_PesquisaGlobal& Pesquisa()
{
    if (!F_PesquisaGlobal) throw Exception("A janela de pesquisa não existe");
    return *F_PesquisaGlobal;
}

QString Text(const Value& value)
{
    return QString::fromStdString(value.AsString(ModuleFormat()));
}

} // namespace

void TF_Relatorio_Conferencia_Nota_Entrada::FormShow(QObject* Sender)
{
    TF_Print_Form::FormShow(Sender);
    Q_Empresa.Close();
    Q_Empresa.Open();
    DBLookupComboBox1->SetKeyValue(EmpresaAtual());
}

void TF_Relatorio_Conferencia_Nota_Entrada::b_fornecedorClick(QObject*)
{
    SetActiveControl(Edit1);
    TF_PesquisaGlobal& pesquisa = Pesquisa();
    pesquisa.Query.SQL().Clear();
    pesquisa.Query.SQL().Add("SELECT razao_social \"Razão Social\", Codigo_Fornecedor \"Código\"");
    pesquisa.Query.SQL().Add("  FROM ZORVA_MAT.Fornecedor");
    pesquisa.Query.SQL().Add(" WHERE razao_social like :wordsearch ");
    pesquisa.ResultField = 2;
    pesquisa.WordSearch = true;
    const Value chosen = pesquisa.Open();
    if (!chosen.IsNull()) {
        Edit1->SetValue(chosen.AsFloat(ModuleFormat()));
        Edit1Exit(Edit1);
    }
}

void TF_Relatorio_Conferencia_Nota_Entrada::SpeedButton1Click(QObject*)
{
    SetActiveControl(Edit3);
    TF_PesquisaGlobal& pesquisa = Pesquisa();
    pesquisa.Query.SQL().Clear();
    pesquisa.Query.SQL().Add("SELECT DESCRICAO \"Descrição\", SEQUENCIAL_CATEGORIA_ENTRADA \"Sequencial\"");
    pesquisa.Query.SQL().Add("  FROM ZORVA_MAT.Categoria_nota_entrada");
    pesquisa.Query.SQL().Add(" WHERE DESCRICAO like :wordsearch ");
    pesquisa.ResultField = 2;
    pesquisa.WordSearch = true;
    const Value chosen = pesquisa.Open();
    if (!chosen.IsNull()) {
        Edit3->SetValue(chosen.AsFloat(ModuleFormat()));
        Edit3Exit(Edit3);
    }
}

void TF_Relatorio_Conferencia_Nota_Entrada::b_notaClick(QObject*)
{
    SetActiveControl(Edit2);
    TF_PesquisaGlobal& pesquisa = Pesquisa();
    const bool period = !DateEdit1->IsBlank() && !DateEdit2->IsBlank();
    pesquisa.Query.SQL().Clear();
    for (const LookupLine& line : kNotaLines)
        if (period || !line.OnlyWithPeriod) pesquisa.Query.SQL().Add(line.Text);
    pesquisa.ResultField = 1;
    pesquisa.WordSearch = false;
    pesquisa.Query.ParamByName("fornecedor").SetAsInteger(Edit1->AsInteger());
    pesquisa.Query.ParamByName("CODIGO_EMPRESA")
        .SetAsFloat(DBLookupComboBox1->KeyValue().AsFloat(ModuleFormat()));
    if (period) {
        pesquisa.Query.ParamByName("data_inicial").SetAsDate(DateEdit1->Date());
        pesquisa.Query.ParamByName("data_final").SetAsDate(DateEdit2->Date());
    }
    const Value chosen = pesquisa.Open();
    if (!chosen.IsNull()) {
        Edit2->SetValue(chosen.AsFloat(ModuleFormat()));
        Edit2Exit(Edit2);
    }
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit1Exit(QObject*)
{
    const std::int32_t codigo = Edit1->AsInteger();
    if (codigo != 0)
        Label3->SetCaption(
            Text(BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "", codigo)));
    else
        Label3->SetCaption(QStringLiteral("< Todos >"));
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit3Exit(QObject*)
{
    const std::int32_t codigo = Edit3->AsInteger();
    if (codigo != 0)
        Label7->SetCaption(Text(BuscaValor("ZORVA_MAT.Categoria_Nota_Entrada", "Descricao",
                                           "Sequencial_Categoria_Entrada", "", codigo)));
    else
        Label7->SetCaption(QStringLiteral("< Todas >"));
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit2Exit(QObject*)
{
    Label5->SetCaption(Edit2->Value() == 0 ? QStringLiteral("< Todas >") : QString());
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_F3) b_fornecedor->Click();
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit3KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_F3) SpeedButton1->Click();
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit2KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_F3) b_nota->Click();
}

} // namespace sup055
