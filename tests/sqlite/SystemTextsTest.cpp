// The module's own SQL texts, exactly as the module holds them, run through Query on the
// embedded engine against the fixture of SystemFixture.h. Every expected value below was worked
// out by hand from the fixture's rows and Oracle's rules.
#include "tests/sqlite/SystemTexts.h"
#include "tests/sqlite/SystemFixture.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorva {
namespace {

using test::SystemDb;

// The fixture's connection adopted as "Data_Base", as DBSync hands the host's handle over.
struct ModuleDb : SystemDb {
    // A member of the derived struct, so it is destroyed before the SystemDb base and the
    // connection held there.
    Database database;
    ModuleDb()
    {
        // Queries find their database by this name without regard to case: MakeQuery asks for
        // "data_base", the composed lookups for "Data_Base".
        database.SetDatabaseName("Data_Base");
        // A borrowed pointer: the fixture keeps ownership of the connection.
        database.SetHandle(conn.get());
    }
    // Lets go of the borrowed handle while the connection still exists, since the base class is
    // destroyed after this body.
    ~ModuleDb() { database.SetHandle(nullptr); }
};

// Opens `text` on "data_base" and returns the named columns of every row, as text (NULL as "<null>").
std::vector<std::vector<std::string>> Open(Query& q, const std::vector<std::string>& columns)
{
    // Each call runs the text again with the parameters as they now stand and closes it at the
    // end, so a test can rebind the same query and call this once more.
    q.Open();
    std::vector<std::vector<std::string>> rows;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> row;
        for (const auto& c : columns) {
            // Values come out in the order the caller names the columns, not in the SELECT's
            // order. Case does not matter: one test below reads the same column as "mensagem" and
            // as "MENSAGEM".
            const Field& f = q.FieldByName(c);
            row.push_back(f.IsNull() ? "<null>" : f.AsString());
        }
        rows.push_back(row);
    }
    q.Close();
    return rows;
}

// Nothing runs here; the text is executed at Open or ExecSQL. The tests declare their ModuleDb
// first, so the query is destroyed before the database it names.
std::unique_ptr<Query> MakeQuery(const std::string& text)
{
    auto q = std::make_unique<Query>();
    q->SetDatabaseName("data_base");
    q->SQL().SetText(text);
    return q;
}

using Table = std::vector<std::vector<std::string>>;

// ---- The main query ----

void BindMain(Query& q, int fornecedor, int categoria, double nota, double empresa)
{
    // Both ends are dates without a time of day, so DATA_FINAL means the first instant of 31/03,
    // not the whole day.
    q.ParamByName("DATA_INICIAL").SetAsDate(DateTime::Encode(2024, 3, 1));
    q.ParamByName("DATA_FINAL").SetAsDate(DateTime::Encode(2024, 3, 31));
    // In the four filters below, 0 means no restriction; any other value must match. NOTA is the
    // invoice's printed number here (1003 finds invoice 3), while the auxiliary queries take the
    // sequential number under the same parameter name.
    q.ParamByName("FORNECEDOR").SetAsInteger(fornecedor);
    q.ParamByName("CATEGORIA").SetAsInteger(categoria);
    q.ParamByName("NOTA").SetAsFloat(nota);
    q.ParamByName("CODIGO_EMPRESA").SetAsFloat(empresa);
}

