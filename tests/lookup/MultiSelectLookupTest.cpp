// The multi-select lookup for report filters, driven as a user drives it (ticking boxes, clicking
// the selection buttons and the active boxes, typing, pressing Enter and Esc) inside its real modal
// loop, on a small table of the sample database reached through the module's start-up and DBSync.
#include "tests/module/SpineFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"
#include "src/lookup/C_PesquisaGlobal5Report.h"

#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace sup055;
using zorva::ModalRequest;
using zorva::Strings;
using zorva::Value;

namespace {

// The product list: codes 1 to 5, names, an active flag and a stored mark column (always 0), so that
// a mark written to the database would show.
constexpr const char* kProdutos = "select sel, codigo, nome from zorva.produto_teste order by codigo";
constexpr const char* kProdutosAtivo =
    "select sel, codigo, nome, ativo from zorva.produto_teste order by codigo";

class MultiSelectLookup : public test::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        HostExec("CREATE TABLE ZORVA.PRODUTO_TESTE (SEL NUMBER(1), CODIGO NUMBER(5), NOME VARCHAR2(40), "
                 "ATIVO NUMBER(1))");
        const std::tuple<int, const char*, int> rows[] = {
            {1, "PARAFUSO", 1}, {2, "PORCA", 0}, {3, "ARRUELA", 1}, {4, "PINO", 0}, {5, "REBITE", 1},
        };
        for (const auto& [code, name, active] : rows)
            HostExec("INSERT INTO ZORVA.PRODUTO_TESTE VALUES (0, :c, :n, :a)",
                     {{"c", Value(code)}, {"n", Value(name)}, {"a", Value(active)}});
        StartUp();
        DBSync(nullptr, host.Handle(), nullptr);
        d = F_PesquisaGlobal5Report;
    }
    void TearDown() override
    {
        Unload();
        HostFixture::TearDown();
    }

    void Set(const std::string& sql, bool multi, int resultField = 2, int defaultField = 2,
             int defaultOperator = 3, const std::string& ativo = "")
    {
        TParametrosPesquisa& p = d->parametrosPesquisa;
        p.Sql = sql;
        p.utilizaMultiplasSelecao = multi;
        p.ResultField = Value(resultField);
        p.DefaultField = Value(defaultField);
        p.DefaultOperator = Value(defaultOperator);
        p.nomeCampoAtivo = ativo;
    }

    // Runs Open; `drive` acts inside the dialog's own modal loop (so its close check runs as for a
    // user), and the dialog is cancelled if the actions set no result. Message boxes are recorded.
    std::unique_ptr<Strings> Drive(const std::function<void(TF_PesquisaGlobal5Report&)>& drive)
    {
        zorva::ScopedModalHook hook([&](ModalRequest& r) -> int {
            if (r.kind != ModalRequest::Kind::Form || r.Window != d) { // a message, or the error window
                messages.push_back(r.Window ? r.Window->objectName().toStdString() : r.Text.toStdString());
                return zorva::mrOk;
            }
            ++shown;
            if (d->ModalResult() == zorva::mrNone) // not already accepted by the first search
                QTimer::singleShot(0, d, [&] {
                    d->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
                    // The offscreen platform keeps a hidden window as its focus window, so showing
                    // the same dialog again activates nothing on the widgets' side.
                    if (QApplication::activeWindow() != d) QApplication::setActiveWindow(d);
                    drive(*d);
                    if (d->ModalResult() == zorva::mrNone) d->SetModalResult(zorva::mrCancel);
                });
            return r.RunDefault();
        });
        return d->Open();
    }

    void ClickBox(int row)
    {
        zorva::DBGrid* grid = d->cxGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
    std::vector<int> Ticked() const
    {
        std::vector<int> rows;
        for (int row = 0; row < d->cxGrid1->RowCount(); ++row)
            if (d->cxGrid1->IsChecked(row, 0)) rows.push_back(row);
        return rows;
    }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> out;
        for (int row = 0; row < d->cxGrid1->RowCount(); ++row)
            out.push_back(d->cxGrid1->CellText(row, column).toStdString());
        return out;
    }
    static std::vector<std::string> Lines(const std::unique_ptr<Strings>& list) { return list->Lines(); }
    std::vector<std::string> Combo1() const
    {
        std::vector<std::string> items;
        for (int i = 0; i < d->ComboBox1->count(); ++i)
            items.push_back(d->ComboBox1->itemText(i).toStdString());
        return items;
    }
    void ExpectReset() const
    {
        const TParametrosPesquisa& p = d->parametrosPesquisa;
        EXPECT_EQ(p.Sql, "");
        EXPECT_EQ(p.ResultField.AsInteger(), 1);
        EXPECT_EQ(p.DefaultField.AsInteger(), 2);
        EXPECT_EQ(p.DefaultOperator.AsInteger(), 3);
        EXPECT_EQ(p.nomeCampoAtivo, "");
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
    }
    // The table as a second connection of its own reads it.
    std::string TableSeenElsewhere()
    {
        zorva::Session session{"Outra"};
        zorva::Database other{&session};
        other.SetDatabaseName("OUTRA");
        other.DriverName = "ORACLE";
        other.Params.SetValue("SERVER NAME", path);
        other.Params.SetValue("USER NAME", "bia");
        other.Open();
        zorva::Query q(&session);
        q.SetDatabaseName("OUTRA");
        q.SQL().SetText("select sel, codigo, nome, ativo from zorva.produto_teste order by codigo");
        q.Open();
        std::string rows;
        for (; !q.Eof(); q.Next())
            rows += q.Fields(0).AsString() + "|" + q.Fields(1).AsString() + "|" + q.Fields(2).AsString() +
                    "|" + q.Fields(3).AsString() + ";";
        return rows;
    }

    TF_PesquisaGlobal5Report* d = nullptr;
    std::vector<std::string> messages;
    int shown = 0;
};

} // namespace

