// The filter part of the report window: the show step (the company list and the session's current
// company), the three lookups behind the search buttons and F3, and the name labels refreshed when a
// code field is left.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "platform/core/Exceptions.h"
#include "src/data/ModuleFormat.h"
#include "src/data/U_ZORVA.h"
#include "src/lookup/C_PesquisaGlobal.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

namespace sup055 {

using namespace zorva;

namespace {

// The lookup's text, line by line as the window gives it.
template <std::size_t N>
void SetLines(TF_PesquisaGlobal& pesquisa, const texts::TextLine (&lines)[N], bool withPeriod = true)
{
    pesquisa.Query.SQL().Clear();
    // Lines marked OnlyWithPeriod are skipped when no period is given, so a caller that passes
    // false must not bind the parameters those lines carry.
    for (const texts::TextLine& line : lines)
        if (withPeriod || !line.OnlyWithPeriod) pesquisa.Query.SQL().Add(line.Text);
}

// One window serves all three lookups, so each caller sets the text, ResultField and WordSearch
// again before Open; a setting left out could carry over from the previous lookup. With no window
// the click ends in an exception.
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
    // Closing first makes each show read the company list again; the current company is selected
    // only once the list is open.
    Q_Empresa.Close();
    Q_Empresa.Open();
    DBLookupComboBox1->SetKeyValue(EmpresaAtual());
}

void TF_Relatorio_Conferencia_Nota_Entrada::b_fornecedorClick(QObject*)
{
    SetActiveControl(Edit1);
    TF_PesquisaGlobal& pesquisa = Pesquisa();
    SetLines(pesquisa, texts::Pesquisa_Fornecedor);
    pesquisa.ResultField = 2;
    pesquisa.WordSearch = true;
    const Value chosen = pesquisa.Open();
    // A null result leaves both the code and its label as they were.
    if (!chosen.IsNull()) {
        Edit1->SetValue(chosen.AsFloat(ModuleFormat()));
        // The name label is refreshed here directly rather than waiting for the user to leave the
        // field. The report run copies that caption into its header, so a stale name would be
        // printed.
        Edit1Exit(Edit1);
    }
}

void TF_Relatorio_Conferencia_Nota_Entrada::SpeedButton1Click(QObject*)
{
    SetActiveControl(Edit3);
    TF_PesquisaGlobal& pesquisa = Pesquisa();
    SetLines(pesquisa, texts::Pesquisa_Categoria);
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
    // Both dates are needed: with only one filled in, the search runs without any period.
    const bool period = !DateEdit1->IsBlank() && !DateEdit2->IsBlank();
    SetLines(pesquisa, texts::Pesquisa_Nota, period);
    pesquisa.ResultField = 1;
    pesquisa.WordSearch = false;
    pesquisa.Query.ParamByName("fornecedor").SetAsInteger(Edit1->AsInteger());
    pesquisa.Query.ParamByName("CODIGO_EMPRESA")
        .SetAsFloat(DBLookupComboBox1->KeyValue().AsFloat(ModuleFormat()));
    // This must be the same flag SetLines received, so that the date parameters are bound exactly
    // when their lines are in the text.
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
    // Same rule as the supplier field, with 0 standing for every category.
    const std::int32_t codigo = Edit3->AsInteger();
    if (codigo != 0)
        Label7->SetCaption(Text(BuscaValor("ZORVA_MAT.Categoria_Nota_Entrada", "Descricao",
                                           "Sequencial_Categoria_Entrada", "", codigo)));
    else
        Label7->SetCaption(QStringLiteral("< Todas >"));
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit2Exit(QObject*)
{
    // An invoice has no name to look up, so a number such as 1234 just clears the label and 0
    // brings "< Todas >" back.
    Label5->SetCaption(Edit2->Value() == 0 ? QStringLiteral("< Todas >") : QString());
}

void TF_Relatorio_Conferencia_Nota_Entrada::Edit1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    // Going through the button gives keyboard and mouse the same lookup path.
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