// Runs the main text with the four filters open and compares whole rows in order, so the text's
// own ORDER BY is tested along with its joins. DESC_ORDEM_COMPRA and VENCIMENTO pass through the
// fixture's routines: the order list exists just for argument 1, which is why invoices 3 and 5
// show null there.
TEST(SystemTexts, MainQueryWithItems)
{
    ModuleDb db;
    auto q = MakeQuery(test::kQRelatorioBackup);
    BindMain(*q, 0, 0, 0, 0);
    // Invoice 1: items at stock 1 only (material 11 sits at stock 0); invoice 2 has no items;
    // invoice 3 entered at midnight of 31/03 is in, invoice 7 at 14:30 of 31/03 is out; invoice 4
    // (a return without supplier) never passes the supplier filter; invoice 5 comes from the
    // returns branch. Material codes order as text: "10" before "9".
    const Table expected = {
        {"1", "10", "1001", "PARAFUSO", "11", "11.111.111/0001-11 - FORNECEDOR UM", "Rua A 10", "CENTRAL",
         "1 - FAZENDA BOA VISTA", "700 - EMPENHO A", "500 - MANUTENCAO", "OC 55, OC 56",
         "05/04/2024, 05/05/2024", "1 - COMPRA"},
        {"1", "9", "1001", "PORCA", "0", "11.111.111/0001-11 - FORNECEDOR UM", "Rua A 10", "CENTRAL",
         "1 - FAZENDA BOA VISTA", "700 - EMPENHO A", "500 - MANUTENCAO", "OC 55, OC 56",
         "05/04/2024, 05/05/2024", "1 - COMPRA"},
        {"3", "11", "1003", "ARRUELA", "0", "11.111.111/0001-11 - FORNECEDOR UM", "Rua A 10", "FILIAL", " - ",
         " - ", " - SEM OBJETO DE CUSTO", "<null>", "<null>", "1 - COMPRA"},
        {"5", "P-77", "1005", "PRODUTO DEVOLVIDO", "0", "33.333.333/0001-33 - CLIENTE X", "Av C 5", "FILIAL",
         " - ", " - ", " - SEM OBJETO DE CUSTO", "<null>", "<null>", "2 - DEVOLUÇÃO"},
    };
    // Matched by position with the cells of `expected`: a column added or moved here must be added
    // or moved in each row above.
    const std::vector<std::string> cols = {"SEQUENCIAL_NOTA_ENTRADA",
                                           "CODIGO_MATERIAL",
                                           "NOTA_ENTRADA_COMPLEMENTO",
                                           "NOME_MATERIAL",
                                           "DESCONTO_ITEM",
                                           "FORNECEDOR",
                                           "ENDERECO_FORNECEDOR",
                                           "NOME_ALMOXARIFADO",
                                           "DESCRICAO_PROPRIEDADE_RURAL",
                                           "EMPENHO",
                                           "OBJETO_CUSTO",
                                           "DESC_ORDEM_COMPRA",
                                           "VENCIMENTO",
                                           "CATEGORIA"};
    EXPECT_EQ(Open(*q, cols), expected);
    // The columns are Oracle's: NOTA_ENTRADA.* first, in the table's order, then the aliases.
    q->Open();
    EXPECT_EQ(q->Fields(0).FieldName(), "SEQUENCIAL_NOTA_ENTRADA");
    EXPECT_EQ(q->Fields(6).FieldName(), "DATA_ENTRADA");
    // An Oracle DATE carries a time of day, so the field is a DateTime even where the stored value
    // is midnight.
    EXPECT_EQ(q->Fields(6).DataType(), FieldType::DateTime);
    // Open leaves the query on its first row, which is invoice 1, entered on 05/03/2024.
    EXPECT_EQ(q->FieldByName("DATA_ENTRADA").AsDateTime(), DateTime::Encode(2024, 3, 5));
    q->Close();
}

// Tries each filter alone, then all four together. BindMain sets all the parameters each time, so
// no filter is left over from the case before. Two columns are enough to tell the item rows apart.
TEST(SystemTexts, MainQueryFilters)
{
    ModuleDb db;
    auto q = MakeQuery(test::kQRelatorioBackup);
    const std::vector<std::string> key = {"SEQUENCIAL_NOTA_ENTRADA", "CODIGO_MATERIAL"};
    BindMain(*q, 200, 0, 0, 0);
    EXPECT_EQ(Open(*q, key), Table{}); // supplier 200 has only invoice 2, without items
    BindMain(*q, 0, 2, 0, 0);
    // Category 2 is the returns category, so the row from the returns branch is what remains.
    EXPECT_EQ(Open(*q, key), (Table{{"5", "P-77"}}));
    BindMain(*q, 0, 0, 1003, 0);
    EXPECT_EQ(Open(*q, key), (Table{{"3", "11"}}));
    BindMain(*q, 0, 0, 0, 2);
    EXPECT_EQ(Open(*q, key), (Table{{"3", "11"}}));
    BindMain(*q, 100, 1, 1001, 1);
    // The filters are joined by AND: supplier 100, category 1, number 1001 and company 1 all hold
    // for invoice 1, whose two items come back.
    EXPECT_EQ(Open(*q, key), (Table{{"1", "10"}, {"1", "9"}}));
}

// Uses the same parameters as the main query, but on the text that keeps invoices whose items are
// missing or out of stock. The six columns mix item, stock and header data, to show which of them
// turn null in such a row.
TEST(SystemTexts, MainQueryWithInvoicesWithoutItems)
{
    ModuleDb db;
    auto q = MakeQuery(test::kQRelatorioSemItens);
    BindMain(*q, 0, 0, 0, 0);
    // Now material 11 at stock 0 stays (no stock name), and invoice 2 gives one row whose item
    // columns are null; its header columns are there.
    const Table expected = {
        {"1", "10", "CENTRAL", "2", "1001", "Rua A 10"},
        {"1", "11", "<null>", "1", "1001", "Rua A 10"},
        {"1", "9", "CENTRAL", "1", "1001", "Rua A 10"},
        {"2", "<null>", "<null>", "<null>", "1002 a 1005", "Rua B "},
        {"3", "11", "FILIAL", "1", "1003", "Rua A 10"},
        {"5", "P-77", "FILIAL", "3", "1005", "Av C 5"},
    };
    // "Rua B " ends in a blank because supplier 200 has no house number: the concatenation keeps
    // the street and the separator and takes the null as empty, where supplier 100 gives "Rua A
    // 10".
    EXPECT_EQ(Open(*q, {"SEQUENCIAL_NOTA_ENTRADA", "CODIGO_MATERIAL", "NOME_ALMOXARIFADO", "QUANTIDADE",
                        "NOTA_ENTRADA_COMPLEMENTO", "ENDERECO_FORNECEDOR"}),
              expected);
}

