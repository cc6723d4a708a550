// The simple lookup dialog: the re-ordering rewrite as texts in and out, and the shared instance
// driven as a user drives it (searching, clicking titles, accepting, cancelling) over the sample data.
#include "FilterFixture.h"
#include "LookupTexts.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

#include <QHeaderView>

#include <algorithm>

using namespace sup055;
using namespace sup055::test;
using namespace zorva;
using namespace zorva::test;

namespace {

// The text the next click sees: the rewritten query is one entry, read back with its CR LF.
std::string Click(const std::string& text, const std::string& field)
{
    return SortedText(text + "\r\n", field);
}

} // namespace

TEST(SortGridByColumn, RewritesTheCallersTextAsTheClickAsks)
{
    const std::string L1 = kFornecedorLines[0];
    const std::string L2 = kFornecedorLines[1];
    const std::string supplier = Crlf(kFornecedorLines);
    const std::string byCode =
        L1 + "\r\n" + L2 +
        "\r\n  where razao_social like :wordsearch order by \"Código\" ASC /* ORDER ASC */";
    struct Case {
        const char* what;
        std::string in;
        std::string field;
        std::string out;
    };
    const Case cases[] = {
        {"the first click orders ascending, keeping the trimmed condition", supplier, "Código", byCode},
        {"the second click on the same title orders descending", byCode + "\r\n", "Código",
         L1 + "\r\n" + L2 +
             "\r\n   where razao_social like :wordsearch order by \"Código\" DESC /* ORDER DESC */"},
        {"another title starts again ascending", byCode + "\r\n", "Razão Social",
         L1 + "\r\n" + L2 +
             "\r\n   where razao_social like :wordsearch order by \"Razão Social\" ASC /* ORDER ASC */"},
        {"no condition and no order", "select a from t\r\n", "A",
         "select a from t\r\n order by \"A\" ASC /* ORDER ASC */"},
        {"the caller's own order gives way", "select a from t order by a\r\n", "A",
         "select a from t  order by \"A\" ASC /* ORDER ASC */"},
        {"double quotes in the name are doubled", "select 1 \"Diz \"\"oi\"\"\" from dual\r\n", "Diz \"oi\"",
         "select 1 \"Diz \"\"oi\"\"\" from dual\r\n order by \"Diz \"\"oi\"\"\" ASC /* ORDER ASC */"},
        {"a caller's order on exactly the clicked column turns round",
         "select a \"A\" from t order by \"A\"\r\n", "A",
         "select a \"A\" from t  order by \"A\" DESC /* ORDER DESC */"},
        {"the comment is what the next click looks for, letter case included",
         "select a from t order by \"A\" asc /* order asc */\r\n", "A",
         "select a from t  order by \"A\" ASC /* ORDER ASC */"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortedText(c.in, c.field), c.out) << c.what;

    // Three clicks on one title: up, down, up.
    const std::string down = Click(byCode, "Código");
    EXPECT_NE(down.find("DESC /* ORDER DESC */"), std::string::npos);
    const std::string up = Click(down, "Código");
    EXPECT_EQ(up, L1 + "\r\n" + L2 +
                      "\r\n    where razao_social like :wordsearch order by \"Código\" ASC /* ORDER ASC */");
    // After the turned-round caller's order, the next click orders ascending again.
    EXPECT_EQ(Click("select a \"A\" from t  order by \"A\" DESC /* ORDER DESC */", "A"),
              "select a \"A\" from t   order by \"A\" ASC /* ORDER ASC */");
}

TEST(SortGridByColumn, TheInvoiceLookupKeepsItsSubSelectAndLosesItsOwnOrder)
{
    // Its first "where" lies inside the sub-select; everything from there to the final ORDER BY
    // stays, apart from the blanks around it.
    size_t k = 0;
    while (kNotaLines[k].find("WHERE") == std::string::npos)
        ++k;
    ASSERT_EQ(kNotaLines[k].rfind("       WHERE ITEM_ENTRADA.", 0), 0u);
    const size_t n = kNotaLines.size();
    ASSERT_EQ(kNotaLines[n - 2], ")x");
    std::string expected(Crlf({kNotaLines.begin(), kNotaLines.begin() + static_cast<long>(k)}));
    expected += "        where " + kNotaLines[k].substr(std::string("       WHERE ").size());
    for (size_t i = k + 1; i < n - 1; ++i)
        expected += "\r\n" + kNotaLines[i];
    expected += " order by \"Nota\" ASC /* ORDER ASC */";
    EXPECT_EQ(SortedText(Crlf(kNotaLines), "Nota"), expected);
}

TEST(SearchPattern, RaisesOnlyPlainLettersTrimsAndWrapsByMode)
{
    struct Case {
        std::string typed;
        SearchMode mode;
        std::string pattern;
    };
    const Case cases[] = {
        {"", SearchMode::Contents, "%%"},
        {"", SearchMode::StartsWith, "%"},
        {"", SearchMode::EndsWith, "%"},
        {"  ferreira\t", SearchMode::Contents, "%FERREIRA%"},
        {"informática", SearchMode::StartsWith, "INFORMáTICA%"},
        {" Peças  Ltda ", SearchMode::EndsWith, "%PEçAS  LTDA"},
        {"50%_x", SearchMode::Contents, "%50%_X%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchPattern(c.typed, c.mode), c.pattern) << c.typed;
}

namespace {

class LookupDialog : public FilterFixture {
protected:
    void Prepare(const std::vector<std::string>& lines, int resultField, bool wordSearch)
    {
        F_PesquisaGlobal->Query.SQL().Clear();
        for (const std::string& line : lines)
            F_PesquisaGlobal->Query.SQL().Add(line);
        F_PesquisaGlobal->ResultField = resultField;
        F_PesquisaGlobal->WordSearch = wordSearch;
    }
    static std::string WordSearchValue()
    {
        return F_PesquisaGlobal->Query.ParamByName("WordSearch").AsString();
    }
    static int Accept()
    {
        ClickOn(F_PesquisaGlobal->B_OK);
        return F_PesquisaGlobal->ModalResult();
    }
    int Suppliers(const std::string& like)
    {
        return static_cast<int>(
            HostColumn("select razao_social from zorva_mat.fornecedor where razao_social like '" + like + "'")
                .size());
    }
};

} // namespace

TEST_F(LookupDialog, SearchesByContentsStartAndEndWithTheTypedWord)
{
    Prepare(kFornecedorLines, 2, true);
    ModalScript modal;
    modal.Then([&](ModalRequest& r) {
        EXPECT_EQ(r.Window, F_PesquisaGlobal);
        WaitActive(F_PesquisaGlobal);
        EXPECT_TRUE(F_PesquisaGlobal->Panel1->isVisible());
        EXPECT_TRUE(F_PesquisaGlobal->Pesquisar1->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), F_PesquisaGlobal->Word_Search);
        // The empty word lists every supplier.
        EXPECT_EQ(WordSearchValue(), "%%");
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), 50);
        EXPECT_EQ(GridColumn(0).size(), HostColumn("select razao_social from zorva_mat.fornecedor").size());

        // Enter in the search box searches and hands the focus to the grid.
        ClickOn(F_PesquisaGlobal->RadioButton2);
        ClickOn(F_PesquisaGlobal->Word_Search);
        TypeText("  inform");
        F_PesquisaGlobal->Word_Search->insert(QStringLiteral("ática ")); // typed as a user would
        Type(Qt::Key_Return);
        EXPECT_EQ(WordSearchValue(), "INFORMáTICA%");
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), 0); // names are stored in capitals
        EXPECT_EQ(QApplication::focusWidget(), F_PesquisaGlobal->DBGrid1);

        F_PesquisaGlobal->Word_Search->SetText(QStringLiteral("INFORMÁTICA"));
        Type(Qt::Key_F3); // in the grid
        EXPECT_EQ(WordSearchValue(), "INFORMÁTICA%");
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), Suppliers("INFORMÁTICA%"));
        EXPECT_GE(F_PesquisaGlobal->DBGrid1->RowCount(), 2);

        ClickOn(F_PesquisaGlobal->RadioButton3);
        F_PesquisaGlobal->Word_Search->SetText(QStringLiteral("me"));
        ClickOn(F_PesquisaGlobal->B_Pesquisa);
        EXPECT_EQ(WordSearchValue(), "%ME");
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), Suppliers("%ME"));
        for (const std::string& name : GridColumn(0))
            EXPECT_EQ(name.substr(name.size() - 2), "ME");

        F_PesquisaGlobal->Word_Search->SetText(QString());
        ClickOn(F_PesquisaGlobal->B_Pesquisa);
        EXPECT_EQ(WordSearchValue(), "%");
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), 50);
        return static_cast<int>(mrCancel);
    });
    EXPECT_TRUE(F_PesquisaGlobal->Open().IsNull());
    // The mode stays for the next use; the word does not.
    Prepare(kFornecedorLines, 2, true);
    modal.Then([&](ModalRequest&) {
        EXPECT_TRUE(F_PesquisaGlobal->RadioButton3->Checked());
        EXPECT_EQ(F_PesquisaGlobal->Word_Search->Text(), "");
        EXPECT_EQ(WordSearchValue(), "%");
        return static_cast<int>(mrCancel);
    });
    F_PesquisaGlobal->Open();
}

