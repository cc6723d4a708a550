/*
 * Runs a caller's SELECT in a modal grid and returns one column of the accepted row, with helpers
 * that rewrite the query text for sorting. `Open` shows the form; `FormShow` then binds the search
 * pattern if a word search is wanted and opens `Query`, and the buttons, menus and double-click
 * end the modal loop with a result that `Open` reads. The caller must have set the SQL, its
 * parameters, `ResultField` and `WordSearch` before that. A title click changes the text held by
 * the shared `Query`, so later searches in the same showing keep the chosen order.
 */
#include "src/lookup/C_PesquisaGlobal.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Modal.h"
#include "src/data/ModuleFormat.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/Glyphs.h"
#include "src/lookup/LookupHelpers.h"

#include <QApplication>
#include <QHeaderView>

#include <algorithm>

namespace sup055 {

using namespace zorva;

// Null until the shared dialog is created; the destructor resets it if it still points at the
// dialog being destroyed.
TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

using lookup::Trimmed;
using lookup::WaitCursor;

namespace {

// Changes ASCII letters only, byte for byte, so a position found in the result is valid in the
// original text, even when that holds multi-byte characters.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// S from 1-based position `from` up to (excluding) 1-based position `to`; empty when `to` <= `from`.
std::string Piece(const std::string& s, size_t from, size_t to)
{
    // Clamps to one past the last character, so a piece may run to the end of the text but no
    // further.
    to = std::min(to, s.size() + 1);
    if (from < 1 || to <= from) return {};
    return s.substr(from - 1, to - from);
}

// The hourglass for as long as the routine runs, whichever way it ends.
// The parameters of a query (names, types and values), kept across a change of its text.
std::vector<Param> SaveParams(Query& query)
{
    // Copies, not references: the originals belong to the query and may change with its text.
    std::vector<Param> saved;
    Params& params = query.GetParams();
    for (int i = 0; i < params.Count(); ++i)
        saved.push_back(params[i]);
    return saved;
}

void RestoreParams(Query& query, const std::vector<Param>& saved)
{
    // Matches by name, so a saved parameter that the current text lacks is skipped. Call it after
    // the text is set, so that the values land on the parameters of that text.
    Params& params = query.GetParams();
    for (const Param& p : saved)
        if (Param* target = params.FindParam(p.Name())) *target = p;
}

// Stores the whole text as one entry, even when it has line breaks inside. Reading it back then
// gives a single closing CR LF, the ending `SortedText` cuts off.
void SetSingleEntry(Query& query, const std::string& text)
{
    query.SQL().Clear();
    query.SQL().Add(text);
}

} // namespace

// In contents mode " maçã " becomes "%MAçã%": the accented letters keep their case because only
// a-z is raised. An empty word gives "%%" or "%", which matches any non-null text.
std::string SearchPattern(const std::string& typed, SearchMode mode)
{
    std::string text = typed;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    text = Trimmed(text);
    switch (mode) {
    case SearchMode::Contents:
        return "%" + text + "%";
    case SearchMode::StartsWith:
        return text + "%";
    case SearchMode::EndsWith:
        return "%" + text;
    }
    // Reached only by a mode value outside the three enumerators; the word then goes without
    // wildcards.
    return text;
}

std::string SortedText(const std::string& s, const std::string& fieldName)
{
    // Used only to find the keywords in any letter case; the pieces are cut from `s`, so literals
    // and names keep their case.
    const std::string lower = LowerAscii(s);
    const size_t whereAt = lower.find("where");
    const size_t orderAt = lower.find("order by");
    // 1-based positions, 0 when absent, as the splitting below counts them.
    const size_t a = whereAt == std::string::npos ? 0 : whereAt + 1;
    const size_t b = orderAt == std::string::npos ? 0 : orderAt + 1;
    const size_t beforeEnd = s.size() >= 2 ? s.size() - 1 : 1; // excludes the final CR LF

    std::string head = s;
    std::string condition;
    std::string order;
    if (a > 0 && b == 0) {
        // The offset 6 skips "where" and the one character after it; the 9 used for the order
        // skips "order by" and one more.
        condition = Piece(s, a + 6, beforeEnd);
        head = Piece(s, 1, a);
    } else if (a == 0 && b > 0) {
        order = Piece(s, b + 9, beforeEnd);
        head = Piece(s, 1, b);
    } else if (a > 0 && b > 0) {
        // For "select a from t where x=1 order by a", a is 17 and b is 27, so the condition is
        // characters 23 to 26, "x=1 ", trimmed before it is joined again.
        condition = Piece(s, a + 6, b);
        order = Piece(s, b + 9, beforeEnd);
        head = Piece(s, 1, a);
    }

    std::string text = head;
    if (!condition.empty()) text += " where " + Trimmed(condition);

    // Quotes the column name as an SQL identifier, doubling any quote inside it: a"b becomes
    // "a""b". Names with blanks or reserved words therefore work too.
    std::string quoted = "\"";
    for (char c : fieldName) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';

    std::string direction = " ASC /* ORDER ASC */";
    // The SQL comment in the text is the only memory of the last click. The ascending mark for
    // this same column turns the order to descending; after a descending click the mark is absent,
    // so the next click is ascending again, as is a click on another column. Changing the wording
    // here means changing it in both direction strings.
    if (s.find(" order by " + quoted + " ASC /* ORDER ASC */") != std::string::npos)
        direction = " DESC /* ORDER DESC */";
    // A caller's own order on exactly this column counts as ascending: the click turns it round,
    // rather than dropping the order altogether.
    if (order == quoted) direction = " DESC /* ORDER DESC */";
    text += " order by " + quoted + direction;
    return text;
}

void SortGridByColumn(DBGrid* grid, const GridColumn& column)
{
    WaitCursor wait;
    Query* query = grid ? grid->DataSet() : nullptr;
    if (!query) return;

    // Text and parameters are both taken before the query is touched, since they serve the rewrite
    // and also the way back if it fails.
    const std::string s = query->SQL().Text();
    const std::vector<Param> saved = SaveParams(*query);
    SetSingleEntry(*query, SortedText(s, column.FieldName));
    RestoreParams(*query, saved);
    try {
        query->Close();
        query->Open();
    } catch (const Exception&) {
        MessageDlg(QStringLiteral("Erro no filtro!"), mtError, mbOK);
        // The old text goes back before its parameters, and the query is reopened so the grid
        // shows the former list. If this reopening fails too, its exception leaves the function
        // and `Abort` is not reached.
        query->SQL().SetText(s);
        RestoreParams(*query, saved);
        query->Close();
        query->Open();
        Abort();
    }
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner) : Form(owner)
{
    SetName("F_PesquisaGlobal");
    SetCaption(QStringLiteral("Pesquisa"));
    SetClientSize(426, 336);
    setFont(WindowFont(11));
    SetPosition(Position::ScreenCenter);
    KeyPreview = false;

    const ToolBarStrip strip = BuildToolBarStrip(this, 75);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;

    const lookup::AcceptButtons accept = lookup::AddAcceptButtons(ToolBar1);
    B_OK = accept.ok;
    B_Cancela = accept.cancel;
    B_Tabela = new SpeedButton(ToolBar1, "B_Tabela", QStringLiteral("&Tabela"));
    StyleToolButton(B_Tabela, 75, 26);
    ToolBar1->AddControl(B_Tabela);
    B_Tabela->hide();

    Panel1 = new Panel(this, "Panel1");
    Panel1->resize(426, 62);
    Panel1->SetBevel(BevelCut::None);
    SetAlign(Panel1, Align::Top);
    Label1 = new Label(Panel1, "Label1", QStringLiteral("Modo de Pesquisa:"));
    Label1->setGeometry(8, 6, 100, 13);
    RadioButton1 = new RadioButton(Panel1, "RadioButton1", QStringLiteral("Conteúdo"));
    RadioButton1->setGeometry(112, 4, 80, 17);
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    // Set only here, not in `FormShow`: the shared dialog keeps the mode the user last chose,
    // while the typed word is cleared at each showing.
    RadioButton1->SetChecked(true);
    RadioButton2 = new RadioButton(Panel1, "RadioButton2", QStringLiteral("Iniciado por"));
    RadioButton2->setGeometry(196, 4, 90, 17);
    RadioButton2->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new RadioButton(Panel1, "RadioButton3", QStringLiteral("Finalizado por"));
    RadioButton3->setGeometry(290, 4, 100, 17);
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    Word_Search = new Edit(Panel1, "Word_Search");
    Word_Search->setGeometry(8, 30, 310, 21);
    B_Pesquisa = new SpeedButton(Panel1, "B_Pesquisa", QStringLiteral("&Pesquisar"),
                                 QStringLiteral("Pesquisa a palavra digitada"));
    B_Pesquisa->setGeometry(324, 28, 94, 25);
    B_Pesquisa->SetGlyph(Glyph(GlyphKind::Lookup));
    B_Pesquisa->SetLayout(SpeedButton::Layout::GlyphLeft);

    Query.SetDatabaseName("Data_Base");
    // The caller's text is listed, never run for its effects: a text that would write is refused.
    Query.ReadOnly = true;
    Query.Format = &ModuleFormat();
    DBGrid1 = new DBGrid(this, "DBGrid1");
    SetAlign(DBGrid1, Align::Client);
    // `DataSource1` is bound to `Query` by its initialiser in the class, so the grid shows that
    // member query.
    DBGrid1->SetDataSet(DataSource1.DataSet);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QFont titleFont = WindowFont(11, true);
    DBGrid1->horizontalHeader()->setFont(titleFont);
    // Every opening (a search, a re-ordering, the next caller's text) fits the columns to what they
    // show, so that names are readable without dragging the titles.
    Query.AddListener([this](zorva::Query&, QueryEvent event) {
        if (event == QueryEvent::Opened) FitColumns();
    });

    PopupMenu1 = new PopupMenu(DBGrid1, "PopupMenu1");
    Pesquisar1 = PopupMenu1->AddItem("Pesquisar1", QStringLiteral("&Pesquisar"), QKeySequence(Qt::Key_F3));
    PopupMenu1->AddSeparator("N1");
    // Enter has two meanings: in this menu it accepts the row, in the search panel's it runs the
    // search and moves the focus to the grid.
    OK1 = PopupMenu1->AddItem("OK1", QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->AddItem("Cancela1", QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    Events(DBGrid1).Popup = PopupMenu1;
    PopupMenu2 = new PopupMenu(Panel1, "PopupMenu2");
    Pesquisar2 =
        PopupMenu2->AddItem("Pesquisar2", QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Return));
    Events(Panel1).Popup = PopupMenu2;

    ArrangeAligned(this);

    OnShow = [this](QObject* s) { FormShow(s); };
    B_Pesquisa->OnClick = [this](QObject* s) { B_PesquisaClick(s); };
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    DBGrid1->OnDblClick = [this](QObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](QObject*, const GridColumn& c) { DBGrid1TitleClick(c); };
    Pesquisar1->OnClick = [this](QObject* s) { Pesquisar1Click(s); };
    OK1->OnClick = [this](QObject* s) { OK1Click(s); };
    Cancela1->OnClick = [this](QObject* s) { Cancela1Click(s); };
    Pesquisar2->OnClick = [this](QObject* s) { Pesquisar2Click(s); };
}

// Members are destroyed before the base class, and child widgets go with the base. Without the
// detachment the grid would outlive `Query` while still pointing at it.
TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    // The grid lets go of the query before the query goes.
    DBGrid1->SetDataSet(nullptr);
    if (F_PesquisaGlobal == this) F_PesquisaGlobal = nullptr;
}

// The values are copied while the query is open, because it is closed on every way out, exceptions
// included. A cancel leaves `Results` from the previous acceptance as it was. A Null in the chosen
// column looks the same to the caller as a cancel.
Value TF_PesquisaGlobal::Open()
{
    Value result;
    try {
        // A list that never opened (its text failed) has no row to accept.
        if (ShowModal() == mrOk && Query.Active()) {
            const int count = Query.FieldCount();
            // Checked before `Results` is replaced, so a wrong column number leaves the earlier
            // row intact. Columns count from 1 here and from 0 in `Fields`: `ResultField` 1 reads
            // `Fields(0)`.
            if (ResultField < 1 || ResultField > count)
                throw Exception("A coluna " + std::to_string(ResultField) + " não existe na pesquisa");
            result = Query.Fields(ResultField - 1).AsValue();
            Results.assign(static_cast<size_t>(count), Value());
            for (int i = 0; i < count; ++i)
                Results[static_cast<size_t>(i)] = Query.Fields(i).AsValue();
        }
    } catch (...) {
        Query.Close();
        throw;
    }
    Query.Close();
    return result;
}

// Reads the copied row, so it works after `Open` has closed the query. Before the first acceptance
// the row is empty and every index raises the exception.
Value TF_PesquisaGlobal::GetResults(std::int32_t index) const
{
    if (index < 1 || static_cast<size_t>(index) > Results.size())
        throw Exception("A coluna " + std::to_string(index) + " não existe na linha escolhida");
    return Results[static_cast<size_t>(index - 1)];
}

// Sizes to the contents first, then cuts wide columns to 300 pixels so one long text cannot push
// the others out of view. The user can still drag a title wider.
void TF_PesquisaGlobal::FitColumns()
{
    constexpr int kMaxWidth = 300;
    DBGrid1->resizeColumnsToContents();
    for (int i = 0; i < DBGrid1->FieldCount(); ++i)
        if (DBGrid1->columnWidth(i) > kMaxWidth) DBGrid1->setColumnWidth(i, kMaxWidth);
}

void TF_PesquisaGlobal::BindWordSearch()
{
    // Contents is the fallback when neither of the other two buttons is checked.
    const SearchMode mode = RadioButton2->Checked()   ? SearchMode::StartsWith
                            : RadioButton3->Checked() ? SearchMode::EndsWith
                                                      : SearchMode::Contents;
    const std::string pattern = SearchPattern(Word_Search->Text().toStdString(), mode);
    Query.ParamByName("WordSearch").SetAsString(pattern);
}

// Runs inside `ShowModal`, so an error in the caller's text appears here and not before the window
// is shown.
void TF_PesquisaGlobal::FormShow(QObject*)
{
    // Without a word search the text need not hold the `WordSearch` parameter, so the command that
    // would bind it is disabled and the search panel is hidden.
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->SetText(QString());
    Panel1->setVisible(WordSearch);
    // Arranged again because showing or hiding `Panel1` changes the space left for the grid.
    ArrangeAligned(this);
    if (WordSearch) {
        SetActiveControl(Word_Search);
        // The box was cleared above, so the first list uses the pattern of an empty word. The
        // binding must come before the query opens.
        BindWordSearch();
    } else {
        SetActiveControl(DBGrid1);
    }
    Query.Close();
    Query.Open();
    lookup::AvisaLinhasLimitadas(DBGrid1);
}

// The new pattern takes effect only when the query is closed and opened again; the SQL text, with
// any order set by a title click, stays the same.
void TF_PesquisaGlobal::B_PesquisaClick(QObject*)
{
    BindWordSearch();
    Query.Close();
    Query.Open();
    lookup::AvisaLinhasLimitadas(DBGrid1);
}

void TF_PesquisaGlobal::B_OKClick(QObject*)
{
    // Only sets the result that ends the modal loop; `Open` reads the row afterwards.
    SetModalResult(mrOk);
}

void TF_PesquisaGlobal::B_CancelaClick(QObject*)
{
    SetModalResult(mrCancel);
}

void TF_PesquisaGlobal::DBGrid1DblClick(QObject* Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal::DBGrid1TitleClick(const GridColumn& Column)
{
    SortGridByColumn(DBGrid1, Column);
}

void TF_PesquisaGlobal::Pesquisar1Click(QObject* Sender)
{
    B_PesquisaClick(Sender);
}

void TF_PesquisaGlobal::OK1Click(QObject* Sender)
{
    B_OKClick(Sender);
}

void TF_PesquisaGlobal::Cancela1Click(QObject* Sender)
{
    B_CancelaClick(Sender);
}

void TF_PesquisaGlobal::Pesquisar2Click(QObject* Sender)
{
    B_PesquisaClick(Sender);
    // Moves on only after the search has succeeded; if it raises an exception, the focus stays
    // where it was.
    SetActiveControl(DBGrid1);
}

} // namespace sup055