// ---- Auxiliary queries ----

TEST(SystemTexts, TaxSummaryKeepsTheUnionOrderWithinEachNature)
{
    ModuleDb db;
    auto q = MakeQuery(test::kQTributacao);
    // This is the sequential number, 1, not the printed number 1001 that the main query filters
    // by.
    q->ParamByName("NOTA").SetAsFloat(1);
    const Table rows = Open(*q, {"CODIGO_NATUREZA_OPERACAO", "DESCRICAO", "CODIGO_SITUACAO_TRIBUTARIA",
                                 "BASE_TRIBUTADA", "ALIQUOTA_TRIBUTADA", "IMPOSTO_TRIBUTADA", "BASE_ISENTAS",
                                 "BASE_OUTRAS", "DESC_CFOP", "ORDEM"});
    // Rows come by nature, then by ORDEM, which gives each tax its place: ICMS 1, IPI 2, ICMS ST 3
    // and so on. Taxes agree with base times rate to two decimals: 150 at 1.65% is 2.475, shown as
    // 2.48, and 10 at 1.65% is 0.165, shown as 0.17.
    const Table expected = {
        {"1102", "ICMS", "0", "100", "18", "18", "0", "0", "CFOP 1102", "1"},
        {"1102", "ICMS", "40", "0", "0", "0", "50", "0", "CFOP 1102", "1"},
        {"1102", "IPI", "50", "100", "5", "5", "0", "0", "CFOP 1102", "2"},
        {"1102", "IPI", "53", "0", "0", "0", "0", "50", "CFOP 1102", "2"},
        {"1102", "ICMS ST", "0", "0", "0", "0", "0", "0", "CFOP 1102", "3"},
        {"1102", "ICMS ST", "40", "0", "0", "0", "0", "0", "CFOP 1102", "3"},
        {"1102", "PIS", "1", "150", "1.65", "2.48", "0", "0", "CFOP 1102", "4"},
        {"1102", "COFINS", "1", "150", "7.6", "11.4", "0", "0", "CFOP 1102", "5"},
        {"1102", "Dif. Aliquota", "40", "50", "6", "3", "0", "0", "CFOP 1102", "6"},
        {"1102", "CONTRIBUIÇÃO PREVIDENCIÁRIA", "<null>", "200", "11", "22", "0", "0", "CFOP 1102", "7"},
        {"2102", "ICMS", "0", "10", "12", "1.2", "0", "0", "CFOP 2102", "1"},
        // The item of nature 2102 has no IPI value nor ICMS ST columns: sums of NULL are NULL.
        {"2102", "IPI", "50", "10", "0", "<null>", "0", "0", "CFOP 2102", "2"},
        {"2102", "ICMS ST", "0", "<null>", "<null>", "<null>", "0", "0", "CFOP 2102", "3"},
        {"2102", "PIS", "1", "10", "1.65", "0.17", "0", "0", "CFOP 2102", "4"},
        {"2102", "COFINS", "1", "10", "7.6", "0.76", "0", "0", "CFOP 2102", "5"},
    };
    EXPECT_EQ(rows, expected);
    // ORDEM2 numbers the rows as the union produces them: increasing within each nature.
    q->Open();
    // One running maximum for each nature, starting at 0, so the first number of each must be at
    // least 1.
    std::int64_t last1102 = 0, last2102 = 0;
    for (; !q->Eof(); q->Next()) {
        const std::int64_t n = q->FieldByName("ORDEM2").AsInteger();
        // A reference, so the assignment at the end of the loop updates the counter of the row's
        // own nature. The two are kept apart because the rows are sorted by nature: the first 2102
        // row may carry a smaller number than the last 1102 row, and a single counter would then
        // fail.
        std::int64_t& last =
            q->FieldByName("CODIGO_NATUREZA_OPERACAO").AsInteger() == 1102 ? last1102 : last2102;
        EXPECT_GT(n, last);
        last = n;
    }
    // The numbering column comes after all the others, so it does not shift the positions of the
    // columns before it.
    EXPECT_EQ(q->FieldNames().back(), "ORDEM2");
    q->Close();
    // An invoice without items and without other taxes has an empty summary.
    q->ParamByName("NOTA").SetAsFloat(2);
    EXPECT_EQ(Open(*q, {"DESCRICAO"}), Table{});
}