TEST_F(MultiSelectLookup, ParametersAreResetWhenCreatedAfterOkOnCancelAndOnFailure)
{
    ExpectReset(); // created by the start-up block
    const std::function<void(TF_PesquisaGlobal5Report&)> ok = [](TF_PesquisaGlobal5Report& w) {
        w.SetActiveControl(w.cxGrid1);
        QTest::keyClick(w.cxGrid1, Qt::Key_Return);
    };
    const std::function<void(TF_PesquisaGlobal5Report&)> esc = [](TF_PesquisaGlobal5Report& w) {
        QTest::keyClick(w.cxGrid1, Qt::Key_Escape);
    };
    const std::function<void(TF_PesquisaGlobal5Report&)> closeBox = [](TF_PesquisaGlobal5Report& w) {
        w.close();
    };
    struct Case {
        const char* what;
        const char* sql;
        std::function<void(TF_PesquisaGlobal5Report&)> drive;
        bool returnsList;
    };
    const Case cases[] = {
        {"accepted", kProdutosAtivo, ok, true},
        {"cancelled with Esc", kProdutosAtivo, esc, false},
        {"closed by its title bar", kProdutosAtivo, closeBox, false},
        {"failed (no SEL column)", "select codigo, nome from zorva.produto_teste", ok, false},
    };
    for (const Case& c : cases) {
        Set(c.sql, true, 1, 1, 4, "ATIVO");
        const auto list = Drive(c.drive);
        EXPECT_EQ(list != nullptr, c.returnsList) << c.what << ": " << d->UltimaFalha();
        ExpectReset();
        EXPECT_FALSE(d->Query.Active()) << c.what;
    }
    EXPECT_TRUE(messages.empty()); // a failure shows nothing
}

