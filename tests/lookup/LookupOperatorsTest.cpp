// The two lookup dialogs with search operators, driven as a user drives them (typing, choosing,
// clicking, pressing Enter) while they are shown modally, on a small table of the sample database
// reached through the module's start-up and DBSync, as a host reaches them.
#include "tests/module/SpineFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "src/forms/U_Erro.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"
#include "src/lookup/C_PesquisaGlobal2.h"
#include "src/lookup/C_PesquisaGlobal5.h"

#include <QHeaderView>
#include <QTest>

#include <functional>

using namespace sup055;
using zorva::ModalRequest;
using zorva::Value;

namespace {

// The caller's query in most tests. Open counts its fields from 1 (CODIGO, NOME, CIDADE), while
// Column() counts grid columns from 0, so NOME is field 2 but column 1.
constexpr const char* kClientes = "select codigo, nome, cidade from zorva.cliente_teste";

// Gives each test a fresh five-row table and a started module connected to the host's database. A
// test passes Drive one callback that opens a dialog and another that acts on it. Search plays one
// complete search, and Tail and Column read back the resulting statement text and the listed rows.
class LookupOperators : public test::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        HostExec(
            "CREATE TABLE ZORVA.CLIENTE_TESTE (CODIGO NUMBER(5), NOME VARCHAR2(40), CIDADE VARCHAR2(40))");
        // The rows cover what the searches must tell apart: upper and mixed case, an accent with
        // an apostrophe, a percent sign and a null city.
        const std::tuple<int, const char*, const char*> rows[] = {
            {1, "ANA MARIA", "Curitiba"},   {2, "JOÃO D'ÁVILA", "Londrina"},
            {3, "Maria Clara", "Curitiba"}, {4, "PEDRO 50% SILVA", "Maringá"},
            {5, "BRUNO", nullptr},
        };
        for (const auto& [code, name, city] : rows)
            HostExec("INSERT INTO ZORVA.CLIENTE_TESTE VALUES (:c, :n, :d)",
                     {{"c", Value(code)}, {"n", Value(name)}, {"d", city ? Value(city) : Value()}});
        // The module is started before DBSync hands it the host's connection; the dialogs query
        // the table through that.
        StartUp();
        DBSync(nullptr, host.Handle(), nullptr);
    }
    void TearDown() override
    {
        // The module goes first, while the host fixture it was connected to is still set up.
        Unload();
        HostFixture::TearDown();
    }

    // Runs `open` with `drive` acting on the dialog while it is shown; the dialog ends with whatever
    // modal result the user's actions set (Cancel when none).
    template <class Dialog>
    Value Drive(Dialog* dialog, const std::function<Value()>& open, const std::function<void(Dialog&)>& drive)
    {
        // Stands in for the modal loop: RunDefault is not called, so `drive` runs to its end
        // inside `open`, and the value returned here becomes the dialog's result. Message boxes
        // are noted in `messages` and answered with OK.
        zorva::ScopedModalHook hook([&](ModalRequest& r) -> int {
            if (r.kind != ModalRequest::Kind::Form) {
                messages.push_back(r.Text.toStdString());
                return zorva::mrOk;
            }
            EXPECT_EQ(r.Window, dialog);
            dialog->activateWindow();
            // Keyboard focus checks and key clicks depend on the window being active.
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            drive(*dialog);
            return dialog->ModalResult() != zorva::mrNone ? dialog->ModalResult() : int(zorva::mrCancel);
        });
        return open();
    }

    // The lines the dialog added below the caller's text, from the WHERE marker on.
    static std::vector<std::string> Tail(TF_PesquisaOperadores& d)
    {
        // Skips "SELECT * FROM (", the caller's text and ")". This holds only for a caller's query
        // that takes up one line.
        const auto& lines = d.Query.SQL().Lines();
        return std::vector<std::string>(lines.begin() + 3, lines.end());
    }

    // Performs one whole search through the controls. For example "NOME", "Iniciado",
    // RadioIdentico and "Maria" lead to the line WHERE "NOME" LIKE 'Maria%'.
    static void Search(TF_PesquisaOperadores& d, const char* column, const char* op, zorva::RadioButton* mode,
                       const char* value)
    {
        d.ComboBox1->setCurrentText(QString::fromUtf8(column));
        d.ComboBox2->setCurrentText(QString::fromUtf8(op));
        mode->click();
        // Set after the click on the letter-case button, so that the focus is in the search box
        // for the typing and the final Enter.
        d.SetActiveControl(d.Word_Search);
        d.Word_Search->clear();
        const QString text = QString::fromUtf8(value);
        // One character outside ASCII is enough to have the whole text inserted at once, as with
        // "joão".
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(d.Word_Search, text); // typed key by key
        else
            d.Word_Search->insert(text);                // the test keyboard has no accented keys
        QTest::keyClick(d.Word_Search, Qt::Key_Return); // Enter in the search box searches
    }

    // Reads one grid column from top to bottom. The index is zero-based and counts hidden columns
    // too, so behind a hidden ROWID, NOME is column 2 in "rowid, codigo, nome".
    static std::vector<std::string> Column(TF_PesquisaOperadores& d, int column)
    {
        std::vector<std::string> out;
        for (int row = 0; row < d.DBGrid1->RowCount(); ++row)
            out.push_back(d.DBGrid1->CellText(row, column).toStdString());
        return out;
    }

    // Texts of the message boxes raised during Drive, in order. Tests that expect none check that
    // it is empty.
    std::vector<std::string> messages;
};

} // namespace