TEST_F(LookupDialog, AcceptingReturnsTheColumnAndCancellingKeepsThePreviousResults)
{
    Caught caught;
    ModalScript modal;
    // Enter in the grid accepts.
    Prepare(kFornecedorLines, 2, true);
    modal.Then([&](ModalRequest&) {
        WaitActive(F_PesquisaGlobal);
        EXPECT_TRUE(GoToRow(1, "4"));
        F_PesquisaGlobal->SetActiveControl(F_PesquisaGlobal->DBGrid1);
        Type(Qt::Key_Return);
        return F_PesquisaGlobal->ModalResult();
    });
    Value chosen = F_PesquisaGlobal->Open();
    EXPECT_EQ(chosen.AsInteger(), 4);
    EXPECT_EQ(F_PesquisaGlobal->GetResults(1).AsString(), "INDÚSTRIA QUÍMICA ALVES LTDA");
    EXPECT_EQ(F_PesquisaGlobal->GetResults(2).AsInteger(), 4);
    EXPECT_FALSE(F_PesquisaGlobal->Query.Active());
    EXPECT_EQ(F_PesquisaGlobal->Query.SQL().Lines(), kFornecedorLines); // kept until the next caller

    // Esc in the grid cancels: Null, and the previous row's values stay.
    Prepare(kFornecedorLines, 2, true);
    modal.Then([&](ModalRequest&) {
        WaitActive(F_PesquisaGlobal);
        EXPECT_TRUE(GoToRow(1, "5"));
        F_PesquisaGlobal->SetActiveControl(F_PesquisaGlobal->DBGrid1);
        Type(Qt::Key_Escape);
        return F_PesquisaGlobal->ModalResult();
    });
    EXPECT_TRUE(F_PesquisaGlobal->Open().IsNull());
    EXPECT_EQ(F_PesquisaGlobal->GetResults(2).AsInteger(), 4);

    // A double click accepts; the result column is the caller's choice.
    Prepare(kFornecedorLines, 1, true);
    modal.Then([&](ModalRequest&) {
        EXPECT_TRUE(GoToRow(1, "6"));
        QTableView* grid = F_PesquisaGlobal->DBGrid1;
        const QRect cell = grid->visualRect(grid->currentIndex());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        return F_PesquisaGlobal->ModalResult();
    });
    EXPECT_EQ(F_PesquisaGlobal->Open().AsString(), "FERRAGENS LIMA EIRELI");

    // Accepting an empty list gives Null.
    Prepare(kFornecedorLines, 2, true);
    modal.Then([&](ModalRequest&) {
        F_PesquisaGlobal->Word_Search->SetText(QStringLiteral("NENHUM FORNECEDOR ASSIM"));
        ClickOn(F_PesquisaGlobal->B_Pesquisa);
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), 0);
        return Accept();
    });
    EXPECT_TRUE(F_PesquisaGlobal->Open().IsNull());
    EXPECT_TRUE(caught.messages.empty());
    EXPECT_THROW(F_PesquisaGlobal->GetResults(3), Exception);
}