TEST_F(MultiSelectLookup, TickedRowsComeBackInListOrderWhateverOrderTheyWereTickedIn)
{
    Set(kProdutos, true);
    bool checked = false;
    auto list = Drive([&](TF_PesquisaGlobal5Report& w) {
        // The layout the first search left: the caller's text wrapped, the search line between the markers.
        EXPECT_EQ(w.Query.SQL().Lines(),
                  (std::vector<std::string>{"SELECT T.*  FROM (", kProdutos, ") T ", "/* Clausula WHERE */",
                                            "WHERE Upper(\"NOME\") LIKE '%%' ", "/* Clausula ORDER BY */"}));
        EXPECT_EQ(Combo1(), (std::vector<std::string>{"CODIGO", "NOME"})); // SEL is not searched
        EXPECT_EQ(w.ComboBox1->currentText(), "NOME");
        EXPECT_EQ(w.ComboBox2->currentText(), "Contendo");
        EXPECT_TRUE(w.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(w.pnlAtivo->isVisible());
        EXPECT_TRUE(w.cxGrid1->ColumnVisible(0));
        EXPECT_EQ(w.cxGrid1->ColumnTitle(0), "");
        EXPECT_EQ(w.cxGrid1->ColumnTitle(1), "CODIGO");
        EXPECT_TRUE(w.cxGrid1->ColumnVisible(2));
        EXPECT_FALSE(w.cxGrid1->ColumnVisible(3));
        EXPECT_EQ(QApplication::focusWidget(), w.Word_Search);

        for (int row : {3, 0, 2, 2}) // the third row ticked and cleared again
            ClickBox(row);
        EXPECT_EQ(Ticked(), (std::vector<int>{0, 3}));
        // The marks are the query's: its SEL reads 1 in those rows, 0 elsewhere.
        w.Query.GotoBookmark(3);
        EXPECT_EQ(w.Query.FieldByName("SEL").AsInteger(), 1);
        w.Query.GotoBookmark(1);
        EXPECT_EQ(w.Query.FieldByName("SEL").AsInteger(), 0);
        // The database never sees them.
        EXPECT_EQ(TableSeenElsewhere(), "0|1|PARAFUSO|1;0|2|PORCA|0;0|3|ARRUELA|1;0|4|PINO|0;0|5|REBITE|1;");
        checked = true;
        // A double click marks its row too, and accepts.
        const QRect cell = w.cxGrid1->visualRect(w.cxGrid1->model()->index(1, 2));
        QTest::mouseDClick(w.cxGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    });
    EXPECT_TRUE(checked);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"PARAFUSO", "PORCA", "PINO"}));
    EXPECT_EQ(TableSeenElsewhere(), "0|1|PARAFUSO|1;0|2|PORCA|0;0|3|ARRUELA|1;0|4|PINO|0;0|5|REBITE|1;");

    // Several rows and none ticked: an empty list, not none.
    Set(kProdutos, true, 1);
    list = Drive([](TF_PesquisaGlobal5Report& w) { w.B_OK->click(); });
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Lines().empty());
}

TEST_F(MultiSelectLookup, RowsTickedInAGridOrderedByATitleComeBackInTheQuerysOrder)
{
    Set(kProdutos, true);
    const auto list = Drive([&](TF_PesquisaGlobal5Report& w) {
        QHeaderView* header = w.cxGrid1->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        EXPECT_EQ(Column(2), (std::vector<std::string>{"ARRUELA", "PARAFUSO", "PINO", "PORCA", "REBITE"}));
        EXPECT_EQ(w.Query.SQL().Count(), 6); // no ORDER BY line: the grid orders its rows itself
        ClickBox(0);
        ClickBox(1);
        w.b_InverterSelecao->click();
        w.b_InverterSelecao->click(); // twice: the same rows, each visited once
        w.B_OK->click();
    });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"PARAFUSO", "ARRUELA"}));
}

