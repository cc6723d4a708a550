/*
 * Lists a caller's SELECT in a modal window and returns the values of one chosen row, or of
 * several ticked ones. Open reads parametrosPesquisa, wraps and opens the query, maps its columns
 * onto the fixed grid columns and shows the window; FormShow then runs the first search through
 * B_LocalizaClick, the handler that the menus and status boxes use too. That handler rebuilds the
 * text and accepts the row itself when just one is found. The grid, the search and the result
 * share one Query, so ticks written to SEL last until the next search reopens it.
 */
#include "src/lookup/C_PesquisaGlobal5Report.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/ui/Modal.h"
#include "src/data/ModuleFormat.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/Glyphs.h"
#include "src/lookup/LookupHelpers.h"

#include <QApplication>
#include <QHeaderView>

namespace sup055 {

using namespace zorva;

using lookup::WaitCursor;

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

constexpr const char* kSemSituacao = "Informe uma das situações, \"Ativo\" ou \"Inativo\" !";

// The view's columns as designed: the check column, nine data columns, the hidden active flag.
std::vector<DBGridColumn> ColunasDaVisao()
{
    // The push order fixes the positions that grdColunSelecionado (0), kPrimeiraColunaDados to
    // kUltimaColunaDados (1 to 9) and grdAtivo (10) stand for; a column inserted here means
    // changing those constants too.
    std::vector<DBGridColumn> columns;
    DBGridColumn check;
    check.Name = "grdColunSelecionado";
    check.CheckBox = true;
    check.Editable = true;
    // These texts must agree with the numbers MarcarTodos writes and Open tests: 1 is ticked, 0 is
    // not.
    check.ValueChecked = "1";
    check.ValueUnchecked = "0";
    check.Width = 41;
    check.HeaderAlignment = Qt::AlignCenter;
    columns.push_back(check);
    // The number in the name is one more than the position: i = 2 names the column at position 1,
    // i = 10 the one at position 9.
    for (int i = 2; i <= 10; ++i) {
        DBGridColumn data;
        data.Name = "cxGrid1DBTableView1Column" + std::to_string(i);
        data.HeaderAlignment = Qt::AlignCenter;
        data.Width = 100;
        if (i == 2) data.MinWidth = 50;
        columns.push_back(data);
    }
    // Stays hidden but bound, so that the cell drawing can read the flag of a row without showing
    // it.
    DBGridColumn ativo;
    ativo.Name = "grdAtivo";
    ativo.Visible = false;
    columns.push_back(ativo);
    return columns;
}

SpeedButton* BotaoSelecao(Panel* bar, const char* name, const QString& hint, GlyphKind glyph, int x)
{
    auto* button = new SpeedButton(bar, name, QString(), hint);
    button->setGeometry(x, 3, 26, 24);
    button->SetGlyph(Glyph(glyph));
    return button;
}

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner) : Form(owner)
{
    SetName("F_PesquisaGlobal5Report");
    SetCaption(QStringLiteral("Pesquisa "));
    SetClientSize(526, 380);
    setFont(WindowFont(11));
    SetPosition(Position::ScreenCenter);

    const ToolBarStrip strip = BuildToolBarStrip(this, 75);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;

    const lookup::AcceptButtons accept = lookup::AddAcceptButtons(ToolBar1);
    B_OK = accept.ok;
    B_Cancela = accept.cancel;
    B_Localiza = new SpeedButton(ToolBar1, "B_Localiza", QStringLiteral("&Localizar"),
                                 QStringLiteral("Localiza um registro"));
    StyleToolButton(B_Localiza, 90, 26);
    B_Localiza->SetGlyph(Glyph(GlyphKind::Lookup));
    B_Localiza->SetLayout(SpeedButton::Layout::GlyphLeft);
    // Word_SearchChange enables it once there is text. The menu items call the search handler
    // directly, so F3 and Enter do not depend on this button's state.
    B_Localiza->setEnabled(false);
    ToolBar1->AddControl(B_Localiza);
    B_Tabela = new SpeedButton(ToolBar1, "B_Tabela", QStringLiteral("&Tabela"));
    StyleToolButton(B_Tabela, 75, 26);
    ToolBar1->AddControl(B_Tabela);
    B_Tabela->hide();

    Panel1 = new Panel(this, "Panel1");
    Panel1->resize(width(), 62);
    Panel1->SetBevel(BevelCut::None);
    SetAlign(Panel1, Align::Top);
    ComboBox1 = new ComboBox(Panel1, "ComboBox1");
    ComboBox1->setGeometry(8, 6, 150, 21);
    ComboBox2 = new ComboBox(Panel1, "ComboBox2");
    ComboBox2->setGeometry(164, 6, 96, 21);
    for (const std::string& op : Operadores())
        ComboBox2->addItem(QString::fromStdString(op));
    Word_Search = new Edit(Panel1, "Word_Search");
    Word_Search->setGeometry(266, 6, 252, 21);
    RadioMaiuscula = new RadioButton(Panel1, "RadioMaiuscula", QStringLiteral("&Maiúsculas"));
    RadioMaiuscula->setGeometry(8, 36, 86, 17);
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = new RadioButton(Panel1, "RadioMinuscula", QStringLiteral("Mi&núsculas"));
    RadioMinuscula->setGeometry(98, 36, 86, 17);
    RadioIdentico = new RadioButton(Panel1, "RadioIdentico", QStringLiteral("&Idêntico"));
    RadioIdentico->setGeometry(188, 36, 76, 17);
    pnlAtivo = new Panel(Panel1, "pnlAtivo");
    pnlAtivo->setGeometry(300, 31, 160, 27);
    pnlAtivo->SetBevel(BevelCut::None);
    chkAtivos = new CheckBox(pnlAtivo, "chkAtivos", QStringLiteral("Ativos"));
    chkAtivos->setGeometry(4, 5, 70, 17);
    chkAtivos->SetChecked(true);
    chkInativos = new CheckBox(pnlAtivo, "chkInativos", QStringLiteral("Inativos"));
    chkInativos->setGeometry(80, 5, 76, 17);

    pnlMultiplasSelecao = new Panel(this, "pnlMultiplasSelecao");
    pnlMultiplasSelecao->resize(width(), 30);
    pnlMultiplasSelecao->SetBevel(BevelCut::None);
    SetAlign(pnlMultiplasSelecao, Align::Bottom);
    b_SelecionarTodos = BotaoSelecao(pnlMultiplasSelecao, "b_SelecionarTodos",
                                     QStringLiteral("Selecionar Todos"), GlyphKind::SelectAll, 6);
    b_DesmarcarTodos = BotaoSelecao(pnlMultiplasSelecao, "b_DesmarcarTodos",
                                    QStringLiteral("Desmarcar Todos"), GlyphKind::ClearAll, 34);
    b_InverterSelecao = BotaoSelecao(pnlMultiplasSelecao, "b_InverterSelecao",
                                     QStringLiteral("Inverter Seleção"), GlyphKind::Invert, 62);

    Query.SetDatabaseName("Data_Base");
    // The caller's text is listed, never run for its effects: a text that would write is refused.
    Query.ReadOnly = true;
    Query.Format = &ModuleFormat();
    Query.CachedUpdates = true;
    cxGrid1 = new DBGrid(this, "cxGrid1");
    cxGrid1DBTableView1 = cxGrid1;
    SetAlign(cxGrid1, Align::Client);
    cxGrid1->SetColumns(ColunasDaVisao());
    cxGrid1->SetDataSet(&Query);
    cxGrid1->horizontalHeader()->setFont(WindowFont(11, true));
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->SetSortable(true); // a click on a title orders the rows in the grid, not in the query

    PopupMenu1 = new PopupMenu(this, "PopupMenu1");
    Pesquisar1 = PopupMenu1->AddItem("Pesquisar1", QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    PopupMenu1->AddSeparator("N1");
    OK1 = PopupMenu1->AddItem("OK1", QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->AddItem("Cancela1", QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    SetPopupMenu(PopupMenu1);
    Events(cxGrid1).Popup = PopupMenu1;
    // Return is given to two items: in the window's menu it accepts the row, in this one it
    // searches. The search box therefore has a menu of its own.
    PopupMenu2 = new PopupMenu(Word_Search, "PopupMenu2");
    Localizar1 = PopupMenu2->AddItem("Localizar1", QStringLiteral("Localizar"), QKeySequence(Qt::Key_Return));
    Events(Word_Search).Popup = PopupMenu2;

    ArrangeAligned(this);

    OnCreate = [this](QObject* s) { FormCreate(s); };
    OnShow = [this](QObject* s) { FormShow(s); };
    OnCloseQuery = [this](QObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };
    chkAtivos->OnClick = [this](QObject* s) { chkAtivosClick(s); };
    chkInativos->OnClick = [this](QObject* s) { chkInativosClick(s); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                     Guarded([this](const QString&) { Word_SearchChange(Word_Search); }));
    cxGrid1->OnDblClick = [this](QObject* s) { cxGrid1DBTableView1DblClick(s); };
    cxGrid1->OnCustomDrawCell = [this](QObject* s, GridCellDraw& c) {
        cxGrid1DBTableView1CustomDrawCell(s, c);
    };
    b_SelecionarTodos->OnClick = [this](QObject* s) { b_SelecionarTodosClick(s); };
    b_DesmarcarTodos->OnClick = [this](QObject* s) { b_DesmarcarTodosClick(s); };
    b_InverterSelecao->OnClick = [this](QObject* s) { b_InverterSelecaoClick(s); };
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report()
{
    // Query is a member and is destroyed right after this body, while the grid is a child widget
    // that the QWidget base deletes later. Detaching it first keeps the grid from holding a query
    // that is already gone.
    cxGrid1->SetDataSet(nullptr);
    if (F_PesquisaGlobal5Report == this) F_PesquisaGlobal5Report = nullptr;
}

const std::vector<std::string>& TF_PesquisaGlobal5Report::Operadores()
{
    // Both order and text matter: DefaultOperator counts positions from 1, and the chosen text
    // itself is passed to SearchLine as the operator.
    static const std::vector<std::string> list{"Iniciado", "Finalizado", "Contendo", "=", "<",
                                               "<=",       ">",          ">=",       "<>"};
    return list;
}

std::string TF_PesquisaGlobal5Report::Predicado(const std::string& operador, const std::string& valor) const
{
    // The namespace is needed: the bare name would find this member and call itself without end.
    return sup055::Predicado(operador, valor);
}

void TF_PesquisaGlobal5Report::LimparParametros()
{
    // Starts from an empty record, then sets the defaults: return data column 1, preselect column
    // 2 and operator 3, which is "Contendo" in Operadores.
    parametrosPesquisa = TParametrosPesquisa{};
    parametrosPesquisa.ResultField = Value(1);
    parametrosPesquisa.DefaultField = Value(2);
    parametrosPesquisa.DefaultOperator = Value(3);
}

// Qt reports a child of a window not yet shown as not visible even when nobody hid it, so
// isVisible would give the wrong answer for a search run that early.
bool TF_PesquisaGlobal5Report::AtivoEmUso() const
{
    // Asked before the window shows too: what counts is whether Open showed the panel.
    return !pnlAtivo->isHidden();
}

void TF_PesquisaGlobal5Report::MontarConsulta()
{
    // Rebuilds the text from nothing, so conditions of an earlier search cannot pile up. The
    // caller's SELECT becomes the derived table T, which lets a search filter its result columns
    // from outside without parsing it. The query is left open.
    Query.Close();
    Strings& sql = Query.SQL();
    sql.Clear();
    sql.Add("SELECT T.*  FROM (");
    sql.Add(parametrosPesquisa.Sql);
    sql.Add(") T ");
    sql.Add(kMarcaWhere);
    sql.Add(kMarcaOrderBy);
    Query.Open();
}

std::unique_ptr<Strings> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<Strings> result;
    ultimaFalha_.clear();
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        // A copy, because p refers to the shared record, which LimparParametros and a cancelled
        // window reset; the mode must hold to the end of this call.
        const bool multi = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);
        cxGrid1->SetColumnVisible(grdColunSelecionado, multi);

        // Without a name from the caller, any mention of ATIVO in the SELECT, in either letter
        // case, turns the status filter on. The column must then really exist, which is checked
        // once the query is open.
        if (p.nomeCampoAtivo.empty() && UpperAscii(p.Sql).find("ATIVO") != std::string::npos)
            p.nomeCampoAtivo = "ATIVO";
        pnlAtivo->setVisible(!p.nomeCampoAtivo.empty());
        cxGrid1->BindColumn(grdAtivo, p.nomeCampoAtivo);

        campoAtivo_.clear();
        MontarConsulta();
        if (!p.nomeCampoAtivo.empty()) {
            const Field* ativo = Query.FindField(p.nomeCampoAtivo);
            if (!ativo) throw Exception("A coluna ativa \"" + p.nomeCampoAtivo + "\" não existe na pesquisa");
            // Keeps the spelling the query reports, since B_LocalizaClick quotes this name and
            // quoting can make letter case count.
            campoAtivo_ = ativo->FieldName();
        }

        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);

        // Each column of the query lands in the view column of its position (after the check column
        // when there is none); SEL thus lands in the check column.
        ComboBox1->clear();
        // The window is reused, so bindings of an earlier, wider query must go before the new ones
        // are set. The active column at 10 is left out because it has just been bound above.
        for (int c = grdColunSelecionado; c <= kUltimaColunaDados; ++c)
            cxGrid1->BindColumn(c, std::string());
        int posicaoAtivo = -1;
        int posicaoSel = -1;
        for (int i = 0; i < Query.FieldCount(); ++i) {
            const std::string name = Query.Fields(i).FieldName();
            const std::string upper = UpperAscii(name);
            ComboBox1->addItem(QString::fromStdString(name));
            // Only the query's name is put in upper case here, so nomeCampoAtivo has to arrive in
            // upper case for the two to match.
            if (!p.nomeCampoAtivo.empty() && upper == p.nomeCampoAtivo) posicaoAtivo = i;
            if (multi && upper == "SEL") posicaoSel = i;
            // In multi-select mode field 0 (SEL) goes to the check column and field 1 to position
            // 1. Otherwise field 0 goes to position 1, leaving the check column unbound; a tenth
            // field then gets position 10 and is accepted only if it is the active one.
            const int coluna = multi ? i : i + 1;
            // The active flag may fall on the hidden column that carries it anyway; nothing else may.
            if (coluna > grdAtivo || (coluna > kUltimaColunaDados && i != posicaoAtivo))
                throw Exception("A pesquisa tem mais colunas do que a grade comporta (" +
                                std::to_string(Query.FieldCount()) + ")");
            cxGrid1->BindColumn(coluna, name);
        }
        if (multi && posicaoSel < 0) throw Exception("A pesquisa de seleção múltipla não tem a coluna SEL");

        // Combo positions still equal field positions at this point, so the index found in the
        // loop is valid. Taking SEL out first would shift it by one.
        if (posicaoAtivo >= 0) ComboBox1->removeItem(posicaoAtivo);
        const int n = ComboBox1->count();
        // With SEL, CODIGO, NOME and ATIVO in multi-select mode, n is 3 after ATIVO is removed,
        // and SEL is still counted, so 2 data columns are shown. ATIVO is bound at position 3 as
        // well, and stays hidden because 3 is above 2.
        const int visiveis = multi ? n - 1 : n;
        for (int c = kPrimeiraColunaDados; c <= kUltimaColunaDados; ++c)
            cxGrid1->SetColumnVisible(c, c <= visiveis);
        if (multi) cxGrid1->SetColumnCaption(grdColunSelecionado, QString());

        // In multi-select mode n includes SEL, so three data columns already give 4 and take the
        // best-fit branch, while in single mode they give 3 and fill the grid's width.
        if (n > 3)
            cxGrid1->BestFit();
        else
            cxGrid1->SetAutoWidth(true);

        if (multi) {
            for (int i = ComboBox1->count() - 1; i >= 0; --i)
                if (UpperAscii(ComboBox1->itemText(i).toStdString()) == "SEL") {
                    ComboBox1->removeItem(i);
                    break;
                }
        }

        // Read after SEL and the active column have left the combo, so DefaultField 1 is the first
        // data column in both modes. A position out of range leaves nothing selected instead of
        // failing.
        const std::int64_t campo = p.DefaultField.AsInteger();
        const std::int64_t operador = p.DefaultOperator.AsInteger();
        ComboBox1->setCurrentIndex(campo >= 1 && campo <= ComboBox1->count() ? static_cast<int>(campo - 1)
                                                                             : -1);
        ComboBox2->setCurrentIndex(
            operador >= 1 && operador <= ComboBox2->count() ? static_cast<int>(operador - 1) : -1);
        // The bottom bar and the status panel may have appeared or gone since the last call, so
        // the aligned controls are placed again before the window shows.
        ArrangeAligned(this);

        // The rows read below are those of the last search made while the window was open, not of
        // the query opened above. OK may also come from that search itself, when it finds one row.
        if (ShowModal() == mrOk) {
            result = std::make_unique<Strings>();
            // SEL takes the first place in multi-select mode: ResultField 1 becomes column 2,
            // which is Fields(1). In single mode it stays column 1, Fields(0).
            const std::int64_t coluna = p.ResultField.AsInteger() + (multi ? 1 : 0);
            if (coluna < 1 || coluna > Query.FieldCount())
                throw Exception("A coluna " + std::to_string(p.ResultField.AsInteger()) +
                                " não existe na pesquisa");
            Field& valor = Query.Fields(static_cast<int>(coluna - 1));
            if (multi) {
                // The rows the grid holds, in the query's order: only those can carry a mark (a list
                // cut at the grid's limit is never read to its end).
                const int linhas = cxGrid1->RowCount();
                Query.First();
                // A lone row counts as chosen without a tick, because the search accepts it before
                // the user could mark it. A list cut at the limit is excluded, since its one row
                // need not be the only one found.
                if (linhas == 1 && !cxGrid1->RowsLimited()) {
                    result->Add(valor.AsString());
                } else {
                    // If no row is ticked, OK still returns a list, but an empty one; null means
                    // that the window was cancelled or that Open failed before gathering.
                    Field& sel = CampoSel();
                    for (int registro = 0; registro < linhas; ++registro) {
                        Query.GotoBookmark(registro);
                        if (!sel.IsNull() && sel.AsInteger() == 1) result->Add(valor.AsString());
                    }
                }
            } else {
                result->Add(valor.AsString());
            }
            // Comes last because p.ResultField is a field of the record being cleared.
            LimparParametros();
        }
    } catch (const std::exception& e) {
        // No message: the caller sees none (or the values gathered so far).
        ultimaFalha_ = *e.what() ? e.what() : "Falha na pesquisa";
        // A failure can come before the window ever opens, when FormCloseQuery has no chance to
        // reset the record, so it is done here too.
        LimparParametros();
    } catch (...) {
        ultimaFalha_ = "Falha na pesquisa";
        LimparParametros();
    }
    // Reached after success, cancel and failure alike, so no result set stays open between calls.
    // The values have already been copied into the list as text.
    Query.Close();
    return result;
}

