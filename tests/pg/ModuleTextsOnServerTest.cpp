// The module's own SQL texts, exactly as the module holds them, on both engines: the fixture of
// tests/sqlite/SystemFixture.h created on a PostgreSQL server through the driver (its Oracle DDL
// and rows translated by the PostgreSQL printer, its routines in PL/pgSQL), and on the embedded
// engine; each text, under several values of its parameters, gives the same columns and rows on
// both. Runs on the server ZORVA_TEST_PG names, in a database of its own; skips without it.
#include "tests/pg/ModuleOnServer.h"
#include "tests/sqlite/SystemFixture.h"
#include "tests/sqlite/SystemTexts.h"

#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleDialect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace zorva {
namespace {

// A value as text for comparing engines: numbers by their value (the server's NUMERIC and the
// engine's REAL alike), dates in ISO form.
std::string Canonical(const Value& v)
{
    switch (v.Kind()) {
    case ValueKind::Null:
        return "<null>";
    case ValueKind::Integer:
    case ValueKind::Float: {
        char buf[64];
        // 12 significant digits: the engine computes in doubles, the server exactly.
        const auto r = std::to_chars(buf, buf + sizeof buf, v.AsFloat(), std::chars_format::general, 12);
        return std::string(buf, r.ptr);
    }
    case ValueKind::DateTime:
        return v.AsDateTime().ToIso();
    default:
        return v.AsString();
    }
}

struct Result {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows; // sorted: ties of ORDER BY may come in any order
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Result& r)
{
    for (const auto& c : r.columns)
        out << c << " | ";
    out << "\n";
    for (const auto& row : r.rows) {
        for (const auto& v : row)
            out << v << " | ";
        out << "\n";
    }
    return out;
}

// `inOrder`: the rows as they came, for a text whose ORDER BY decides every place.
Result RunText(Connection& conn, const std::string& text, const std::map<std::string, Value>& binds,
               bool inOrder = false)
{
    auto st = conn.Prepare(text);
    for (const std::string& name : st->ParamNames()) {
        const auto it = binds.find(name);
        st->Bind(name, it == binds.end() ? Value() : it->second);
    }
    st->Execute();
    Result r;
    for (int i = 0; i < st->ColumnCount(); ++i)
        r.columns.push_back(st->Column(i).Name);
    std::vector<Value> row;
    while (st->Fetch(row)) {
        std::vector<std::string> out;
        for (const Value& v : row)
            out.push_back(Canonical(v));
        r.rows.push_back(std::move(out));
    }
    if (!inOrder) std::sort(r.rows.begin(), r.rows.end());
    return r;
}

class ModuleTextsOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        const std::string address = test::ModuleOnServer::ServerAddress(why);
        if (address.empty()) GTEST_SKIP() << why;
        fixture =
            std::make_unique<test::ModuleOnServer>(address, "zorva_texts_" + std::to_string(::getpid()));
        server = &fixture->Connection();
    }

    // `text` under each set of values gives the same result on both engines, rows or not.
    // Gives the rows counted over every set, so a test can tell that it compared some.
    size_t ExpectSameOnBoth(const std::string& text,
                            const std::vector<std::map<std::string, Value>>& bindSets)
    {
        size_t rows = 0;
        for (const auto& binds : bindSets) {
            const Result here = RunText(*embedded.conn, text, binds);
            const Result there = RunText(*server, text, binds);
            EXPECT_EQ(there, here) << text;
            rows += here.rows.size();
        }
        return rows;
    }

    test::SystemDb embedded;
    std::unique_ptr<test::ModuleOnServer> fixture;
    PgConnection* server = nullptr;
};

std::map<std::string, Value> Main(std::int64_t fornecedor, std::int64_t categoria, double nota,
                                  double empresa)
{
    return {{"DATA_INICIAL", Value(DateTime::Encode(2024, 3, 1))},
            {"DATA_FINAL", Value(DateTime::Encode(2024, 3, 31))},
            {"FORNECEDOR", Value(fornecedor)},
            {"CATEGORIA", Value(categoria)},
            {"NOTA", Value(nota)},
            {"CODIGO_EMPRESA", Value(empresa)}};
}

TEST_F(ModuleTextsOnServer, MainQueriesGiveTheSameRowsForEveryFilter)
{
    const std::vector<std::map<std::string, Value>> filters = {
        Main(0, 0, 0, 0), Main(100, 0, 0, 0), Main(0, 2, 0, 0), Main(0, 0, 1, 0), Main(0, 0, 0, 2),
    };
    EXPECT_GT(ExpectSameOnBoth(test::kQRelatorioBackup, filters), 5u);
    EXPECT_GT(ExpectSameOnBoth(test::kQRelatorioSemItens, filters), 5u);
}