TEST_F(MultiSelectLookup, OneRowListsAreAcceptedAtOnceAndSingleModeReturnsTheCurrentRow)
{
    // The first search finds one row: the window closes with it, ticked or not.
    Set("select sel, codigo, nome from zorva.produto_teste where codigo = 4", true, 1);
    auto list = Drive([](TF_PesquisaGlobal5Report&) { ADD_FAILURE() << "the window stayed open"; });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list), std::vector<std::string>{"4"});
    EXPECT_EQ(shown, 1);

    // Single mode: no check column, no selection bar; the current row's value, counted without SEL.
    Set("select codigo, nome from zorva.produto_teste order by codigo", false, 2, 2, 3);
    list = Drive([&](TF_PesquisaGlobal5Report& w) {
        EXPECT_FALSE(w.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(w.cxGrid1->ColumnVisible(0));
        EXPECT_TRUE(w.cxGrid1->ColumnVisible(1));
        EXPECT_TRUE(w.cxGrid1->ColumnVisible(2));
        EXPECT_EQ(w.cxGrid1->CellText(2, 2), "ARRUELA");
        w.Query.Last();
        w.SetActiveControl(w.cxGrid1);
        QTest::keyClick(w.cxGrid1, Qt::Key_Return);
    });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list), std::vector<std::string>{"REBITE"});

    // Single mode, OK on an empty list: one empty text. A search runs with Enter in the search box
    // (then the grid has the focus), F3 anywhere, and not by the disabled button.
    Set("select codigo, nome from zorva.produto_teste order by codigo", false, 2, 2, 3);
    list = Drive([&](TF_PesquisaGlobal5Report& w) {
        EXPECT_FALSE(w.B_Localiza->isEnabled());
        QTest::keyClicks(w.Word_Search, "xyz");
        EXPECT_TRUE(w.B_Localiza->isEnabled());
        QTest::keyClick(w.Word_Search, Qt::Key_Return);
        EXPECT_EQ(w.Query.SQL()[4], "WHERE Upper(\"NOME\") LIKE '%XYZ%' ");
        EXPECT_EQ(w.cxGrid1->RowCount(), 0);
        EXPECT_EQ(QApplication::focusWidget(), w.cxGrid1);
        w.Word_Search->setText("o'");
        w.RadioIdentico->click();
        QTest::keyClick(w.cxGrid1, Qt::Key_F3);
        EXPECT_EQ(w.Query.SQL()[4], "WHERE \"NOME\" LIKE '%o''%' ");
        QTest::keyClick(w.cxGrid1, Qt::Key_Return);
    });
    ASSERT_NE(list, nullptr) << d->UltimaFalha();
    EXPECT_EQ(Lines(list), std::vector<std::string>{""});

    // Cancelled: none.
    Set("select codigo, nome from zorva.produto_teste order by codigo", false);
    EXPECT_EQ(Drive([](TF_PesquisaGlobal5Report& w) { w.B_Cancela->click(); }), nullptr);
}

TEST_F(MultiSelectLookup, SelectAllClearAllAndInvertActOnEveryRowAndASearchDropsTheMarks)
{
    Set(kProdutos, true, 2);
    auto list = Drive([&](TF_PesquisaGlobal5Report& w) {
        w.Query.GotoBookmark(2); // the current row stays where it was
        w.b_SelecionarTodos->click();
        EXPECT_EQ(Ticked(), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(w.Query.RecNo(), 3);
        w.b_DesmarcarTodos->click();
        EXPECT_EQ(Ticked(), std::vector<int>{});
        ClickBox(1);
        ClickBox(4);
        w.b_InverterSelecao->click();
        EXPECT_EQ(Ticked(), (std::vector<int>{0, 2, 3}));
        EXPECT_EQ(w.Query.RecNo(), 5); // the last box clicked
        // Searching again reopens the query: the marks are gone.
        w.SetActiveControl(w.Word_Search);
        QTest::keyClick(w.Word_Search, Qt::Key_Return);
        EXPECT_EQ(Ticked(), std::vector<int>{});
        w.b_InverterSelecao->click();
        ClickBox(1);
        w.B_OK->click();
    });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"PARAFUSO", "ARRUELA", "PINO", "REBITE"}));

    // An empty list: the buttons do nothing.
    Set("select sel, codigo, nome from zorva.produto_teste where codigo > 9", true);
    list = Drive([&](TF_PesquisaGlobal5Report& w) {
        for (zorva::SpeedButton* b : {w.b_SelecionarTodos, w.b_DesmarcarTodos, w.b_InverterSelecao})
            b->click();
        EXPECT_EQ(w.cxGrid1->RowCount(), 0);
        w.B_OK->click();
    });
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Lines().empty());
}