TEST_F(LookupDialog, TitleClicksOrderUpDownUpAndKeepTheCallersValues)
{
    // The invoice lookup without a search panel: its bound supplier and company stay through the
    // re-orderings.
    Prepare(NotaLinesWithoutPeriod(), 1, false);
    F_PesquisaGlobal->Query.ParamByName("fornecedor").SetAsInteger(4);
    F_PesquisaGlobal->Query.ParamByName("CODIGO_EMPRESA").SetAsFloat(0);
    ModalScript modal;
    modal.Then([&](ModalRequest&) {
        EXPECT_FALSE(F_PesquisaGlobal->Panel1->isVisible());
        EXPECT_FALSE(F_PesquisaGlobal->Pesquisar1->isEnabled());
        auto numbers = [] {
            std::vector<std::int64_t> v;
            for (const std::string& s : GridColumn(0))
                v.push_back(StrToInt(s));
            return v;
        };
        const std::vector<std::int64_t> first = numbers(); // the caller's own order
        EXPECT_GE(first.size(), 4u);
        EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
        ClickTitle(0);
        const std::vector<std::int64_t> up = numbers();
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
        ClickTitle(0);
        const std::vector<std::int64_t> down = numbers();
        EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
        EXPECT_NE(up, down);
        ClickTitle(0);
        EXPECT_EQ(numbers(), up);
        EXPECT_NE(F_PesquisaGlobal->Query.SQL().Text().find("\"Nota\" ASC /* ORDER ASC */"),
                  std::string::npos);

        // Another title: ascending by the entry date.
        ClickTitle(3);
        const std::string text = F_PesquisaGlobal->Query.SQL().Text();
        EXPECT_NE(text.find("order by \"Entrada\" ASC /* ORDER ASC */"), std::string::npos);
        EXPECT_EQ(GridColumn(0).size(), first.size());
        EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("fornecedor").AsInteger(), 4);
        EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("fornecedor").DataType(), BindType::Integer);
        return static_cast<int>(mrCancel);
    });
    F_PesquisaGlobal->Open();

    // A searched list keeps its pattern through a click.
    Prepare(kFornecedorLines, 2, true);
    modal.Then([&](ModalRequest&) {
        F_PesquisaGlobal->Word_Search->SetText(QStringLiteral("LTDA"));
        ClickOn(F_PesquisaGlobal->B_Pesquisa);
        const int rows = F_PesquisaGlobal->DBGrid1->RowCount();
        ClickTitle(1);
        EXPECT_EQ(WordSearchValue(), "%LTDA%");
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), rows);
        return static_cast<int>(mrCancel);
    });
    F_PesquisaGlobal->Open();
}