TEST_F(ModuleTextsOnServer, PerInvoiceAndPerItemQueriesGiveTheSameRows)
{
    std::vector<std::map<std::string, Value>> invoices;
    for (double nota : {0.0, 1.0, 2.0, 3.0, 5.0})
        invoices.push_back({{"NOTA", Value(nota)}, {"CODIGO_EMPRESA", Value(1.0)}});
    EXPECT_GT(ExpectSameOnBoth(test::kQTributacao, invoices), 0u);
    EXPECT_GT(ExpectSameOnBoth(test::kQNotaEntradaCusto, invoices), 0u);
    EXPECT_GT(ExpectSameOnBoth(test::kQCustoTituloPagar, invoices), 0u);
    // One statement run again with other values, as the report runs it per invoice: "0 means all"
    // takes its form from each run's value.
    // Outside a transaction, then inside one (where rows come through a cursor).
    auto again = server->Prepare(test::kQTributacao);
    for (double nota : {1.0, 0.0, 2.0, 0.0, -1.0, 1.0, 0.0, 2.0}) {
        if (nota < 0) {
            server->StartTransaction();
            continue;
        }
        again->Bind("NOTA", Value(nota));
        again->Bind("CODIGO_EMPRESA", Value(1.0));
        again->Execute();
        size_t rows = 0;
        std::vector<Value> row;
        while (again->Fetch(row))
            ++rows;
        EXPECT_EQ(rows, RunText(*embedded.conn, test::kQTributacao,
                                {{"NOTA", Value(nota)}, {"CODIGO_EMPRESA", Value(1.0)}})
                            .rows.size())
            << nota;
    }
    server->Commit();
    EXPECT_GT(
        ExpectSameOnBoth(test::kQObjetoCustoEmpenho, {{{"NOTA", Value(1.0)}, {"MATERIAL", Value(10.0)}},
                                                      {{"NOTA", Value(1.0)}, {"MATERIAL", Value()}},
                                                      {{"NOTA", Value(3.0)}, {"MATERIAL", Value(11.0)}}}),
        0u);
}

TEST_F(ModuleTextsOnServer, CompanyListAndLookupsGiveTheSameRows)
{
    EXPECT_GT(ExpectSameOnBoth(test::kQEmpresa, {{}}), 0u);
    // LIKE is case-sensitive on both, accents included.
    const std::vector<std::map<std::string, Value>> words = {{{"WORDSEARCH", Value("%%")}},
                                                             {{"WORDSEARCH", Value("%UM%")}},
                                                             {{"WORDSEARCH", Value("%um%")}},
                                                             {{"WORDSEARCH", Value("%ÇÃO%")}}};
    EXPECT_GT(ExpectSameOnBoth(test::kLookupFornecedor, words), 0u);
    EXPECT_GT(ExpectSameOnBoth(test::kLookupCategoria, words), 0u);
    EXPECT_GT(ExpectSameOnBoth(test::kLookupNotaComPeriodo, {Main(0, 0, 0, 0)}), 0u);
    EXPECT_GT(ExpectSameOnBoth(test::kLookupNotaSemPeriodo, {Main(0, 0, 0, 0)}), 0u);
}

// The session's texts of the data module (src/data): PL/SQL blocks calling package procedures, a
// package function without parentheses, USER, SYSDATE and DUAL, DELETE without FROM.
TEST_F(ModuleTextsOnServer, SessionTextsRunAsTheDataModuleWritesThem)
{
    auto block = server->Prepare("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");
    block->Bind("EMPRESA", Value(std::int64_t{2}));
    block->Execute();
    server->Prepare("BEGIN ZORVA.SET_NLS_PARAMETERS; END;")->Execute();
    const Result company = RunText(*server, "select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual", {});
    EXPECT_EQ(company, (Result{{"EMPRESA"}, {{"2"}}}));
    const Result user = RunText(*server, "select user \"USER\" from dual", {});
    ASSERT_EQ(user.rows.size(), 1u);
    EXPECT_EQ(user.columns, std::vector<std::string>{"USER"});
    EXPECT_EQ(user.rows[0][0], server->UserName());
    auto now = server->Prepare("SELECT SYSDATE \"Data\" FROM DUAL");
    now->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(now->Fetch(row));
    EXPECT_EQ(now->Column(0).Name, "Data");
    EXPECT_LT(std::abs(row.at(0).AsDateTime() - DateTime::Now()),
              1.0 / 24 / 60); // the server's clock, local time
    const std::string insert = "INSERT INTO ZORVA.ZORVA_SESSION (NAME) VALUES ('*BDE*1')";
    const std::string remove = "delete zorva.zorva_session where name like '*BDE*%'";
    server->Prepare(insert)->Execute();
    embedded.Exec(insert);
    auto del = server->Prepare(remove);
    del->Execute();
    EXPECT_EQ(del->RowsAffected(), embedded.Exec(remove));
    EXPECT_GE(del->RowsAffected(), 1);
}