TEST_F(MultiSelectLookup, TheActiveBoxesFilterTheListAndInactiveRowsAreDrawnRed)
{
    // No active column named, but the text mentions ATIVO: the column ATIVO is taken.
    Set(kProdutosAtivo, true, 2, 1, 3);
    auto list = Drive([&](TF_PesquisaGlobal5Report& w) {
        EXPECT_EQ(w.parametrosPesquisa.nomeCampoAtivo, "ATIVO");
        EXPECT_TRUE(w.pnlAtivo->isVisible());
        EXPECT_TRUE(w.chkAtivos->Checked());
        EXPECT_FALSE(w.chkInativos->Checked());
        EXPECT_EQ(Combo1(), (std::vector<std::string>{"CODIGO", "NOME"}));
        EXPECT_FALSE(w.cxGrid1->ColumnVisible(TF_PesquisaGlobal5Report::grdAtivo));
        EXPECT_FALSE(w.cxGrid1->ColumnVisible(3)); // the active column is no data column
        EXPECT_EQ(w.Query.SQL().Lines().back(), " AND \"ATIVO\" = 1 ");
        EXPECT_EQ(Column(2), (std::vector<std::string>{"PARAFUSO", "ARRUELA", "REBITE"}));

        struct Step {
            zorva::CheckBox* box;
            const char* lastLine;
            std::vector<std::string> names;
        };
        const Step steps[] = {
            {w.chkInativos, "", {"PARAFUSO", "PORCA", "ARRUELA", "PINO", "REBITE"}},
            {w.chkAtivos, " AND \"ATIVO\" = 0 ", {"PORCA", "PINO"}},
            {w.chkAtivos, "", {"PARAFUSO", "PORCA", "ARRUELA", "PINO", "REBITE"}},
        };
        for (const Step& s : steps) {
            ClickBox(0); // a mark that the next search drops
            QTest::mouseClick(s.box, Qt::LeftButton);
            EXPECT_EQ(w.Query.SQL().Lines().back(), s.lastLine);
            EXPECT_EQ(Column(2), s.names);
            EXPECT_EQ(Ticked(), std::vector<int>{});
        }
        // Inactive rows in red, the current row white on dark blue, the others black.
        w.Query.GotoBookmark(2);
        const QColor red(Qt::red), black(Qt::black), white(Qt::white), blue(10, 36, 106);
        EXPECT_EQ(w.cxGrid1->CellColors(1, 2).TextColor, red);
        EXPECT_EQ(w.cxGrid1->CellColors(3, 1).TextColor, red);
        EXPECT_EQ(w.cxGrid1->CellColors(0, 2).TextColor, black);
        EXPECT_EQ(w.cxGrid1->CellColors(2, 2).TextColor, white);
        EXPECT_EQ(w.cxGrid1->CellColors(2, 2).Background, blue);
        w.Query.GotoBookmark(3);
        EXPECT_EQ(w.cxGrid1->CellColors(2, 2).TextColor, black);
        EXPECT_EQ(w.cxGrid1->CellColors(3, 0).Background, blue);

        // Neither box: a message, no search (nor by F3), the list and its marks as they were.
        QTest::mouseClick(w.chkAtivos, Qt::LeftButton);
        ClickBox(1);
        const std::vector<std::string> before = w.Query.SQL().Lines();
        QTest::mouseClick(w.chkInativos, Qt::LeftButton);
        w.SetActiveControl(w.cxGrid1);
        QTest::keyClick(w.cxGrid1, Qt::Key_F3);
        EXPECT_EQ(messages,
                  std::vector<std::string>(2, "Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        EXPECT_EQ(w.Query.SQL().Lines(), before);
        EXPECT_EQ(Column(2), (std::vector<std::string>{"PORCA", "PINO"}));
        EXPECT_EQ(Ticked(), std::vector<int>{1});
        w.B_OK->click();
    });
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list), std::vector<std::string>{"PINO"});

    // Without an active column every row is drawn black.
    Set(kProdutos, true);
    Drive([&](TF_PesquisaGlobal5Report& w) {
        EXPECT_FALSE(w.pnlAtivo->isVisible());
        EXPECT_EQ(w.cxGrid1->CellColors(1, 2).TextColor, QColor(Qt::black));
    });
}

