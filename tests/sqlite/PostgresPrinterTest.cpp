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
        if (dottedName == "S.PKG.FN") return RoutineInfo{"S.PKG.FN", 0, 1, true, Volatility::Stable};
        if (dottedName == "S.PKG.NEXT") return RoutineInfo{"S.PKG.NEXT", 1, 1, true, Volatility::Volatile};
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

// A stable routine called in the select list on columns of the block's own tables is computed in a
// LATERAL item of the block's FROM, which the server memoizes: once per distinct arguments instead
// of once per row. Everywhere else the call stays where it is written.
TEST(PostgresPrinter, StableRoutineCallsOnTheBlocksColumnsAreComputedInFrom)
{
    EXPECT_EQ(
        Printed("select id, substr(s.pkg.fn(a.id), 1, 250) v from s.a a", PostgresDialect()),
        "SELECT \"ID\" AS \"ID\", NULLIF(substr(zorva_ora.text(\"ZORVA$CALL1\".\"V\"), 1, 250), '') AS \"V\" "
        "FROM \"S\".\"A\" AS \"A\", LATERAL (SELECT \"S\".\"PKG.FN\"(\"A\".\"ID\") AS \"V\" OFFSET 0) AS "
        "\"ZORVA$CALL1\" "
        "ORDER BY \"A\".ctid NULLS FIRST");
    EXPECT_EQ(Printed("select id, substr(s.pkg.fn(a.id), 1, 250) v from s.a a", SqliteDialect()),
              "SELECT ID AS ID, ORA_SUBSTR(\"S.PKG.FN\"(A.ID), 1, 250) AS V FROM \"S.A\" AS A");
    struct Case {
        const char* oracle;
        const char* holds; // a part of the PostgreSQL text
        bool shared;       // the text computes a call in FROM
    };
    // clang-format off
    const Case cases[] = {
        // the same call twice: one item
        {"select pkg.fn(id) x, pkg.fn(id) || 'a' y, pkg.fn(name) z from s.a",
            "\"ZORVA$CALL1\".\"V\" AS \"X\", NULLIF(CONCAT(zorva_ora.text(\"ZORVA$CALL1\".\"V\"), "
            "zorva_ora.text('a')), '') AS \"Y\", \"ZORVA$CALL2\".\"V\" AS \"Z\"",                              true},
        // after the outer joins, seeing every table; the rows' order by the real tables only
        {"select pkg.fn(b.amount) v from s.a a, s.b b where b.a_id(+) = a.id",
            "ON (\"B\".\"A_ID\" = \"A\".\"ID\"), LATERAL (SELECT \"S\".\"PKG.FN\"(\"B\".\"AMOUNT\") AS \"V\" OFFSET 0) "
            "AS \"ZORVA$CALL1\" ORDER BY \"A\".ctid NULLS FIRST, \"B\".ctid NULLS FIRST",                       true},
        // DISTINCT keeps numbering its rows by the tables' storage
        {"select distinct pkg.fn(id) v from s.a",   "row_number() OVER (ORDER BY \"A\".ctid) AS \"ZORVA$SEEN\"",   true},
        // each block of a compound its own
        {"select pkg.fn(id) v from s.a union all select pkg.fn(a_id) from s.b",
            "UNION ALL (SELECT \"ZORVA$CALL1\".\"V\"",                                                        true},
        {"select a.*, pkg.fn(a.id) v from s.a a",   "SELECT \"A\".*, \"ZORVA$CALL1\".\"V\" AS \"V\"",                true},
        // a volatile routine runs as often as written
        {"select pkg.next(id) v from s.a",          "\"S\".\"PKG.NEXT\"(\"ID\") AS \"V\"",                          false},
        // arguments other than the block's own columns
        {"select pkg.fn(id + 1) v from s.a",        "\"S\".\"PKG.FN\"((\"ID\" OPERATOR(zorva_ora.+) 1))",             false},
        {"select pkg.fn(:k) v from s.a",            "\"S\".\"PKG.FN\"($1)",                                        false},
        {"select pkg.fn v from s.a",                "\"S\".\"PKG.FN\"()",                                          false},
        {"select (select max(pkg.fn(a.id)) from s.b) v from s.a a", "MAX(\"S\".\"PKG.FN\"(\"A\".\"ID\"))",          false},
        // grouped rows, ROWNUM, calls run only on a condition, and outside the select list
        {"select id, pkg.fn(id) v from s.a group by id", "\"S\".\"PKG.FN\"(\"ID\")",                              false},
        {"select pkg.fn(id) v, rownum n from s.a",  "\"S\".\"PKG.FN\"(\"ID\")",                                  false},
        {"select pkg.fn(id) v from s.a where rownum <= 3", "\"S\".\"PKG.FN\"(\"ID\")",                           false},
        {"select case when id > 0 then pkg.fn(id) end v from s.a", "THEN \"S\".\"PKG.FN\"(\"ID\")",             false},
        {"select decode(id, 1, pkg.fn(id)) v from s.a", "THEN \"S\".\"PKG.FN\"(\"ID\")",                       false},
        {"select id from s.a where pkg.fn(id) = 'x'", "WHERE (\"S\".\"PKG.FN\"(\"ID\") = 'x')",                 false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string pg = Printed(c.oracle, PostgresDialect());
        EXPECT_NE(pg.find(c.holds), std::string::npos) << c.oracle << "\n" << pg;
        EXPECT_EQ(pg.find("LATERAL") != std::string::npos, c.shared) << c.oracle << "\n" << pg;
        EXPECT_EQ(Printed(c.oracle, SqliteDialect()).find("LATERAL"), std::string::npos) << c.oracle;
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