TEST_F(LookupDialog, AFilterThatFailsIsPutBackWithItsValues)
{
    // The plain search finds "where" inside the alias, so the rewritten text names a column that
    // no longer exists.
    const std::vector<std::string> lines = {
        "SELECT razao_social \"Where\", codigo_fornecedor \"Código\" FROM ZORVA_MAT.Fornecedor",
        " WHERE codigo_fornecedor = :codigo"};
    Prepare(lines, 2, false);
    F_PesquisaGlobal->Query.ParamByName("codigo").SetAsInteger(4);
    Caught caught;
    ModalScript modal;
    modal.Then([&](ModalRequest&) {
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), 1);
        ClickTitle(0);
        EXPECT_EQ(F_PesquisaGlobal->Query.SQL().Lines(), lines);
        EXPECT_TRUE(F_PesquisaGlobal->Query.Active());
        EXPECT_EQ(F_PesquisaGlobal->DBGrid1->RowCount(), 1);
        EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("codigo").AsInteger(), 4);
        EXPECT_TRUE(F_PesquisaGlobal->isVisible());
        return Accept();
    });
    modal.Then(mrOk); // the message
    EXPECT_EQ(F_PesquisaGlobal->Open().AsInteger(), 4);
    ASSERT_EQ(modal.seen.size(), 2u);
    EXPECT_EQ(modal.seen[1].kind, ModalRequest::Kind::Message);
    EXPECT_EQ(modal.seen[1].text, "Erro no filtro!");
    EXPECT_EQ(modal.seen[1].type, mtError);
    EXPECT_EQ(modal.seen[1].buttons, mbOK);
    EXPECT_TRUE(caught.messages.empty()) << caught.messages.front(); // the abort is silent
}