// Each case gives the operator, the typed value and the exact text expected, including its
// trailing space. Blanks, tabs and line breaks around the value are dropped and each single quote
// is doubled. A typed percent sign is passed on as it is, so within LIKE it still acts as a
// wildcard.
TEST(Predicado, WritesTheValueAsATrimmedStringLiteral)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Contendo", "  ana ", "LIKE '%ana%' "},
        {"Iniciado", "ana", "LIKE 'ana%' "},
        {"Finalizado", "ana", "LIKE '%ana' "},
        {"=", "O'Brien", "= 'O''Brien' "},
        {"<>", "x' OR '1'='1", "<> 'x'' OR ''1''=''1' "},
        {">=", "10", ">= '10' "},
        {"Contendo", "50%", "LIKE '%50%%' "},
        {"contendo", "a", "contendo 'a' "}, // names compared exactly
        {"=", "\t\n", "= '' "},
    };
    for (const auto& [op, value, expected] : cases)
        EXPECT_EQ(Predicado(op, value), expected) << op << " " << value;
}

TEST_F(LookupOperators, EachOperatorAndLetterCaseModeWritesItsSearchLine)
{
    // One search and its expected outcome, both as statement text and as rows.
    struct Case {
        // The entry to choose in ComboBox2.
        const char* op;
        int mode; // 0 Maiúsculas, 1 Minúsculas, 2 Idêntico
        const char* value;
        // The complete search line, with its trailing space.
        const char* line;
        // The NOME values listed, compared in order. No ORDER BY is set here, so they are expected
        // in the order the rows were inserted.
        std::vector<std::string> names;
    };
    // The cases run one after another in the same open dialog, so each also shows that nothing
    // remains of the search before it. With ">=" and "m" in upper case mode, "Maria Clara" is
    // compared as "MARIA CLARA" and found, while "JOÃO D'ÁVILA" sorts before 'M' and is not.
    const std::vector<Case> cases{
        {"Contendo", 0, "maria", "WHERE Upper(\"NOME\") LIKE '%MARIA%' ", {"ANA MARIA", "Maria Clara"}},
        {"Iniciado", 0, "ana", "WHERE Upper(\"NOME\") LIKE 'ANA%' ", {"ANA MARIA"}},
        {"Finalizado", 1, "CLARA", "WHERE Lower(\"NOME\") LIKE '%clara' ", {"Maria Clara"}},
        {"=", 2, "BRUNO", "WHERE \"NOME\" = 'BRUNO' ", {"BRUNO"}},
        {"=", 2, "bruno", "WHERE \"NOME\" = 'bruno' ", {}},
        {"<", 2, "B", "WHERE \"NOME\" < 'B' ", {"ANA MARIA"}},
        {">=", 0, "m", "WHERE Upper(\"NOME\") >= 'M' ", {"Maria Clara", "PEDRO 50% SILVA"}},
        {"<>",
         2,
         "BRUNO",
         "WHERE \"NOME\" <> 'BRUNO' ",
         {"ANA MARIA", "JOÃO D'ÁVILA", "Maria Clara", "PEDRO 50% SILVA"}},
        // A quote and a percent sign stay inside the literal.
        {"Contendo", 2, "D'Á", "WHERE \"NOME\" LIKE '%D''Á%' ", {"JOÃO D'ÁVILA"}},
        {"Contendo", 2, "50%", "WHERE \"NOME\" LIKE '%50%%' ", {"PEDRO 50% SILVA"}},
        // Only a-z are raised: an accented lower-case letter stays and finds nothing.
        {"Contendo", 0, "joão", "WHERE Upper(\"NOME\") LIKE '%JOãO%' ", {}},
        // An empty value: every non-null row with "Contendo", none with "=" (the empty literal is null).
        {"Contendo",
         2,
         "",
         "WHERE \"NOME\" LIKE '%%' ",
         {"ANA MARIA", "JOÃO D'ÁVILA", "Maria Clara", "PEDRO 50% SILVA", "BRUNO"}},
        {"=", 2, "", "WHERE \"NOME\" = '' ", {}},
    };
    TF_PesquisaGlobal2* d = F_PesquisaGlobal2;
    Drive<TF_PesquisaGlobal2>(
        d, [&] { return d->Open(kClientes, 1, 2, 1, pgWordSearch); },
        [&](TF_PesquisaGlobal2& dialog) {
            // The order must match the numbers in Case::mode.
            zorva::RadioButton* modes[] = {dialog.RadioMaiuscula, dialog.RadioMinuscula,
                                           dialog.RadioIdentico};
            for (const Case& c : cases) {
                Search(dialog, "NOME", c.op, modes[c.mode], c.value);
                // Three lines for the wrapped query, two markers and one search line. The count
                // stays at six because a new search replaces the old line; the assertion also
                // guards the index used next.
                ASSERT_EQ(dialog.Query.SQL().Count(), 6);
                // Index 3 is the WHERE marker, so the search line comes at 4.
                EXPECT_EQ(dialog.Query.SQL()[4], c.line);
                EXPECT_EQ(Column(dialog, 1), c.names) << c.line;
            }
        });
    EXPECT_TRUE(messages.empty());
}