// Looks up the cost objects behind one item line, given the invoice's sequential number and the
// material. The three rows cover an asset with a description, no asset at all, and an asset known
// just by its code.
TEST(SystemTexts, CostObjectsOfAnItemWithAndWithoutAssetDescription)
{
    ModuleDb db;
    auto q = MakeQuery(test::kQObjetoCustoEmpenho);
    q->ParamByName("NOTA").SetAsFloat(1);
    q->ParamByName("MATERIAL").SetAsFloat(10);
    Table rows = Open(*q, {"Objeto de Custo", "Empenho", "BEM", "Valor do Empenho"});
    // The check does not depend on the order of the rows: they are sorted as text, column by
    // column, and `expected` must be written in that same order.
    std::sort(rows.begin(), rows.end());
    const Table expected = {
        {"500 - MANUTENCAO", "700 - EMPENHO A", "B001 - TRATOR", "60"}, // asset with a description
        {"SEM OBJETO DE CUSTO", "700 - EMPENHO A", "<null>", "5"},      // no cost object, no asset
        {"SEM OBJETO DE CUSTO", "701 - EMPENHO B", "B002", "40"},       // asset without a description
    };
    EXPECT_EQ(rows, expected);
    q->Open();
    // Quoted aliases keep their blanks and mixed case, so the names are compared letter for
    // letter.
    EXPECT_EQ(q->FieldNames(),
              (std::vector<std::string>{"Objeto de Custo", "Empenho", "BEM", "Valor do Empenho"}));
    q->Close();
    // A null material code is looked up as material 0: nothing.
    q->ParamByName("MATERIAL").Clear();
    EXPECT_EQ(Open(*q, {"BEM"}), Table{});
}

// Reads the distribution of invoice 1 from two texts: the invoice's own cost rows, then those of
// its payables. Both give the same four columns, but they word a missing cost object differently:
// "999 - SEM OBJETO DE CUSTO" in the first, " - SEM OBJETO DE CUSTO" in the second.
TEST(SystemTexts, FinancialDistributionBothWays)
{
    ModuleDb db;
    auto q = MakeQuery(test::kQNotaEntradaCusto);
    q->ParamByName("NOTA").SetAsFloat(1);
    Table rows = Open(*q, {"SEQUENCIAL_NOTA_ENTRADA", "Empenho", "Objeto de Custo", "Valor"});
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Table{{"1", "700 - EMPENHO A", "500 - MANUTENCAO", "80"},
                           {"1", "701 - EMPENHO B", "999 - SEM OBJETO DE CUSTO", "20"}}));
    // The same query object takes the second text, and NOTA is bound again for it before it opens.
    q->SQL().SetText(test::kQCustoTituloPagar);
    q->ParamByName("NOTA").SetAsFloat(0); // 0: every invoice
    rows = Open(*q, {"SEQUENCIAL_NOTA_ENTRADA", "Empenho", "Objeto de Custo", "Valor"});
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Table{{"1", "700 - EMPENHO A", "500 - MANUTENCAO", "50"},
                           {"1", "701 - EMPENHO B", " - SEM OBJETO DE CUSTO", "7"}}));
}

// ---- The company list and the lookups ----

TEST(SystemTexts, CompanyListWithTheZeroNineMask)
{
    ModuleDb db;
    // Oracle's '09' mask pads to two digits and keeps a leading blank for the sign, so 1 prints as
    // " 01" inside the parentheses and 12 as " 12". The "<Todas>" row has code 0, the value that
    // the other texts take as no company filter, and it comes last despite its code.
    auto q = MakeQuery(test::kQEmpresa);
    // Company 3 is linked only to an employee without user name: the EXISTS fails for it.
    EXPECT_EQ(Open(*q, {"CODIGO_EMPRESA", "RAZAO_SOCIAL"}), (Table{{"1", "( 01) Alfa Comércio São João Ltda"},
                                                                   {"2", "( 02) Beta Indústria"},
                                                                   {"12", "( 12) Delta"},
                                                                   {"0", "<Todas>"}}));
}

// The wildcards travel in the bound value, not in the text, so the caller decides how wide the
// search is. The parameter is set as "WordSearch" and as "wordsearch": parameter names ignore
// case.
TEST(SystemTexts, SupplierAndCategoryLookups)
{
    ModuleDb db;
    auto q = MakeQuery(test::kLookupFornecedor);
    q->ParamByName("WordSearch").SetAsString("%UM%");
    EXPECT_EQ(Open(*q, {"Razão Social", "Código"}), (Table{{"FORNECEDOR UM", "100"}}));
    q->ParamByName("WordSearch").SetAsString("%um%"); // LIKE is case-sensitive
    EXPECT_EQ(Open(*q, {"Código"}), Table{});
    q->ParamByName("WordSearch").SetAsString("%%");
    // "%%" matches any name that is not null, so both suppliers come back.
    EXPECT_EQ(Open(*q, {"Código"}).size(), 2u);

    q->SQL().SetText(test::kLookupCategoria);
    // Accented capitals must match as whole characters, in the pattern and in the quoted column
    // names alike.
    q->ParamByName("wordsearch").SetAsString("%ÇÃO%");
    EXPECT_EQ(Open(*q, {"Descrição", "Sequencial"}), (Table{{"DEVOLUÇÃO", "2"}}));
}