TEST_F(MultiSelectLookup, AFailureInsideOpenEndsItQuietlyWithNothing)
{
    auto columns = [](int count) {
        std::string sql = "select 0 sel";
        for (int i = 1; i < count; ++i)
            sql += ", " + std::to_string(i) + " c" + std::to_string(i);
        return sql + " from dual";
    };
    struct Case {
        const char* what;
        std::string sql;
        bool multi;
        std::string ativo = {};
    };
    const Case cases[] = {
        {"no SEL column", "select codigo, nome from zorva.produto_teste", true},
        {"ten data columns", columns(11), true},
        {"eleven columns in single mode", columns(11), false},
        {"a statement the database refuses", "select nada from zorva.nao_existe", false},
        // Found by the reliability probe: the active column's name went into the text unchecked.
        {"an active column the query lacks", kProdutosAtivo, true, "ATIVO = 1 OR 1"},
        {"an active column named by a quote", kProdutosAtivo, true, "ATIVO\" = 1 OR \"ATIVO"},
    };
    for (const Case& c : cases) {
        shown = 0;
        Set(c.sql, c.multi, 2, 2, 3, c.ativo);
        EXPECT_EQ(Drive([](TF_PesquisaGlobal5Report&) {}), nullptr) << c.what;
        EXPECT_EQ(shown, 0) << c.what;
        EXPECT_FALSE(d->UltimaFalha().empty()) << c.what;
        if (!c.ativo.empty()) {
            EXPECT_EQ(d->UltimaFalha(), "A coluna ativa \"" + c.ativo + "\" não existe na pesquisa");
        }
        ExpectReset();
    }
    EXPECT_TRUE(messages.empty());

    // Nine data columns (with SEL and the active flag) fit, and a second Open shows them all.
    std::string full = "select 0 sel";
    for (int i = 1; i <= 9; ++i)
        full += ", 'v" + std::to_string(i) + "' c" + std::to_string(i);
    full +=
        ", 1 ativo from dual union all select 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 1 from dual";
    Set(full, true, 9, 1, 3, "ATIVO");
    Drive([&](TF_PesquisaGlobal5Report& w) {
        EXPECT_TRUE(d->UltimaFalha().empty());
        EXPECT_EQ(w.cxGrid1->RowCount(), 2);
        for (int c = 1; c <= 9; ++c)
            EXPECT_TRUE(w.cxGrid1->ColumnVisible(c)) << c;
        EXPECT_EQ(w.cxGrid1->ColumnTitle(9), "C9");
        EXPECT_FALSE(w.cxGrid1->AutoWidth()); // more than three columns: fitted to their content
    });
}

TEST_F(MultiSelectLookup, ADatabaseErrorWhileSearchingReachesTheErrorWindowAndTheDialogStaysOpen)
{
    Set(kProdutosAtivo, true, 2, 2, 3, "ATIVO");
    const auto list = Drive([&](TF_PesquisaGlobal5Report& w) {
        HostExec("DROP TABLE ZORVA.PRODUTO_TESTE"); // the table goes away under the open dialog
        QTest::mouseClick(w.chkInativos, Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"F_Erro"});
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.ModalResult(), zorva::mrNone);
        w.B_Cancela->click();
    });
    EXPECT_EQ(list, nullptr);
    ExpectReset();
}

TEST_F(MultiSelectLookup, TheLookupExportOpensItAsAHostCallWould)
{
    std::vector<std::string> values;
    auto collect = [](const char* value, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(value);
    };
    zorva::ScopedModalHook hook([&](ModalRequest& r) -> int {
        EXPECT_EQ(r.Window, F_PesquisaGlobal5Report);
        F_PesquisaGlobal5Report->b_InverterSelecao->click();
        F_PesquisaGlobal5Report->B_OK->click();
        return F_PesquisaGlobal5Report->ModalResult();
    });
    sup055_lookup_request request{sup055_lookup_5report, kProdutosAtivo, 1, 2, 3, 1, nullptr, 1, "ATIVO"};
    EXPECT_EQ(ex_pesquisa_global(&request, collect, &values), 1);
    EXPECT_EQ(values, (std::vector<std::string>{"1", "3", "5"}));

    // Its quiet failure reaches the host as an error.
    request.sql = "select codigo from zorva.produto_teste";
    EXPECT_THROW(ex_pesquisa_global(&request, collect, &values), zorva::Exception);
}
