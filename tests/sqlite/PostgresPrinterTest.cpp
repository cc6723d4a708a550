// The translator's second printer: the same Oracle texts printed for PostgreSQL, where its SQL
// differs from SQLite's (OracleDialect.h). What the printed texts do on a real server is tested in
// tests/pg (ModuleTextsOnServerTest.cpp, against the embedded engine's rows); here, the text itself,
// with no server.
#include "platform/sqlite/OracleDialect.h"
#include "platform/sqlite/OracleTranslator.h"

#include <gtest/gtest.h>

#include <map>

namespace zorva::oracle {
namespace {

// Two tables of schema S and one package function.
class SmallCatalog : public Catalog {
public:
    std::optional<std::string> ResolveTable(const std::string& name) override
    {
        if (name == "DUAL") return "zorva_ora.dual";
        return std::nullopt;
    }
    std::vector<std::string> Columns(const std::string& physical) override
    {
        if (physical == "S.A") return {"ID", "NAME", "WHEN_AT"};
        if (physical == "S.B") return {"ID", "A_ID", "AMOUNT"};
        return {};
    }
    std::string ColumnType(const std::string& physical, const std::string& column) override
    {
        static const std::map<std::string, std::string> types = {
            {"S.A.ID", "NUMBER(10)"}, {"S.A.NAME", "VARCHAR2(20)"}, {"S.A.WHEN_AT", "DATE"},
            {"S.B.ID", "NUMBER(10)"}, {"S.B.A_ID", "NUMBER(10)"},   {"S.B.AMOUNT", "NUMBER(15,2)"}};
        const auto it = types.find(physical + "." + column);
        return it == types.end() ? std::string() : it->second;
    }
    std::optional<RoutineInfo> FindRoutine(const std::string& dottedName) override
    {
        if (dottedName == "S.PKG.FN") return RoutineInfo{"S.PKG.FN", 0, 1, true};
        if (dottedName == "S.PKG.SET_IT") return RoutineInfo{"S.PKG.SET_IT", 1, 1, false};
        return std::nullopt;
    }
    std::string CurrentSchema() override { return "S"; }
};

std::string Printed(const std::string& oracle, const Dialect& dialect)
{
    SmallCatalog catalog;
    const Program p = Translate(oracle, catalog, dialect);
    return p.steps.at(0).text.sql;
}

TEST(PostgresPrinter, PrintsEachPointWhereTheEnginesDiffer)
{
    struct Case {
        const char* oracle;
        const char* postgres; // a part the PostgreSQL text holds
        const char* sqlite;   // the same point in SQLite's text
    };
    // clang-format off
    const Case cases[] = {
        // schema-qualified tables, names kept in capitals, parameters
        {"select name from s.a where id = :k",        "FROM \"S\".\"A\" AS \"A\" WHERE (\"ID\" = zorva_ora.num($1))",
                                                      "FROM \"S.A\" AS A WHERE (ID = ORA_NUM(?1))"},
        // DECODE matches NULL with NULL
        {"select decode(name, 'a', 'x', 'y') v from s.a", "\"NAME\" IS NOT DISTINCT FROM 'a'",      "NAME IS 'a'"},
        // || with Oracle's NULL and number rules
        {"select name || id v from s.a",              "NULLIF(CONCAT(zorva_ora.text(\"NAME\"), zorva_ora.text(\"ID\")), '')", "ORA_CONCAT(NAME, ID)"},
        // + - * / with Oracle's conversions and date arithmetic
        {"select when_at + 1 v from s.a",             "(\"WHEN_AT\" OPERATOR(zorva_ora.+) 1)",      "ORA_ADD(WHEN_AT, 1)"},
        {"select id / 2 v from s.a",                  "OPERATOR(zorva_ora./)",                       "ORA_DIV(ID, 2)"},
        // text meeting a number
        {"select id from s.a where id = '7'",         "zorva_ora.num('7')",                          "ORA_NUM('7')"},
        // Oracle's functions: ours where PostgreSQL's differ, the built-in where exact
        {"select substr(name, 0, 2) v from s.a",      "NULLIF(substr(zorva_ora.text(\"NAME\"), 1, 2), '')", "ORA_SUBSTR(NAME, 0, 2)"},
        {"select trim(name) v from s.a",              "NULLIF(btrim(zorva_ora.text(\"NAME\")), '')", "ORA_TRIM(NAME)"},
        {"select greatest(id, 2) v from s.a",         "GREATEST(\"ID\", 2)",                          "MAX(ID, 2)"},
        // outer joins: the tables before a LEFT JOIN joined so that its ON may name any of them
        {"select a.name from s.a a, s.b b, s.b c where c.a_id(+) = a.id and b.a_id = a.id",
                                                      "CROSS JOIN \"S\".\"B\" AS \"B\" LEFT JOIN",   "AS B LEFT JOIN"},
        // package routines with and without parentheses, USER and DUAL
        {"select s.pkg.fn v from dual",               "\"S\".\"PKG.FN\"()",                           "\"S.PKG.FN\"()"},
        {"select pkg.fn(1) v from dual",              "FROM \"zorva_ora\".\"dual\"",                  "\"S.PKG.FN\"(1)"},
        // DDL: Oracle's types, an index in its table's schema, DEFAULT SYSDATE
        {"create table s.c (id number(10), name varchar2(20), at date default sysdate, pic blob)",
                                                      "\"ID\" NUMERIC(10), \"NAME\" VARCHAR(20), \"AT\" TIMESTAMP(0) DEFAULT LOCALTIMESTAMP(0), \"PIC\" BYTEA",
                                                      "ID NUMBER(10), NAME VARCHAR2(20), AT DATE DEFAULT"},
        {"create index s.c_name on s.a (name)",       "INDEX \"C_NAME\" ON \"S\".\"A\"",             "INDEX \"S.C_NAME\" ON \"S.A\""},
        // INSTR from a position, for an occurrence
        {"select instr(name, 'a', 2, 1) v from s.a",  "zorva_ora.instr(zorva_ora.text(\"NAME\"), zorva_ora.text('a'), 2, 1)",
                                                      "ORA_INSTR(NAME, 'a', 2, 1)"},
        // rows in the embedded engine's order where the text leaves it open: groups by their keys,
        // a plain block's rows as stored, DISTINCT where each row first came, ties as they came
        {"select id, count(*) n from s.a group by id", "GROUP BY \"ID\" ORDER BY \"ID\" NULLS FIRST",
                                                      "GROUP BY ID"},
        {"select name from s.a",                      "FROM \"S\".\"A\" AS \"A\" ORDER BY \"A\".ctid NULLS FIRST",
                                                      "FROM \"S.A\" AS A"},
        {"select distinct name from s.a",             "row_number() OVER (ORDER BY \"A\".ctid) AS \"ZORVA$SEEN\"",
                                                      "SELECT DISTINCT "},
        {"select name from s.a order by id",          "NULLS LAST, row_number() OVER ()",           "NULLS LAST"},
        {"select v.*, rownum n from (select id, count(*) c from s.a group by id union all "
         "select a_id, count(*) from s.b group by a_id) v",
                                                      "ORDER BY \"ID\" NULLS FIRST) UNION ALL (SELECT",
                                                      "row_number() OVER ()"},
        // DELETE without FROM
        {"delete s.a where id = 1",                   "DELETE FROM \"S\".\"A\" AS \"A\"",            "DELETE FROM \"S.A\" AS A"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string pg = Printed(c.oracle, PostgresDialect());
        const std::string lite = Printed(c.oracle, SqliteDialect());
        EXPECT_NE(pg.find(c.postgres), std::string::npos) << c.oracle << "\n" << pg;
        EXPECT_NE(lite.find(c.sqlite), std::string::npos) << c.oracle << "\n" << lite;
    }
}

// SUBSTR with whole-number literals is the server's built-in, which it runs inline; whatever else
// (a bind, a negative or fractional position, a length below 1, an expression) calls ours, whose
// rules the built-in would not keep.
TEST(PostgresPrinter, SubstrWithLiteralPositionsIsTheBuiltIn)
{
    struct Case {
        const char* oracle;
        const char* postgres;
    };
    // clang-format off
    const Case cases[] = {
        {"substr(name, 1, 250)",  "NULLIF(substr(zorva_ora.text(\"NAME\"), 1, 250), '')"},
        {"substr(name, 0, 100)",  "NULLIF(substr(zorva_ora.text(\"NAME\"), 1, 100), '')"},
        {"substr(name, 3)",       "NULLIF(substr(zorva_ora.text(\"NAME\"), 3), '')"},
        {"substr(id, 2, 1)",      "NULLIF(substr(zorva_ora.text(\"ID\"), 2, 1), '')"},
        {"substr(name, 1, 0)",    "zorva_ora.substr(\"NAME\", 1, 0)"},
        {"substr(name, -2)",      "zorva_ora.substr(\"NAME\", "},
        {"substr(name, 1.5, 2)",  "zorva_ora.substr(\"NAME\", 1.5, 2)"},
        {"substr(name, :p, 2)",   "zorva_ora.substr(\"NAME\", $1, 2)"},
        {"substr(name, 1, :n)",   "zorva_ora.substr(\"NAME\", 1, $1)"},
        {"substr(name, id, 2)",   "zorva_ora.substr(\"NAME\", \"ID\", 2)"},
        {"substr(name, 1, 9999999999)", "zorva_ora.substr(\"NAME\", 1, 9999999999)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string oracle = std::string("select ") + c.oracle + " v from s.a";
        EXPECT_NE(Printed(oracle, PostgresDialect()).find(std::string("SELECT ") + c.postgres),
                  std::string::npos)
            << oracle << "\n"
            << Printed(oracle, PostgresDialect());
    }
}

TEST(PostgresPrinter, BlocksAndCallsKeepTheRoutineAndItsArguments)
{
    SmallCatalog catalog;
    const Program p = Translate("BEGIN S.PKG.SET_IT(:e); END;", catalog, PostgresDialect());
    ASSERT_EQ(p.steps.size(), 1u);
    EXPECT_EQ(p.steps[0].kind, Step::Call);
    EXPECT_EQ(p.steps[0].routine.name, "S.PKG.SET_IT");
    EXPECT_EQ(p.steps[0].text.sql, "SELECT $1");
    EXPECT_EQ(PostgresDialect().Routine(p.steps[0].routine.name, "$1"), "\"S\".\"PKG.SET_IT\"($1)");
}

} // namespace
} // namespace zorva::oracle