// Runs the lookup in its two forms, with and without the period condition. The texts differ in
// their parameters too: the second has no dates, so just the supplier and the company are bound
// for it.
TEST(SystemTexts, InvoiceLookupWithAndWithoutPeriod)
{
    ModuleDb db;
    // Invoice 1001 is listed twice because two of its items, materials 10 and 9, are in stock; the
    // lookup does not merge equal rows.
    auto q = MakeQuery(test::kLookupNotaComPeriodo);
    q->ParamByName("fornecedor").SetAsInteger(0);
    q->ParamByName("CODIGO_EMPRESA").SetAsFloat(0);
    q->ParamByName("data_inicial").SetAsDate(DateTime::Encode(2024, 3, 1));
    q->ParamByName("data_final").SetAsDate(DateTime::Encode(2024, 3, 31));
    // One row per item line at a stock above 0; the returns branch adds invoice 5.
    EXPECT_EQ(Open(*q, {"Nota", "Série", "Esp.", "Entrada", "Empresa"}),
              (Table{{"1001", "1", "NF", "05/03/2024", "1"},
                     {"1001", "1", "NF", "05/03/2024", "1"},
                     {"1003", "2", "NFE", "31/03/2024", "2"},
                     {"1005", "1", "NFD", "20/03/2024", "1"}}));
    q->SQL().SetText(test::kLookupNotaSemPeriodo);
    q->ParamByName("fornecedor").SetAsInteger(100);
    q->ParamByName("CODIGO_EMPRESA").SetAsFloat(1);
    // Without the period, invoices 6 and 7 of supplier 100 and company 1 appear too.
    Table rows = Open(*q, {"Nota"});
    // 1003 is gone because it belongs to company 2, while 1005, from the returns branch, stays
    // even with supplier 100 asked for.
    EXPECT_EQ(rows, (Table{{"1001"}, {"1001"}, {"1005"}, {"1006"}, {"1007"}}));
}

// ---- The run's checks ----

TEST(SystemTexts, RunValidationQueries)
{
    // These checks ask whether a typed code exists: one row means yes, an empty result no.
    ModuleDb db;
    auto q = MakeQuery("SELECT codigo_fornecedor FORNECEDOR FROM ZORVA_MAT.Fornecedor \nWHERE "
                       "(codigo_fornecedor = :fornecedor)");
    q->ParamByName("fornecedor").SetAsInteger(200);
    EXPECT_EQ(Open(*q, {"FORNECEDOR"}), (Table{{"200"}}));
    q->ParamByName("fornecedor").SetAsInteger(201);
    EXPECT_EQ(Open(*q, {"FORNECEDOR"}), Table{});

    // Each of :fornecedor and :Empresa stands twice in the text but is bound once, by name. DECODE
    // turns a 0 into the column itself, so the condition compares the column with itself and holds
    // for any value that is not null.
    q->SQL().SetText("SELECT * FROM ZORVA_MAT.Nota_Entrada \n"
                     "  WHERE (CODIGO_FORNECEDOR = DECODE(:fornecedor,0,codigo_fornecedor,:fornecedor) )\n"
                     "  AND (Nota_Entrada = :nota_entrada) \n"
                     "  AND (Codigo_empresa = DECODE(:Empresa, 0, Codigo_Empresa, :Empresa))");
    q->ParamByName("fornecedor").SetAsInteger(0);
    q->ParamByName("nota_entrada").SetAsFloat(1002);
    q->ParamByName("empresa").SetAsInteger(0);
    EXPECT_EQ(Open(*q, {"SEQUENCIAL_NOTA_ENTRADA"}), (Table{{"2"}}));
    q->ParamByName("fornecedor").SetAsInteger(100); // invoice 1002 is supplier 200's
    EXPECT_EQ(Open(*q, {"SEQUENCIAL_NOTA_ENTRADA"}), Table{});
    q->ParamByName("fornecedor").SetAsInteger(0);
    q->ParamByName("nota_entrada").SetAsFloat(1004); // its supplier is null: never passes, not even with 0
    // With 0 the condition becomes null = null, which SQL does not count as true, so the invoice
    // is dropped.
    EXPECT_EQ(Open(*q, {"SEQUENCIAL_NOTA_ENTRADA"}), Table{});

    q->SQL().SetText("SELECT * FROM ZORVA_MAT.Categoria_Nota_Entrada e\nWHERE e.sequencial_categoria_entrada "
                     "= :categoria ");
    q->ParamByName("categoria").SetAsInteger(3);
    EXPECT_EQ(Open(*q, {"DESCRICAO", "INFORMAR_EQUIPAMENTO_ITEM"}), (Table{{"IMOBILIZADO", "1"}}));
}

// ---- The utility routines' texts ----