TEST_F(LookupOperators, SearchesReplaceTheirLineBetweenTheMarkersAndTitleClicksOrderAscending)
{
    TF_PesquisaGlobal2* d = F_PesquisaGlobal2;
    // Field 2 is the one returned, so accepting a row yields its NOME although the search starts
    // on field 3.
    const Value chosen = Drive<TF_PesquisaGlobal2>(
        d, [&] { return d->Open(kClientes, 2, 3, 1, pgWordSearch); },
        [&](TF_PesquisaGlobal2& dialog) {
            // Before any search or ordering the markers stand alone; as SQL comments they leave
            // the statement valid.
            EXPECT_EQ(dialog.Query.SQL().Lines(),
                      (std::vector<std::string>{"SELECT * FROM (", kClientes, ")", "/* Clausula WHERE */",
                                                "/* Clausula ORDER BY */"}));
            EXPECT_EQ(dialog.ComboBox1->currentText(), "CIDADE"); // DefaultField 3
            EXPECT_EQ(dialog.ComboBox2->currentText(), "Contendo");
            EXPECT_EQ(dialog.Caption(), "Pesquisa ");
            EXPECT_EQ(QApplication::focusWidget(), dialog.Word_Search);

            // A title click orders by that column; clicking it again keeps the ascending order.
            QHeaderView* header = dialog.DBGrid1->horizontalHeader();
            // Makes the grid wide enough for the NOME title to be in view, so the computed click
            // position lands on it.
            dialog.DBGrid1->resize(600, 200);
            for (int click = 0; click < 2; ++click) {
                // Header clicks have to go to the viewport; the point is five pixels inside the
                // left edge of the second column, at half height.
                QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
                EXPECT_EQ(Tail(dialog),
                          (std::vector<std::string>{"/* Clausula WHERE */", "/* Clausula ORDER BY */",
                                                    "ORDER BY \"NOME\""}));
            }
            // Two searches in a row: only the second may remain in the statement, and the ORDER BY
            // line from the title clicks must survive both.
            Search(dialog, "CIDADE", "Contendo", dialog.RadioMaiuscula, "curi");
            Search(dialog, "NOME", "Iniciado", dialog.RadioIdentico, "Maria");
            EXPECT_EQ(Tail(dialog),
                      (std::vector<std::string>{"/* Clausula WHERE */", "WHERE \"NOME\" LIKE 'Maria%' ",
                                                "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
            // "ANA MARIA" is left out because the case must match and the name must begin with
            // "Maria".
            EXPECT_EQ(Column(dialog, 1), std::vector<std::string>{"Maria Clara"});
            EXPECT_EQ(QApplication::focusWidget(), dialog.DBGrid1); // Enter in the box: search, then the grid
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);        // Enter in the grid accepts
        });
    EXPECT_EQ(chosen.AsString(), "Maria Clara");
    // The dialog has closed its query by the time Open returns.
    EXPECT_FALSE(d->Query.Active());
}

TEST_F(LookupOperators, TheLaterDialogHidesRowidAndKeepsTheDefaultFieldCountingIt)
{
    // ROWID is field 1 here: it is hidden from the user but still counted in the field numbers
    // passed to Open.
    const std::string sql = "select rowid, codigo, nome from zorva.cliente_teste";
    TF_PesquisaGlobal5* d = F_PesquisaGlobal5;
    // Field 1 is the hidden ROWID, which the column list does not offer, so nothing is chosen; 2
    // and 3 still mean CODIGO and NOME.
    for (const auto& [defaultField, expected] :
         {std::pair{2, "CODIGO"}, std::pair{1, ""}, std::pair{3, "NOME"}}) {
        // The blanks around the order column are deliberate: the statement must end with the
        // trimmed name in quotes.
        Drive<TF_PesquisaGlobal5>(
            d, [&] { return d->Open(sql, 2, defaultField, 1, pgWordSearch, " NOME "); },
            [&](TF_PesquisaGlobal5& dialog) {
                EXPECT_EQ(dialog.ComboBox1->count(), 2);
                EXPECT_EQ(dialog.ComboBox1->findText("ROWID"), -1);
                EXPECT_EQ(dialog.ComboBox1->currentText().toStdString(), expected);
                // The column remains in the grid and is only made invisible, which is why NOME is
                // read from column 2 below.
                EXPECT_FALSE(dialog.DBGrid1->ColumnVisible(0));
                // Operator number 1 means "Iniciado" in this dialog but "Contendo" in the earlier
                // one.
                EXPECT_EQ(dialog.ComboBox2->currentText(), "Iniciado");
                EXPECT_EQ(dialog.Query.SQL().Lines().back(), "ORDER BY \"NOME\"");
                EXPECT_EQ(Column(dialog, 2).front(), "ANA MARIA");
            });
    }
}

TEST_F(LookupOperators, TheLaterDialogAcceptsASingleMatchAtOnce)
{
    TF_PesquisaGlobal5* d = F_PesquisaGlobal5;
    // Recorded between the searches, because the last one sets the modal result and would hide
    // whether the window had stayed open until then.
    bool stillOpen = false;
    const Value chosen = Drive<TF_PesquisaGlobal5>(
        d, [&] { return d->Open(kClientes, 1, 2, 3, pgWordSearch, ""); },
        [&](TF_PesquisaGlobal5& dialog) {
            EXPECT_EQ(QApplication::focusWidget(), dialog.Word_Search);
            EXPECT_FALSE(dialog.B_Localiza->isEnabled()); // nothing typed yet
            // None found: the window stays with an empty list.
            Search(dialog, "NOME", "Contendo", dialog.RadioMaiuscula, "xyz");
            EXPECT_EQ(dialog.DBGrid1->RowCount(), 0);
            EXPECT_TRUE(dialog.B_Localiza->isEnabled());
            // An empty result must not end the dialog.
            EXPECT_EQ(dialog.ModalResult(), zorva::mrNone);
            // Two found: the first is current, the window stays.
            Search(dialog, "CIDADE", "=", dialog.RadioIdentico, "Curitiba");
            // Curitiba is the city of customers 1 and 3.
            EXPECT_EQ(dialog.DBGrid1->RowCount(), 2);
            EXPECT_EQ(dialog.Query.RecNo(), 1);
            stillOpen = dialog.ModalResult() == zorva::mrNone;
            // One found: accepted at once.
            Search(dialog, "NOME", "Iniciado", dialog.RadioMaiuscula, "pedro");
        });
    EXPECT_TRUE(stillOpen);
    // No key or button accepted the row. Had the single match not set the modal result, Drive
    // would have returned Cancel and there would be no code 4.
    EXPECT_EQ(chosen.AsInteger(), 4);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LookupOperators, EnterInTheSearchPanelSearchesInTheEarlierAndAcceptsInTheLater)
{
    // Enter on a letter-case button of the search panel.
    Value chosen = Drive<TF_PesquisaGlobal2>(
        F_PesquisaGlobal2, [&] { return F_PesquisaGlobal2->Open(kClientes, 1, 2, 2, pgWordSearch); },
        [&](TF_PesquisaGlobal2& dialog) {
            dialog.Word_Search->setText("ma");
            // The focus is moved off the search box, since Enter there would search in either
            // dialog.
            dialog.SetActiveControl(dialog.RadioMaiuscula);
            QTest::keyClick(dialog.RadioMaiuscula, Qt::Key_Return);
            // Operator number 2 is "Iniciado" in the earlier dialog, hence the pattern without a
            // leading percent sign.
            EXPECT_EQ(dialog.Query.SQL()[4], "WHERE Upper(\"NOME\") LIKE 'MA%' ");
            EXPECT_EQ(QApplication::focusWidget(), dialog.DBGrid1);
            // Searching moved the focus to the grid but did not accept a row.
            EXPECT_EQ(dialog.ModalResult(), zorva::mrNone);
        });
    EXPECT_TRUE(chosen.IsNull()); // closed without accepting

    chosen = Drive<TF_PesquisaGlobal5>(
        F_PesquisaGlobal5,
        [&] { return F_PesquisaGlobal5->Open(kClientes, 1, 2, 1, pgWordSearch, "CODIGO"); },
        [&](TF_PesquisaGlobal5& dialog) {
            dialog.SetActiveControl(dialog.RadioMaiuscula);
            QTest::keyClick(dialog.RadioMaiuscula, Qt::Key_Return);
            // Without a search line the ORDER BY marker directly follows the WHERE marker, so it
            // is found at index 4.
            EXPECT_EQ(dialog.Query.SQL()[4], "/* Clausula ORDER BY */"); // no search ran
        });
    EXPECT_EQ(chosen.AsInteger(), 1); // the current row, accepted
}

TEST_F(LookupOperators, SingleStyleListsEverythingWithoutSearching)
{
    // Both dialogs are handled through their common base, so the same checks apply to each.
    for (TF_PesquisaOperadores* d :
         std::initializer_list<TF_PesquisaOperadores*>{F_PesquisaGlobal2, F_PesquisaGlobal5}) {
        // Open has to be called on the concrete dialog, because the later one takes the order
        // column as an extra argument.
        auto open = [&]() -> Value {
            if (d == F_PesquisaGlobal2) return F_PesquisaGlobal2->Open(kClientes, 2, 1, 1, pgSingle);
            return F_PesquisaGlobal5->Open(kClientes, 2, 1, 1, pgSingle, "");
        };
        const Value chosen = Drive<TF_PesquisaOperadores>(d, open, [&](TF_PesquisaOperadores& dialog) {
            EXPECT_FALSE(dialog.Panel1->isVisible());
            EXPECT_FALSE(dialog.Pesquisar1->isEnabled());
            // All five rows, including BRUNO with the null city.
            EXPECT_EQ(dialog.DBGrid1->RowCount(), 5);
            if (d == F_PesquisaGlobal5) {
                EXPECT_EQ(QApplication::focusWidget(), dialog.DBGrid1);
            }
            // Sent to the focused widget as a real key press would be, or to the dialog if nothing
            // has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_F3);
            EXPECT_EQ(dialog.Query.SQL().Count(), 5); // F3 disabled: no search line
            // Escape leaves without accepting, so Open returns a null value in both dialogs.
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
        });
        EXPECT_TRUE(chosen.IsNull());
    }
}

TEST_F(LookupOperators, ADatabaseErrorReachesTheErrorWindowAndTheDialogStaysOpen)
{
    TF_PesquisaGlobal2* d = F_PesquisaGlobal2;
    std::vector<std::string> shown;
    Drive<TF_PesquisaGlobal2>(
        d, [&] { return d->Open(kClientes, 1, 1, 4, pgWordSearch); },
        [&](TF_PesquisaGlobal2& dialog) {
            // Takes over from Drive's hook until the callback ends, so the error window is
            // recorded in `shown` instead of being checked as the lookup dialog.
            zorva::ScopedModalHook errors([&](ModalRequest& r) -> int {
                // A request without a window is noted as "box", which would make the final
                // comparison fail.
                shown.push_back(r.Window ? r.Window->objectName().toStdString() : "box");
                return zorva::mrOk;
            });
            // The table goes away under the open dialog.
            HostExec("DROP TABLE ZORVA.CLIENTE_TESTE");
            // The error is shown within this call, and control returns with the query closed and
            // the dialog still up.
            Search(dialog, "CODIGO", "=", dialog.RadioIdentico, "3");
            EXPECT_FALSE(dialog.Query.Active());
            EXPECT_TRUE(dialog.isVisible());
            // With the table back, the same open dialog must be able to search again without being
            // reopened.
            HostExec("CREATE TABLE ZORVA.CLIENTE_TESTE (CODIGO NUMBER(5), NOME VARCHAR2(40), CIDADE "
                     "VARCHAR2(40))");
            HostExec("INSERT INTO ZORVA.CLIENTE_TESTE VALUES (3, 'Maria Clara', 'Curitiba')");
            Search(dialog, "CODIGO", "=", dialog.RadioIdentico, "3");
            EXPECT_EQ(Column(dialog, 1), std::vector<std::string>{"Maria Clara"});
        });
    // Exactly one error window: the failed search raised it and the repeated one raised none.
    EXPECT_EQ(shown, std::vector<std::string>{"F_Erro"});
}

// A number column compared with a word fails as Oracle fails it, instead of listing every row ("<")
// or none ("="). Found by a review: "<" with "abc" listed every customer.
TEST_F(LookupOperators, ComparingANumberColumnWithAWordShowsInvalidNumberAndAnEmptyList)
{
    // Gives the error code a text for the user; the checks at the end expect this text beside the
    // database's own message.
    HostExec(
        "INSERT INTO ZORVA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-01722', 'Número inválido.')");
    TF_PesquisaGlobal2* d = F_PesquisaGlobal2;
    std::vector<std::string> shown;
    Drive<TF_PesquisaGlobal2>(
        d, [&] { return d->Open(kClientes, 1, 1, 4, pgWordSearch); },
        [&](TF_PesquisaGlobal2& dialog) {
            zorva::ScopedModalHook errors([&](ModalRequest& r) -> int {
                EXPECT_EQ(r.Window, F_Erro);
                // Joins the text for the user and the technical message, so that one comparison
                // covers both.
                shown.push_back(F_Erro->MemoText().toStdString() + " | " + F_Erro->sMensagemTecnica);
                return zorva::mrOk;
            });
            // Each operator must fail by itself, giving one entry in `shown` and an emptied list
            // every time.
            for (const char* op : {"<", "=", "<>"}) {
                Search(dialog, "CODIGO", op, dialog.RadioIdentico, "abc");
                EXPECT_FALSE(dialog.Query.Active()) << op;
                EXPECT_EQ(dialog.DBGrid1->RowCount(), 0) << op;
                EXPECT_TRUE(dialog.isVisible());
            }
            // A number typed as text still compares as a number.
            Search(dialog, "CODIGO", "<", dialog.RadioIdentico, "3");
            // '3' is converted to a number, so the codes 1 and 2 qualify.
            EXPECT_EQ(Column(dialog, 1), (std::vector<std::string>{"ANA MARIA", "JOÃO D'ÁVILA"}));
        });
    // One entry for each of the three failing operators; the numeric search that followed added
    // none.
    ASSERT_EQ(shown.size(), 3u);
    for (const std::string& s : shown)
        EXPECT_EQ(s, "Número inválido. | ORA-01722: invalid number");
}

TEST_F(LookupOperators, TheLookupExportOpensTheSharedDialogAsAHostCallWould)
{
    std::vector<std::string> values;
    // Captures nothing and receives the vector through the context pointer, in the manner of a C
    // callback.
    auto collect = [](const char* value, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(value);
    };
    // The request keeps only a pointer to this text, so the string has to outlive every call
    // below.
    const std::string sql = kClientes;
    sup055_lookup_request request{5, sql.c_str(), 2, 2, 1, 1, "NOME", 0, nullptr};
    // The dialog is operated directly without being shown, and its own modal result is handed back
    // to the export.
    zorva::ScopedModalHook hook([&](ModalRequest& r) -> int {
        EXPECT_EQ(r.Window, F_PesquisaGlobal5);
        F_PesquisaGlobal5->Query.Last();  // the user moves to the last row ...
        F_PesquisaGlobal5->B_OK->click(); // ... and accepts it
        return F_PesquisaGlobal5->ModalResult();
    });
    // Returns 1 when a row was accepted. In order of insertion the last row would be BRUNO, so
    // PEDRO also shows that the requested order was applied.
    EXPECT_EQ(ex_pesquisa_global(&request, collect, &values), 1);
    EXPECT_EQ(values, std::vector<std::string>{"PEDRO 50% SILVA"}); // ordered by NOME

    values.clear();
    request.dialog = 2;
    // Set while the first hook is still in scope and takes its place, since that one expects the
    // later dialog.
    zorva::ScopedModalHook cancel([](ModalRequest&) { return int(zorva::mrCancel); });
    // Cancelling returns 0 and the callback is not called.
    EXPECT_EQ(ex_pesquisa_global(&request, collect, &values), 0);
    EXPECT_TRUE(values.empty());
    request.dialog = 3;
    // A dialog number other than the two used above ends in an exception and not in a return
    // value.
    EXPECT_THROW(ex_pesquisa_global(&request, collect, &values), zorva::Exception);
}