TEST_F(LookupDialog, DatabaseErrorsReachTheApplicationWithTheWindowOpen)
{
    Caught caught;
    ModalScript modal;
    Prepare({"SELECT nome \"Nome\" FROM ZORVA_MAT.NAO_EXISTE WHERE nome like :wordsearch"}, 1, true);
    modal.Then([&](ModalRequest&) {
        EXPECT_TRUE(F_PesquisaGlobal->isVisible());
        EXPECT_EQ(caught.messages.size(), 1u);
        ClickOn(F_PesquisaGlobal->B_Pesquisa);
        EXPECT_EQ(caught.messages.size(), 2u);
        EXPECT_TRUE(F_PesquisaGlobal->isVisible());
        return Accept();
    });
    EXPECT_TRUE(F_PesquisaGlobal->Open().IsNull()); // nothing listed, nothing chosen
    ASSERT_EQ(caught.messages.size(), 2u);
    EXPECT_NE(caught.messages[0].find("ORA-00942"), std::string::npos) << caught.messages[0];

    // Asking for a word search over a text without the parameter.
    Prepare(kNotaLines, 1, true);
    modal.Then(mrCancel);
    F_PesquisaGlobal->Open();
    ASSERT_EQ(caught.messages.size(), 3u);
    EXPECT_EQ(caught.messages[2], "Parameter 'WordSearch' not found");
    EXPECT_EQ(Caught::qtWarnings(), 0);
}

// Found by the reliability probe: "delete from zorva_mat.fornecedor" in a lookup, then OK, deleted
// every supplier for good. The dialog lists a text and never runs it for its effects.
TEST_F(LookupDialog, ATextThatWouldWriteIsRefusedAndTheDatabaseStaysAsItWas)
{
    const int suppliers = Suppliers("%");
    ASSERT_GT(suppliers, 0);
    for (const char* sql :
         {"delete from zorva_mat.fornecedor", "drop table zorva_mat.fornecedor",
          "begin delete zorva_mat.fornecedor; end;", "update zorva_mat.fornecedor set razao_social = null"}) {
        SCOPED_TRACE(sql);
        Caught caught;
        ModalScript modal;
        Prepare({sql}, 1, false);
        modal.Then([&](ModalRequest&) { return Accept(); });
        EXPECT_TRUE(F_PesquisaGlobal->Open().IsNull());
        ASSERT_EQ(caught.messages.size(), 1u);
        EXPECT_EQ(caught.messages[0].rfind("ORA-01456: ", 0), 0u) << caught.messages[0];
        EXPECT_EQ(Suppliers("%"), suppliers);
    }
}

// Found by the reliability probe: a 6.9-million-row lookup took 3.1 GB and 14 minutes to close. The
// grid reads no more than its limit and the user is told to narrow the search.
TEST_F(LookupDialog, AListLongerThanTheGridsLimitShowsItsFirstRowsAndSaysSo)
{
    const int suppliers = Suppliers("%");
    ASSERT_GT(suppliers, 3);
    DBGrid* grid = F_PesquisaGlobal->DBGrid1;
    ASSERT_EQ(grid->MaxRows, DBGrid::kDefaultMaxRows);
    grid->MaxRows = 3;
    Prepare({"SELECT razao_social FROM ZORVA_MAT.Fornecedor WHERE razao_social like :wordsearch",
             " ORDER BY codigo_fornecedor"},
            1, true);
    ModalScript modal;
    modal.Then(mrOk); // the notice on showing
    modal.Then([&](ModalRequest&) {
        EXPECT_EQ(grid->RowCount(), 3);
        EXPECT_TRUE(grid->RowsLimited());
        EXPECT_LE(F_PesquisaGlobal->Query.RowsHeld(), 4); // the query read no further than the grid
        // A search that finds fewer rows than the limit says nothing.
        F_PesquisaGlobal->Word_Search->SetText(QStringLiteral("zzz-nada"));
        ClickOn(F_PesquisaGlobal->B_Pesquisa);
        EXPECT_EQ(grid->RowCount(), 0);
        EXPECT_FALSE(grid->RowsLimited());
        return int(mrCancel);
    });
    F_PesquisaGlobal->Open();
    grid->MaxRows = DBGrid::kDefaultMaxRows;
    ASSERT_EQ(modal.seen.size(), 2u);
    EXPECT_EQ(modal.seen[0].kind, ModalRequest::Kind::Message);
    EXPECT_EQ(modal.seen[0].text, "A pesquisa encontrou mais de 3 linhas; só as primeiras 3 são mostradas. "
                                  "Refine a pesquisa.");
    EXPECT_EQ(modal.seen[0].type, mtInformation);
    EXPECT_FALSE(F_PesquisaGlobal->Query.Active());
}