// Found comparing the report's PDFs on both engines: the tax summary numbers its lines with ROWNUM
// over a UNION ALL of grouped blocks, and the server, grouping by hashing, gave the groups (and so
// the numbers) in another order than the embedded engine, which gives them by their keys, NULL first;
// the cost-object lists (DISTINCT, no ORDER BY) and item lines of one material (tied in the main
// query's ORDER BY) came in another order too.
TEST_F(ModuleTextsOnServer, RowsComeInTheEmbeddedEnginesOrderWhereTheTextLeavesItOpen)
{
    std::vector<std::string> setup = {"CREATE TABLE ZORVA.ORDEM_TESTE (K NUMBER, J NUMBER, X NUMBER)"};
    for (int i = 0; i < 60; ++i)
        setup.push_back("INSERT INTO ZORVA.ORDEM_TESTE VALUES (" +
                        (i % 7 == 0 ? std::string("NULL") : std::to_string((i * 37) % 23)) + ", " +
                        std::to_string(i % 3) + ", " + std::to_string(i) + ")");
    for (const std::string& s : setup) {
        embedded.Exec(s);
        server->Prepare(s)->Execute();
    }
    // Grouping by hashing, as the server chooses for larger tables.
    server->RunScript("SET enable_sort = off");
    const std::string text =
        "SELECT V.*, ROWNUM N FROM ("
        "  SELECT K, J, SUM(X) S FROM ZORVA.ORDEM_TESTE GROUP BY K, J"
        "  UNION ALL"
        "  SELECT K, NULL, COUNT(*) FROM ZORVA.ORDEM_TESTE WHERE K IS NULL OR K > 15 GROUP BY K"
        ") V ORDER BY K, N";
    const Result here = RunText(*embedded.conn, text, {}, true);
    EXPECT_GT(here.rows.size(), 40u);
    EXPECT_EQ(RunText(*server, text, {}, true), here);
    // Rows no ORDER BY places: DISTINCT keeps each row where it first came, ties of an ORDER BY
    // keep the order the rows came in, groups come by their keys.
    for (const char* ordered :
         {"SELECT DISTINCT J, K FROM ZORVA.ORDEM_TESTE", "SELECT X, K FROM ZORVA.ORDEM_TESTE ORDER BY J",
          "SELECT * FROM (SELECT J, X FROM ZORVA.ORDEM_TESTE WHERE K > 3) V ORDER BY J",
          "SELECT K, COUNT(*) N FROM ZORVA.ORDEM_TESTE GROUP BY K"})
        EXPECT_EQ(RunText(*server, ordered, {}, true), RunText(*embedded.conn, ordered, {}, true)) << ordered;
    // The tax summary itself, over every invoice.
    EXPECT_EQ(RunText(*server, test::kQTributacao, {{"NOTA", Value(0.0)}}, true),
              RunText(*embedded.conn, test::kQTributacao, {{"NOTA", Value(0.0)}}, true));
}

TEST_F(ModuleTextsOnServer, InstrFindsTheSameOccurrenceOnBoth)
{
    // clang-format off
    const std::string text = "SELECT INSTR('banana', 'an') A, INSTR('banana', 'an', 3) B, INSTR('banana', 'an', 1, 2) C,"
                             " INSTR('banana', 'an', 1, 3) D, INSTR('banana', 'a', -1) E, INSTR('banana', 'a', -1, 3) F,"
                             " INSTR('banana', 'an', -3) G, INSTR('banana', 'an', 0) H, INSTR('banana', 'an', 9) I,"
                             " INSTR(NULL, 'a', 1, 1) J, INSTR('banana', 'a', NULL) K, INSTR(12312, 23, 3) L,"
                             " INSTR('ação ação', 'ção', 2, 2) M, INSTR('banana', 'a', 2.9, 1.9) N FROM DUAL";
    // clang-format on
    const Result here = RunText(*embedded.conn, text, {});
    EXPECT_EQ(here.rows, (std::vector<std::vector<std::string>>{{"2", "4", "4", "0", "6", "2", "4", "0", "0",
                                                                 "<null>", "<null>", "0", "7", "2"}}));
    EXPECT_EQ(RunText(*server, text, {}), here);
}