Field& TF_PesquisaGlobal5Report::CampoSel()
{
    // Found by name at each use rather than kept, because every search reopens the query. Open has
    // already refused a multi-select query without this column.
    return Query.FieldByName("SEL");
}

void TF_PesquisaGlobal5Report::FormCreate(QObject*)
{
    LimparParametros();
}

void TF_PesquisaGlobal5Report::FormShow(QObject*)
{
    SetActiveControl(Word_Search);
    // The word left from an earlier showing is not cleared and takes part in the first search;
    // selecting it lets the user type over it.
    Word_Search->selectAll();
    chkAtivos->SetChecked(true);
    chkInativos->SetChecked(false);
    // Fills the list for the first time, after the status boxes are back to active rows only. If
    // exactly one row matches, the window is accepted without any action by the user.
    B_LocalizaClick(this);
}

void TF_PesquisaGlobal5Report::FormCloseQuery(QObject*, bool& CanClose)
{
    // After OK the record must survive, because Open still reads ResultField from it once
    // ShowModal returns.
    if (ModalResult() != mrOk) LimparParametros();
    CanClose = true;
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject*)
{
    const bool ativo = AtivoEmUso();
    // Tested before the query is touched, so the present rows and their ticks stay as they were
    // when neither status is chosen.
    if (ativo && !chkAtivos->Checked() && !chkInativos->Checked()) {
        MessageDlg(QString::fromUtf8(kSemSituacao), mtInformation, mbOK);
        return;
    }
    MontarConsulta();

    WaitCursor wait;
    const LetterCase mode = RadioMinuscula->Checked()  ? LetterCase::Minusculas
                            : RadioIdentico->Checked() ? LetterCase::Identico
                                                       : LetterCase::Maiusculas;
    Strings& sql = Query.SQL();
    // Must come before the status condition below, which begins with AND and so relies on a WHERE
    // already standing in the text.
    PutSearchLine(sql, SearchLine(ComboBox1->currentText().toStdString(), Word_Search->Text().toStdString(),
                                  mode, ComboBox2->currentText().toStdString()));
    if (ativo) {
        // The flag is compared as a number: 1 for active, 0 for inactive. With both boxes ticked
        // no condition is added, so rows whose flag is null are listed as well.
        const std::string campo = QuotedName(campoAtivo_);
        if (chkAtivos->Checked() && !chkInativos->Checked())
            sql.Add(" AND " + campo + " = 1 ");
        else if (chkInativos->Checked() && !chkAtivos->Checked())
            sql.Add(" AND " + campo + " = 0 ");
        else
            sql.Add("");
    }
    // MontarConsulta left the query open on the unfiltered text; only reopening brings in the rows
    // of the text just changed. Ticks made before the search are lost here.
    Query.Close();
    Query.Open();
    // Has to precede the Abort below, which would otherwise skip the notice for the long lists it
    // is meant for.
    lookup::AvisaLinhasLimitadas(cxGrid1);

    // One row found: it is the choice. Several: the first becomes current, and nothing more happens.
    if (Query.IsEmpty()) return;
    // One step past the first row tells one from several without counting: with a single row Next
    // reaches the end, with two or more it does not.
    Query.First();
    Query.Next();
    if (!Query.Eof()) {
        Query.First();
        // Ends the handler here; falling through would accept the first of several rows.
        Abort();
    }
    Query.First();
    B_OKClick(this);
}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject* Sender)
{
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5Report::chkInativosClick(QObject* Sender)
{
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5Report::B_OKClick(QObject*)
{
    SetModalResult(mrOk);
}

void TF_PesquisaGlobal5Report::OK1Click(QObject* Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5Report::B_CancelaClick(QObject*)
{
    SetModalResult(mrCancel);
}

void TF_PesquisaGlobal5Report::Cancela1Click(QObject* Sender)
{
    B_CancelaClick(Sender);
}

void TF_PesquisaGlobal5Report::Pesquisar1Click(QObject* Sender)
{
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5Report::Localizar1Click(QObject* Sender)
{
    B_LocalizaClick(Sender);
    SetActiveControl(cxGrid1);
}

void TF_PesquisaGlobal5Report::Word_SearchChange(QObject*)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject* Sender)
{
    // A double click on an empty list must not close the window with OK, as there is no row to
    // return.
    if (!Query.Active() || Query.IsEmpty()) return;
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        // Open collects ticked rows only, so the clicked row is ticked before accepting. Rows
        // ticked earlier keep their marks and are returned along with it.
        Query.Edit();
        CampoSel().SetAsInteger(1);
        Query.Post();
    }
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5Report::MarcarTodos(const std::function<std::int64_t(std::int64_t)>& mark)
{
    if (!Query.Active() || Query.IsEmpty()) return;
    // The loop moves the query's current row, so the user's position is saved here and restored at
    // the end.
    const Bookmark atual = Query.GetBookmark();
    Field& sel = CampoSel();
    // In the order the grid shows the rows (it may order them itself).
    for (int row = 0; row < cxGrid1->RowCount(); ++row) {
        // The grid can be sorted by its titles without the query knowing, so a row number is not a
        // record number: RecordOf translates it, and each row is written exactly once.
        Query.GotoBookmark(cxGrid1->RecordOf(row));
        // A null mark counts as not ticked, so inverting turns it into 1.
        const std::int64_t antes = sel.IsNull() ? 0 : sel.AsInteger();
        Query.Edit();
        sel.SetAsInteger(mark(antes));
        Query.Post();
    }
    Query.GotoBookmark(atual);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject*)
{
    MarcarTodos([](std::int64_t) { return 1; });
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject*)
{
    MarcarTodos([](std::int64_t) { return 0; });
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject*)
{
    MarcarTodos([](std::int64_t antes) { return antes == 0 ? 1 : 0; });
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(QObject*, GridCellDraw& Cell)
{
    // Selection colours win: an inactive row that is selected shows white text on blue, not red.
    if (Cell.Selected) {
        Cell.TextColor = Qt::white;
        Cell.Background = QColor(10, 36, 106);
        return;
    }
    // Anything but the text "1", an empty flag included, is drawn in red. Without an active column
    // the first test fails and the rows stay black.
    const bool inativo = AtivoEmUso() && cxGrid1->CellText(Cell.Row, grdAtivo) != QStringLiteral("1");
    Cell.TextColor = inativo ? QColor(Qt::red) : QColor(Qt::black);
}

} // namespace sup055
