/*
 * Runs a modal pick list over a caller's SELECT and returns one field of the row the user accepts.
 * OpenList wraps the text, opens the query and waits in ShowModal; meanwhile searches and title
 * clicks rewrite their own lines of the same SQL list and reopen it. The positions of the two
 * marker lines are therefore shared state on which both rewrites depend. Accepting goes through
 * B_OKClick, after which OpenList reads the current row and closes the query. The variant, fixed
 * at construction, decides the operator order, the search button and whether a single hit accepts
 * itself.
 */
#include "src/lookup/PesquisaOperadores.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Modal.h"
#include "src/data/ModuleFormat.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/Glyphs.h"
#include "src/lookup/LookupHelpers.h"

#include <QApplication>
#include <QHeaderView>

namespace sup055 {

using namespace zorva;

using lookup::Trimmed;
using lookup::WaitCursor;

namespace {

int LastContaining(const Strings& sql, const char* marker)
{
    int found = 0;
    for (int i = 0; i < sql.Count(); ++i)
        if (sql[i].find(marker) != std::string::npos) found = i;
    return found;
}

} // namespace

// The extra quote goes in ahead of the character itself: O'Brien becomes 'O''Brien', so the last
// quote is the one that ends the literal.
std::string SqlLiteral(const std::string& value)
{
    std::string literal = "'";
    for (char c : value) {
        if (c == '\'') literal += '\'';
        literal += c;
    }
    return literal + "'";
}

// A quoted identifier keeps its case and spaces, so the name must be spelled as the query reports
// it: Nome gives "Nome", and A"B gives "A""B".
std::string QuotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Only the value becomes a literal. An operator other than the three named ones goes into the SQL
// unchanged, so it has to come from Operadores.
std::string Predicado(const std::string& operador, const std::string& valor)
{
    // Trimmed before the % signs are joined on, or outer spaces would become part of the pattern:
    // " ana " with "Contendo" gives LIKE '%ana%'.
    const std::string v = Trimmed(valor);
    // The % signs are added before SqlLiteral so that they land inside the quotes.
    if (operador == "Contendo") return "LIKE " + SqlLiteral("%" + v + "%") + " ";
    if (operador == "Iniciado") return "LIKE " + SqlLiteral(v + "%") + " ";
    if (operador == "Finalizado") return "LIKE " + SqlLiteral("%" + v) + " ";
    return operador + " " + SqlLiteral(v) + " ";
}

// Column and value are folded the same way, otherwise a word typed in lower case could not match
// an Upper() result. For column NOME, value o'neil, Maiusculas and "Iniciado" the line is WHERE
// Upper("NOME") LIKE 'O''NEIL%'.
std::string SearchLine(const std::string& column, const std::string& value, LetterCase mode,
                       const std::string& operador)
{
    std::string v = value;
    std::string expression;
    switch (mode) {
    case LetterCase::Maiusculas:
        for (char& c : v)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        expression = "Upper(" + QuotedName(column) + ")";
        break;
    case LetterCase::Minusculas:
        for (char& c : v)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        expression = "Lower(" + QuotedName(column) + ")";
        break;
    case LetterCase::Identico:
        expression = QuotedName(column);
        break;
    }
    return "WHERE " + expression + " " + Predicado(operador, v);
}

void PutSearchLine(Strings& sql, const std::string& searchLine)
{
    const int w = LastContaining(sql, kMarcaWhere);
    const int o = LastContaining(sql, kMarcaOrderBy);
    // Each deletion moves the following lines up, so the index stays at w.
    for (int i = 0; i < o - w; ++i)
        sql.Delete(w);
    // The loop removed the WHERE marker too; it goes back first so that the next search can find
    // it.
    sql.Insert(w, kMarcaWhere);
    sql.Insert(w + 1, searchLine);
}

// Cuts the list back to the lines above the ORDER BY marker, which keeps the search line, and then
// writes marker and order again. Repeated title clicks therefore replace the order and do not pile
// up.
void PutOrderLine(Strings& sql, const std::string& orderLine)
{
    const int o = LastContaining(sql, kMarcaOrderBy);
    while (sql.Count() > o)
        sql.Delete(sql.Count() - 1);
    sql.Add(kMarcaOrderBy);
    sql.Add(orderLine);
}

// Builds the controls of either variant and binds the handlers last, once the objects they touch
// exist. The variant must already be set when the body starts, because Operadores reads it to fill
// ComboBox2.
TF_PesquisaOperadores::TF_PesquisaOperadores(Variant variant, QWidget* owner) : Form(owner), variant_(variant)
{
    const bool later = variant_ == Variant::Global5;
    SetName(later ? "F_PesquisaGlobal5" : "F_PesquisaGlobal2");
    SetCaption(QStringLiteral("Pesquisa "));
    if (later)
        SetClientSize(540, 438);
    else
        SetClientSize(705, 440);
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
    // Stays null in Global2, as B_Pesquisa does in Global5; code that uses either button tests the
    // pointer first.
    B_Localiza = nullptr;
    if (later) {
        B_Localiza = new SpeedButton(ToolBar1, "B_Localiza", QStringLiteral("&Localizar"),
                                     QStringLiteral("Localiza um registro"));
        StyleToolButton(B_Localiza, 90, 26);
        B_Localiza->SetGlyph(Glyph(GlyphKind::Lookup));
        B_Localiza->SetLayout(SpeedButton::Layout::GlyphLeft);
        // The search box starts empty, so the button starts disabled; Word_SearchChange switches
        // it from then on.
        B_Localiza->setEnabled(false);
        ToolBar1->AddControl(B_Localiza);
    }
    B_Tabela = new SpeedButton(ToolBar1, "B_Tabela", QStringLiteral("&Tabela"));
    StyleToolButton(B_Tabela, 75, 26);
    ToolBar1->AddControl(B_Tabela);
    B_Tabela->hide();

    Panel1 = new Panel(this, "Panel1");
    Panel1->resize(width(), 62);
    Panel1->SetBevel(BevelCut::None);
    SetAlign(Panel1, Align::Top);
    ComboBox1 = new ComboBox(Panel1, "ComboBox1");
    ComboBox1->setGeometry(8, 6, 160, 21);
    ComboBox2 = new ComboBox(Panel1, "ComboBox2");
    ComboBox2->setGeometry(174, 6, 100, 21);
    for (const std::string& op : Operadores())
        ComboBox2->addItem(QString::fromStdString(op));
    Word_Search = new Edit(Panel1, "Word_Search");
    // The width follows the window: 280 + 250 ends at 530 of 540 in Global5, while 280 + 300 ends
    // at 580 in Global2, just before B_Pesquisa at 590.
    Word_Search->setGeometry(280, 6, later ? 250 : 300, 21);
    RadioMaiuscula = new RadioButton(Panel1, "RadioMaiuscula", QStringLiteral("&Maiúsculas"));
    RadioMaiuscula->setGeometry(8, 36, 90, 17);
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = new RadioButton(Panel1, "RadioMinuscula", QStringLiteral("Mi&núsculas"));
    RadioMinuscula->setGeometry(104, 36, 90, 17);
    RadioIdentico = new RadioButton(Panel1, "RadioIdentico", QStringLiteral("&Idêntico"));
    RadioIdentico->setGeometry(200, 36, 90, 17);
    B_Pesquisa = nullptr;
    if (!later) {
        B_Pesquisa = new SpeedButton(Panel1, "B_Pesquisa", QStringLiteral("&Pesquisar"),
                                     QStringLiteral("Pesquisa o valor digitado"));
        B_Pesquisa->setGeometry(590, 4, 100, 25);
        B_Pesquisa->SetGlyph(Glyph(GlyphKind::Lookup));
        B_Pesquisa->SetLayout(SpeedButton::Layout::GlyphLeft);
    }

    Query.SetDatabaseName("Data_Base");
    // The caller's text is listed, never run for its effects: a text that would write is refused.
    Query.ReadOnly = true;
    Query.Format = &ModuleFormat();
    DBGrid1 = new DBGrid(this, "DBGrid1");
    SetAlign(DBGrid1, Align::Client);
    DBGrid1->SetDataSet(DataSource1.DataSet);
    DBGrid1->horizontalHeader()->setFont(WindowFont(11, true));

    PopupMenu1 = new PopupMenu(this, "PopupMenu1");
    Pesquisar1 =
        PopupMenu1->AddItem("Pesquisar1", later ? QStringLiteral("&Localizar") : QStringLiteral("&Pesquisar"),
                            QKeySequence(Qt::Key_F3));
    PopupMenu1->AddSeparator("N1");
    OK1 = PopupMenu1->AddItem("OK1", QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->AddItem("Cancela1", QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    SetPopupMenu(PopupMenu1);
    Events(DBGrid1).Popup = PopupMenu1;
    // Enter in the search panel: the earlier dialog searches from anywhere in it, the later one only
    // from the search box (elsewhere Enter accepts, through the window's menu).
    QWidget* searchKeys = later ? static_cast<QWidget*>(Word_Search) : static_cast<QWidget*>(Panel1);
    PopupMenu2 = new PopupMenu(searchKeys, "PopupMenu2");
    Localizar1 =
        PopupMenu2->AddItem("Localizar1", later ? QStringLiteral("Localizar") : QStringLiteral("&Localizar"),
                            QKeySequence(Qt::Key_Return));
    Events(searchKeys).Popup = PopupMenu2;

    ArrangeAligned(this);

    OnShow = [this](QObject* s) { FormShow(s); };
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    if (B_Pesquisa) B_Pesquisa->OnClick = [this](QObject*) { Pesquisar(); };
    if (B_Localiza) B_Localiza->OnClick = [this](QObject*) { Pesquisar(); };
    DBGrid1->OnDblClick = [this](QObject* s) { B_OKClick(s); };
    DBGrid1->OnTitleClick = [this](QObject*, const GridColumn& c) { DBGrid1TitleClick(c); };
    Pesquisar1->OnClick = [this](QObject*) { Pesquisar(); };
    OK1->OnClick = [this](QObject* s) { B_OKClick(s); };
    Cancela1->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    Localizar1->OnClick = [this](QObject* s) { Localizar1Click(s); };
    // Only Global5 has a button that follows the text and a ROWID column to hide. AfterOpen
    // belongs to the query, so the hiding is repeated on the reopenings by a search or a title
    // click.
    if (later) {
        QObject::connect(Word_Search, &QLineEdit::textChanged, this,
                         Guarded([this](const QString&) { Word_SearchChange(Word_Search); }));
        Query.AfterOpen = [this](zorva::Query& q) { QueryAfterOpen(q); };
    }
}

TF_PesquisaOperadores::~TF_PesquisaOperadores()
{
    // Query is a member and is destroyed before the base class deletes the child widgets.
    // Detaching the grid here keeps it from holding a dataset that no longer exists.
    DBGrid1->SetDataSet(nullptr);
}

// The order is part of the contract with callers, who pass a position: DefaultOperator 1 means
// "Contendo" in Global2 but "Iniciado" in Global5.
const std::vector<std::string>& TF_PesquisaOperadores::Operadores() const
{
    static const std::vector<std::string> earlier{"Contendo", "Iniciado", "Finalizado", "=", "<",
                                                  "<=",       ">",        ">=",         "<>"};
    static const std::vector<std::string> later{"Iniciado", "Finalizado", "Contendo", "=", "<",
                                                "<=",       ">",          ">=",       "<>"};
    return variant_ == Variant::Global5 ? later : earlier;
}

// Returns the chosen field, or a default Value when the user cancels or accepts an empty list.
// ResultField and DefaultField count the query's columns from 1, ROWID included. OrderField has an
// effect only in Global5.
Value TF_PesquisaOperadores::OpenList(const std::string& SQL, std::int32_t ResultField,
                                      std::int32_t DefaultField, std::int32_t DefaultOperator, pgStyle Style,
                                      const std::string& OrderField)
{
    const bool later = variant_ == Variant::Global5;
    Query.Close();
    Strings& sql = Query.SQL();
    sql.Clear();
    sql.Add("SELECT * FROM (");
    sql.Add(SQL);
    sql.Add(")");
    sql.Add(kMarcaWhere);
    sql.Add(kMarcaOrderBy);
    if (later && !OrderField.empty()) sql.Add("ORDER BY " + QuotedName(Trimmed(OrderField)));

    Value result;
    try {
        Query.Open();
        FitColumns();
        lookup::AvisaLinhasLimitadas(DBGrid1);
        if (Style == pgWordSearch) {
            if (B_Pesquisa) B_Pesquisa->show();
            if (B_Localiza) B_Localiza->show();
            Panel1->show();
            Pesquisar1->setEnabled(true);
            ComboBox1->clear();
            // Remembers where ROWID stands; the item is removed only after the default has been
            // set, because DefaultField counts the full column list.
            int rowid = -1;
            for (int i = 0; i < Query.FieldCount(); ++i) {
                const std::string name = Query.Fields(i).FieldName();
                ComboBox1->addItem(QString::fromStdString(name));
                if (UpperAscii(name) == "ROWID") rowid = i;
            }
            // A position outside the list selects nothing instead of failing.
            ComboBox1->setCurrentIndex(
                DefaultField >= 1 && DefaultField <= ComboBox1->count() ? DefaultField - 1 : -1);
            ComboBox2->setCurrentIndex(
                DefaultOperator >= 1 && DefaultOperator <= ComboBox2->count() ? DefaultOperator - 1 : -1);
            if (later) {
                if (rowid >= 0) {
                    // With columns ROWID, CODIGO, NOME and DefaultField 3, index 2 is NOME, and it
                    // stays selected as index 1 after the removal. If ROWID itself was the
                    // default, the selection is cleared so that no neighbouring column takes its
                    // place.
                    const bool wasSelected = ComboBox1->currentIndex() == rowid;
                    ComboBox1->removeItem(rowid);
                    if (wasSelected) ComboBox1->setCurrentIndex(-1);
                }
                Tag = 1;
            }
        } else {
            if (B_Pesquisa) B_Pesquisa->hide();
            if (B_Localiza) B_Localiza->hide();
            Panel1->hide();
            // F3 has to be off without the panel, since Pesquisar would read combo boxes that were
            // not filled for this list.
            Pesquisar1->setEnabled(false);
            Tag = 0;
        }
        // Showing or hiding Panel1 changes the room left for the grid, so the layout is done again
        // before the window appears.
        ArrangeAligned(this);

        if (ShowModal() == mrOk && Query.Active() && !Query.IsEmpty()) {
            // Checked only after an accepted choice, so a wrong position raises nothing when the
            // user cancels.
            if (ResultField < 1 || ResultField > Query.FieldCount())
                throw Exception("A coluna " + std::to_string(ResultField) + " não existe na pesquisa");
            // Read before the Close below, while the query still stands on the accepted row.
            result = Query.Fields(ResultField - 1).AsValue();
        }
    } catch (...) {
        // A failure in opening, in the dialog or in the column check must not leave the query open
        // for the next call.
        Query.Close();
        throw;
    }
    Query.Close();
    return result;
}

// Writes the search line from the panel's current state and reopens the query. In Global5 it may
// also close the dialog, when exactly one row is found.
void TF_PesquisaOperadores::Pesquisar()
{
    WaitCursor wait;
    const LetterCase mode = RadioMinuscula->Checked()  ? LetterCase::Minusculas
                            : RadioIdentico->Checked() ? LetterCase::Identico
                                                       : LetterCase::Maiusculas;
    PutSearchLine(Query.SQL(),
                  SearchLine(ComboBox1->currentText().toStdString(), Word_Search->Text().toStdString(), mode,
                             ComboBox2->currentText().toStdString()));
    Query.Open();
    FitColumns();
    lookup::AvisaLinhasLimitadas(DBGrid1);
    if (variant_ != Variant::Global5 || Query.IsEmpty()) return;
    // One row found: it is the choice. Several: the first becomes current, and nothing more happens.
    Query.First();
    // Next past a single row reaches Eof; if Eof is not reached, there is a second row.
    Query.Next();
    if (!Query.Eof()) {
        Query.First();
        // Abort has to leave the method here, since running on would reach B_OKClick and accept
        // the first row. It also ends Localizar1Click before that moves the focus to the grid.
        Abort();
    }
    // The probe moved past the row, so the cursor goes back before OpenList reads the field.
    Query.First();
    B_OKClick(this);
}

void TF_PesquisaOperadores::FormShow(QObject*)
{
    if (variant_ == Variant::Global5) {
        if (Tag == 1) {
            SetActiveControl(Word_Search);
            Word_Search->selectAll();
        } else {
            SetActiveControl(DBGrid1);
        }
        return;
    }
    if (Panel1->isVisible() && Word_Search->isEnabled()) SetActiveControl(Word_Search);
}

void TF_PesquisaOperadores::B_OKClick(QObject*)
{
    SetModalResult(mrOk);
}

void TF_PesquisaOperadores::B_CancelaClick(QObject*)
{
    SetModalResult(mrCancel);
}

// Sorts ascending by the clicked column, replacing the order given by OrderField or by an earlier
// click; a search in force stays.
void TF_PesquisaOperadores::DBGrid1TitleClick(const GridColumn& Column)
{
    WaitCursor wait;
    PutOrderLine(Query.SQL(), "ORDER BY " + QuotedName(Column.FieldName));
    Query.Open();
    FitColumns();
}

// Has to run after each opening, since the widths come from the rows then loaded. A column
// measured at 450 is cut to 300, one at 120 stays.
void TF_PesquisaOperadores::FitColumns()
{
    // Every list shows its columns as wide as what they hold (within reason), not elided.
    constexpr int kMaxWidth = 300;
    DBGrid1->resizeColumnsToContents();
    for (int i = 0; i < DBGrid1->FieldCount(); ++i)
        if (DBGrid1->columnWidth(i) > kMaxWidth) DBGrid1->setColumnWidth(i, kMaxWidth);
}

void TF_PesquisaOperadores::Localizar1Click(QObject*)
{
    Pesquisar();
    SetActiveControl(DBGrid1);
}

void TF_PesquisaOperadores::Word_SearchChange(QObject*)
{
    if (B_Localiza) B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

// Hides the column in the grid only. The field remains in the query, so positions passed as
// ResultField do not shift.
void TF_PesquisaOperadores::QueryAfterOpen(zorva::Query& DataSet)
{
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        if (UpperAscii(DataSet.Fields(i).FieldName()) == "ROWID")
            DBGrid1->SetFieldVisible(DataSet.Fields(i).FieldName(), false);
}

} // namespace sup055