// The server says how often a routine may run: a stable or immutable one called on a block's columns
// is computed in the block's FROM (where the server computes it once per distinct arguments), a
// volatile one as often as written. Told by the statements the connection prepared.
TEST_F(ModuleTextsOnServer, OnlyRoutinesTheServerCallsStableAreComputedOncePerArguments)
{
    server->RunScript(R"SQL(
        CREATE TABLE "ZORVA"."CHAMADAS" ("X" numeric);
        INSERT INTO "ZORVA"."CHAMADAS" VALUES (1), (1), (2), (NULL);
        CREATE FUNCTION "ZORVA"."PKG_T.VOLATIL"(x numeric) RETURNS numeric LANGUAGE sql AS 'SELECT x + 1';
        CREATE FUNCTION "ZORVA"."PKG_T.ESTAVEL"(x numeric) RETURNS numeric LANGUAGE sql STABLE AS 'SELECT x + 2';
        CREATE FUNCTION "ZORVA"."PKG_T.IMUTAVEL"(x numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT x + 3';
    )SQL");
    EXPECT_EQ(RunText(*server,
                      "SELECT C.X, ZORVA.PKG_T.VOLATIL(C.X) A, ZORVA.PKG_T.ESTAVEL(C.X) B, "
                      "ZORVA.PKG_T.IMUTAVEL(X) D FROM ZORVA.CHAMADAS C",
                      {}, true),
              (Result{{"X", "A", "B", "D"},
                      {{"1", "2", "3", "4"},
                       {"1", "2", "3", "4"},
                       {"2", "3", "4", "5"},
                       {"<null>", "<null>", "<null>", "<null>"}}}));
    server->RunScript(R"SQL(CREATE TABLE "ZORVA"."PREPARADAS" AS
                            SELECT statement AS "TEXTO" FROM pg_prepared_statements WHERE statement LIKE '%CHAMADAS%')SQL");
    const Result prepared = RunText(*server, "SELECT TEXTO FROM ZORVA.PREPARADAS", {});
    ASSERT_EQ(prepared.rows.size(), 1u);
    const std::string& text = prepared.rows[0][0];
    EXPECT_NE(text.find("\"ZORVA\".\"PKG_T.VOLATIL\"(\"C\".\"X\") AS \"A\""), std::string::npos) << text;
    EXPECT_NE(text.find("LATERAL (SELECT \"ZORVA\".\"PKG_T.ESTAVEL\"(\"C\".\"X\")"), std::string::npos)
        << text;
    EXPECT_NE(text.find("LATERAL (SELECT \"ZORVA\".\"PKG_T.IMUTAVEL\"(\"X\")"), std::string::npos) << text;
}

// SUBSTR with literal positions runs as the server's built-in, with the rest as ours: both keep
// Oracle's rules (position 0 as 1, an empty result NULL, a number as Oracle writes it).
TEST_F(ModuleTextsOnServer, SubstrCutsTheSameTextOnBoth)
{
    // clang-format off
    const std::string text = "SELECT SUBSTR('banana', 0, 2) A, SUBSTR('banana', 1, 2) B, SUBSTR('banana', 1, 0) C,"
                             " SUBSTR('banana', 3) D, SUBSTR('banana', 7) E, SUBSTR('banana', 7, 2) F,"
                             " SUBSTR(NULL, 1, 2) G, SUBSTR(12345, 2, 3) H, SUBSTR(0.5, 1, 2) I,"
                             " SUBSTR('ação', 2, 2) J, SUBSTR('banana', -3, 2) K, SUBSTR('banana', 0) L,"
                             " SUBSTR(-1.5, 1, 3) M, SUBSTR('banana', 2, 250) N FROM DUAL";
    // clang-format on
    const Result here = RunText(*embedded.conn, text, {});
    EXPECT_EQ(here.rows, (std::vector<std::vector<std::string>>{{"ba", "ba", "<null>", "nana", "<null>",
                                                                 "<null>", "<null>", "234", ".5", "çã", "an",
                                                                 "banana", "-1.", "anana"}}));
    EXPECT_EQ(RunText(*server, text, {}), here);
}

} // namespace
} // namespace zorva