TEST(SystemTexts, UtilityRoutineTexts)
{
    // The statements build on one another: the company set by the block below is what GET_EMPRESA
    // returns in the two queries after it, so their order matters.
    ModuleDb db;
    auto q = MakeQuery("select RAZAO_SOCIAL NOME from ZORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q->ParamByName("empresa").SetAsFloat(1);
    EXPECT_EQ(Open(*q, {"NOME"}), (Table{{"Alfa Comércio São João Ltda"}}));

    q->SQL().SetText("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");
    q->ParamByName("empresa").SetAsFloat(2);
    q->ExecSQL();
    // The parameter was bound as a float; the routine stores it as an integer in the connection's
    // session, where later statements find it.
    EXPECT_EQ(db.conn->SessionValues()["EMPRESA"].AsInteger(), 2);

    q->SQL().Clear();
    q->SQL().Add("SELECT LOGOTIPO FROM ZORVA_FIS.EMPRESA");
    // A function without arguments is called without parentheses, as Oracle allows, so the name
    // must be resolved as a routine and not as a column.
    q->SQL().Add(" WHERE CODIGO_EMPRESA = ZORVA.PKG_ZORVA.GET_EMPRESA");
    q->Open();
    // The count shows that company 2 was found; without it, a null logo could not be told from a
    // missing row.
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_TRUE(q->FieldByName("LOGOTIPO").IsNull());
    q->Close();

    q->SQL().SetText("select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual");
    EXPECT_EQ(Open(*q, {"EMPRESA"}), (Table{{"2"}}));

    q->SQL().SetText("select user \"USER\" from dual");
    EXPECT_EQ(Open(*q, {"USER"}), (Table{{"ZORVA"}}));

    // A fixed clock makes SYSDATE exact. It has hours, minutes and seconds, so a result cut to the
    // day would fail.
    db.conn->SetClock([] { return DateTime::Encode(2024, 3, 5, 10, 20, 30); });
    q->SQL().SetText("SELECT SYSDATE \"Data\" FROM DUAL");
    q->Open();
    EXPECT_EQ(q->FieldByName("Data").DataType(), FieldType::DateTime);
    EXPECT_EQ(q->FieldByName("Data").AsDateTime(), DateTime::Encode(2024, 3, 5, 10, 20, 30));
    q->Close();

    // BuscaValor, one line and two lines; the key bound as text.
    q->SQL().SetText("SELECT Razao_Social FROM ZORVA_MAT.Fornecedor WHERE codigo_fornecedor = :1");
    // The parameter's name is the digit 1. Its text value "100" is compared with a numeric column,
    // so it must be converted as Oracle does.
    q->ParamByName("1").SetAsString("100");
    EXPECT_EQ(Open(*q, {"RAZAO_SOCIAL"}), (Table{{"FORNECEDOR UM"}}));
    q->ParamByName("1").SetAsString(""); // a null key: no row
    EXPECT_EQ(Open(*q, {"RAZAO_SOCIAL"}), Table{});
    // The second line is added before the first is replaced. The mixed text in between is not run:
    // the query opens once both lines belong together.
    q->SQL().Add("AND (Descricao like 'COM%')");
    q->SQL().Set(
        0, "SELECT Descricao FROM ZORVA_MAT.Categoria_Nota_Entrada WHERE Sequencial_Categoria_Entrada = :1");
    q->ParamByName("1").SetAsString("1");
    EXPECT_EQ(Open(*q, {"DESCRICAO"}), (Table{{"COMPRA"}}));

    q->SQL().SetText("SELECT Utiliza_Objeto_Custo_Entrada FROM ZORVA.CONFIG_ZORVA");
    // 'S' is the fixture's starting value; the clean-up tests below check whether it has become
    // 'Z'.
    EXPECT_EQ(Open(*q, {"UTILIZA_OBJETO_CUSTO_ENTRADA"}), (Table{{"S"}}));
    q->SQL().SetText("SELECT Data_Sistema_Custo_NE FROM ZORVA.CONFIG_ZORVA");
    q->Open();
    EXPECT_EQ(q->Fields(0).AsDateTime(), DateTime::Encode(2024, 1, 1));
    q->Close();
}

// Reads the handed-over rows, deletes them, then looks at what is left. In the pattern, % is the
// wildcard and the asterisks are plain characters, so a name must begin with exactly "*BDE*".
TEST(SystemTexts, SessionHandOffReadsAndDeletesOnlyItsRows)
{
    ModuleDb db;
    auto q = MakeQuery("select * from zorva.zorva_session where name like '*BDE*%' order by n_value");
    EXPECT_EQ(Open(*q, {"NAME", "C_VALUE", "N_VALUE"}),
              (Table{{"*BDE*LANGUAGE", "1", "1"}, {"*BDE*USER NAME", "JOAO", "2"}}));
    q->SQL().SetText("delete zorva.zorva_session where name like '*BDE*%'");
    q->ExecSQL();
    // The count is that of the DELETE just run and equals the two rows read before it.
    EXPECT_EQ(q->RowsAffected(), 2);
    // "*BDE*" in the middle of a name, and "*bde*" in small letters, are neither read nor deleted.
    q->SQL().SetText("select name from zorva.zorva_session order by n_value");
    EXPECT_EQ(Open(*q, {"NAME"}), (Table{{"HOST*BDE*PARAM"}, {"*bde*lower"}}));
    q->SQL().SetText("delete zorva.zorva_session where name like '*BDE*%'");
    q->ExecSQL(); // no matching rows: still runs
    EXPECT_EQ(q->RowsAffected(), 0);
}

// ---- Parts 1.2 and 1.5: blocks, roles, the error window ----

TEST(SystemTexts, AfterConnectStatements)
{
    ModuleDb db;
    // The role must exist, with its password, before SET ROLE can switch it on.
    CreateRole(*db.conn, "ZORVA_USER", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123");
    auto q = MakeQuery("SET ROLE ZORVA_USER IDENTIFIED BY ABCDEFGHIJKLMNOPQRSTUVWXYZ123");
    q->ExecSQL();
    EXPECT_EQ(db.conn->ActiveRole(), "ZORVA_USER");
    // A procedure without parameters is called by its bare name inside the block; its effect shows
    // in the session values.
    q->SQL().SetText("BEGIN ZORVA.SET_NLS_PARAMETERS; END;");
    q->ExecSQL();
    EXPECT_EQ(db.conn->SessionValues()["NLS"].AsString(), "PT-BR");
    q->SQL().SetText("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");
    q->ParamByName("empresa").SetAsFloat(7);
    q->ExecSQL();
    EXPECT_EQ(db.conn->SessionValues()["EMPRESA"].AsInteger(), 7);
}

TEST(SystemTexts, InconsistencyReviewBlocksAndList)
{
    ModuleDb db;
    // Set before the block runs, because the routine writes SYSDATE into the row it inserts.
    db.conn->SetClock([] { return DateTime::Encode(2024, 3, 5, 9, 0, 0); });
    auto q = MakeQuery("BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    q->ExecSQL();
    q->SQL().Clear();
    // Each piece is a line of its own, down to the last one, which holds a single blank; the
    // joined text must still parse.
    for (const char* line :
         {"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
          "  from zorva_fis.inconsistencia_contabilizacao i", "order by i.data,", "         i.especie", " "})
        q->SQL().Add(line);
    // The time shows because DATA is 09:00:00, not midnight. The alias DESCRICAO holds the whole
    // message, which is shorter than the 250 characters kept.
    EXPECT_EQ(Open(*q, {"CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO", "DESCRICAO"}),
              (Table{{"1", "05/03/2024 09:00:00", "77", "NF", "1001", "CONTA NAO INFORMADA"}}));
    // Two steps in one block: the routine marks the configuration, then the DELETE, in Oracle's
    // form without FROM, empties the list.
    auto clean = MakeQuery("BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                           "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    clean->ExecSQL();
    EXPECT_EQ(Open(*q, {"CHAVE"}), Table{});
    // Together with the empty list, the 'Z' proves that both steps ran and that their changes were
    // kept.
    EXPECT_EQ(db.One("SELECT UTILIZA_OBJETO_CUSTO_ENTRADA FROM ZORVA.CONFIG_ZORVA").AsString(), "Z");
}

// Makes the second step of the clean-up block fail after the first has changed a row, to show that
// a block succeeds or is undone as a whole.
TEST(SystemTexts, CleanUpBlockIsRolledBackWholeOnFailure)
{
    ModuleDb db;
    // With the table gone the routine can still run, since it touches just the configuration; the
    // DELETE after it cannot.
    db.Exec("DROP TABLE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
    auto clean = MakeQuery("BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                           "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    try {
        clean->ExecSQL();
        // Reached if nothing was thrown; it ends the test as failed.
        FAIL() << "the DELETE should fail";
    } catch (const EDatabaseError& e) {
        // The embedded engine's own error must arrive under Oracle's number and wording.
        EXPECT_EQ(e.Message(), "ORA-00942: table or view does not exist");
    }
    // The routine's update ran first and is undone with the block.
    EXPECT_EQ(db.One("SELECT UTILIZA_OBJETO_CUSTO_ENTRADA FROM ZORVA.CONFIG_ZORVA").AsString(), "S");
}

TEST(SystemTexts, ErrorMessageTranslation)
{
    ModuleDb db;
    auto q = MakeQuery("select zorva.pkg_erro.mensagem_erro(:1) mensagem from dual");
    q->ParamByName("1").SetAsString("ORA-00942: table or view does not exist");
    EXPECT_EQ(Open(*q, {"mensagem"}), (Table{{"Mensagem: ORA-00942: table or view does not exist"}}));
    q->ParamByName("1").SetAsString("");
    // Oracle treats an empty string as null, so the routine takes its null branch and no prefix
    // appears.
    EXPECT_EQ(Open(*q, {"MENSAGEM"}), (Table{{"<null>"}}));
}

// ---- Parts 3.1 to 3.3: the texts the lookup dialogs compose ----

TEST(SystemTexts, SimpleLookupReorderedText)
{
    ModuleDb db;
    // S of the supplier lookup after a click on "Razão Social" (the simple lookup's title-click sort).
    auto q = MakeQuery("SELECT razao_social \"Razão Social\", Codigo_Fornecedor \"Código\"\r\n  FROM "
                       "ZORVA_MAT.Fornecedor\r\n "
                       " where razao_social like :wordsearch order by \"Razão Social\" ASC /* ORDER ASC */");
    // "FORNECEDOR DOIS" sorts before "FORNECEDOR UM", so ascending gives 200 then 100. The sort is
    // by the quoted alias, and the comment at the end of the text must not affect it.
    q->ParamByName("wordsearch").SetAsString("%FORNECEDOR%");
    EXPECT_EQ(Open(*q, {"Código"}), (Table{{"200"}, {"100"}}));
    q->SQL().SetText("SELECT razao_social \"Razão Social\", Codigo_Fornecedor \"Código\"\r\n  FROM "
                     "ZORVA_MAT.Fornecedor\r\n "
                     " where razao_social like :wordsearch order by \"Razão Social\" DESC /* ORDER DESC */");
    q->ParamByName("wordsearch").SetAsString("%FORNECEDOR%");
    EXPECT_EQ(Open(*q, {"Código"}), (Table{{"100"}, {"200"}}));
}

// Builds the dialog's text line by line and then changes single lines by index: 1 is the inner
// query, 4 the WHERE, 6 the ORDER BY. The inner query holds a line break of its own but still
// counts as one line, and the indexes rely on that.
TEST(SystemTexts, SearchLookupComposedText)
{
    ModuleDb db;
    auto q = std::make_unique<Query>();
    q->SetDatabaseName("Data_Base");
    for (const char* line : {"SELECT * FROM (",
                             "SELECT razao_social \"Razão Social\", Codigo_Fornecedor \"Código\", Numero\n  "
                             "FROM ZORVA_MAT.Fornecedor",
                             ")", "/* Clausula WHERE */", "WHERE Upper(\"Razão Social\") LIKE '%DOIS%' ",
                             "/* Clausula ORDER BY */", "ORDER BY \"Código\""})
        q->SQL().Add(line);
    // Numero is written without quotes, so its name comes out in capitals, while the quoted
    // aliases keep their case.
    EXPECT_EQ(Open(*q, {"Razão Social", "Código", "NUMERO"}), (Table{{"FORNECEDOR DOIS", "200", "<null>"}}));
    // A title click on a column holding NULLs: NULLs last ascending, first descending.
    q->SQL().Set(4, "WHERE \"Código\" >= '0' ");
    // Supplier 100 has a number and supplier 200 has none, so the place of the null decides the
    // order in both directions.
    q->SQL().Set(6, "ORDER BY \"NUMERO\"");
    EXPECT_EQ(Open(*q, {"Código"}), (Table{{"100"}, {"200"}}));
    q->SQL().Set(6, "ORDER BY \"NUMERO\" DESC");
    EXPECT_EQ(Open(*q, {"Código"}), (Table{{"200"}, {"100"}}));
    // Lower with accented letters.
    q->SQL().Set(1, "SELECT DESCRICAO \"Descrição\" FROM ZORVA_MAT.Categoria_nota_entrada");
    // Lower must turn "DEVOLUÇÃO" into "devolução", Ç and à included; a conversion of the plain
    // letters A to Z alone would find nothing.
    q->SQL().Set(4, "WHERE Lower(\"Descrição\") LIKE '%devolução%' ");
    // The old sort line is emptied because the new inner query has no NUMERO column to sort by.
    q->SQL().Set(6, "");
    EXPECT_EQ(Open(*q, {"Descrição"}), (Table{{"DEVOLUÇÃO"}}));
}

TEST(SystemTexts, MultiSelectLookupComposedText)
{
    ModuleDb db;
    auto q = std::make_unique<Query>();
    q->SetDatabaseName("Data_Base");
    // The last line continues the WHERE with an AND across a comment, so the comment must be
    // skipped without ending the condition. SEL is a constant 0 computed by the inner query.
    for (const char* line :
         {"SELECT T.*  FROM (",
          "SELECT 0 SEL, CODIGO_ALMOXARIFADO CODIGO, NOME, ATIVO FROM ZORVA_MAT.ALMOXARIFADO", ") T ",
          "/* Clausula WHERE */", "WHERE \"NOME\" LIKE '%L%' ", "/* Clausula ORDER BY */", " AND ATIVO = 1 "})
        q->SQL().Add(line);
    EXPECT_EQ(Open(*q, {"SEL", "CODIGO", "NOME", "ATIVO"}), (Table{{"0", "1", "CENTRAL", "1"}}));
    // '%L%' matches both CENTRAL and FILIAL; ATIVO decides which one is returned, so changing this
    // line alone swaps the result from 1 to 2.
    q->SQL().Set(6, " AND ATIVO = 0 ");
    EXPECT_EQ(Open(*q, {"CODIGO"}), (Table{{"2"}}));
}

} // namespace
} // namespace zorva
