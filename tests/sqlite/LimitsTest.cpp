// Hostile and careless texts: dates beyond year 9999, chains of operators long enough to overflow
// a recursive parser or SQLite's limits, and the flat arithmetic calls the translator writes for
// them. Each either works or fails with an Oracle error at once; none crashes or hangs.
#include "Fixture.h"

#include <sqlite3.h>

#include <functional>

using namespace zorva;
using zorva::test::OracleDb;

namespace {

// `count` operands made by `term`, joined by `op`.
std::string ChainText(size_t count, const std::string& op, const std::function<std::string(size_t)>& term)
{
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        if (i) s += op;
        s += term(i);
    }
    return s;
}

// What a native SQLite statement gives: its one value as text, or its error.
std::string Native(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "prepare: " + sql;
    std::string out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out = sqlite3_column_type(st, 0) == SQLITE_NULL ? "NULL" : std::string(t ? t : "");
        if (sqlite3_column_type(st, 0) == SQLITE_FLOAT) out += " (real)";
    } else {
        out = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    return out;
}

} // namespace

// Found by the hostile-input probe of 15/12/2026: ADD_MONTHS(SYSDATE, 96000) never returned.
TEST(Limits, DatesBeyondTheYearRangeFailAsOracleDoesAtOnce)
{
    OracleDb db;
    db.conn->SetClock([] { return DateTime::Encode(2024, 1, 31, 10, 30, 0); });
    const std::string range = "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
    for (const char* sql :
         {"SELECT ADD_MONTHS(SYSDATE, 96000) FROM DUAL", "SELECT ADD_MONTHS(SYSDATE, -24289) FROM DUAL",
          "SELECT ADD_MONTHS(SYSDATE, 1e300) FROM DUAL",
          "SELECT ADD_MONTHS(TO_DATE('31/12/9999', 'DD/MM/YYYY'), 1) FROM DUAL",
          "SELECT SYSDATE + 3000000 FROM DUAL", "SELECT SYSDATE - 1e300 FROM DUAL",
          "SELECT SYSDATE + 1 + 1e7 FROM DUAL"})
        db.ExpectError(sql, range);
    // The edges themselves are dates.
    EXPECT_EQ(db.One("SELECT ADD_MONTHS(SYSDATE, 95711) FROM DUAL").AsDateTime().ToIso(),
              "9999-12-31 10:30:00");
    EXPECT_EQ(db.One("SELECT ADD_MONTHS(SYSDATE, -24276) FROM DUAL").AsDateTime().ToIso(),
              "0001-01-31 10:30:00");
    EXPECT_EQ(db.One("SELECT LAST_DAY(ADD_MONTHS(SYSDATE, 1)) FROM DUAL").AsDateTime().ToIso(),
              "2024-02-29 10:30:00");
}

TEST(Limits, FlatArithmeticCallsGiveWhatNestedPairsGive)
{
    OracleDb db;
    sqlite3* native = db.conn->Native();
    const char* values[] = {"NULL", "''",  "'abc'",  "'2024-01-31 10:00:00'", "'2024-02-29'", "7",    "-2",
                            "0",    "0.5", "'1.25'", "9223372036854775807",   "1e308",        "' 3 '"};
    for (const char* fn : {"ORA_ADD", "ORA_SUB", "ORA_MUL", "ORA_DIV"}) {
        for (const char* a : values)
            for (const char* b : values)
                for (const char* c : values) {
                    const std::string f = fn;
                    const std::string nested = "SELECT " + f + "(" + f + "(" + a + ", " + b + "), " + c + ")";
                    const std::string flat = "SELECT " + f + "(" + a + ", " + b + ", " + c + ")";
                    ASSERT_EQ(Native(native, flat), Native(native, nested)) << flat;
                }
    }
    EXPECT_EQ(Native(native, "SELECT ORA_ADD(1)"), "error: ORA-00909: invalid number of arguments");
}

// Found by the hostile-input probe of 15/12/2026: 128-part || chains and 1,000-term AND chains
// failed with ORA-00600.
TEST(Limits, OrdinaryLongChainsWork)
{
    OracleDb db;
    db.Exec("CREATE TABLE T (N NUMBER, S VARCHAR2(10))");
    db.Exec("INSERT INTO T VALUES (1, 'a')");
    // A concatenation of 128 parts, past SQLite's 127 arguments of a function.
    const std::string parts = ChainText(128, " || ", [](size_t i) { return i % 2 ? "S" : "N"; });
    std::string expected;
    for (int i = 0; i < 64; ++i)
        expected += "1a";
    EXPECT_EQ(db.One("SELECT " + parts + " FROM T").AsString(), expected);
    // A thousand conditions, past SQLite's expression depth of 1,000, in WHERE and inside an expression.
    const std::string ands =
        ChainText(1000, " AND ", [](size_t i) { return "N <> " + std::to_string(i + 2); });
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM T WHERE " + ands).AsInteger(), 1);
    EXPECT_EQ(db.One("SELECT CASE WHEN S = 'a' AND " + ands + " THEN 'y' END FROM T").AsString(), "y");
    const std::string ors =
        ChainText(1000, " OR ", [](size_t i) { return "N = " + std::to_string(1000 - i); });
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM T WHERE " + ors).AsInteger(), 1);
    // A thousand terms of + and of -, with a date.
    EXPECT_EQ(db.One("SELECT " + ChainText(1000, " + ", [](size_t) { return "N"; }) + " FROM T").AsInteger(),
              1000);
    EXPECT_EQ(db.One("SELECT TO_CHAR(TO_DATE('01/01/2024', 'DD/MM/YYYY') + " +
                     ChainText(366, " - ", [](size_t i) { return i ? "N" : "366"; }) +
                     ", 'DD/MM/YYYY') FROM T")
                  .AsString(),
              "02/01/2024");
    // Mixed levels keep Oracle's precedence: || and + - left to right, * / first.
    EXPECT_EQ(db.One("SELECT 1 || 2 * 3 + 4 || 'x' FROM DUAL").AsString(), "20x");
    EXPECT_EQ(db.One("SELECT 10 - 2 - 3 FROM DUAL").AsInteger(), 5);
    EXPECT_EQ(db.One("SELECT 2 * 9 / 3 / 2 * N FROM T").AsInteger(), 3);
}

// Found by the hostile-input probe of 15/12/2026: 100,000 ORs (20,000 under the sanitizers)
// overflowed the stack.
TEST(Limits, HugeTextsAndDeepNestingFailCleanly)
{
    OracleDb db;
    db.Exec("CREATE TABLE T (N NUMBER)");
    db.Exec("INSERT INTO T VALUES (1)");
    // Near the limit of expressions, chains of every kind still work.
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM T WHERE " +
                     ChainText(16000, " OR ", [](size_t i) { return "N = " + std::to_string(i + 1); }))
                  .AsInteger(),
              1);
    EXPECT_EQ(db.One("SELECT " + ChainText(40000, " || ", [](size_t) { return "N"; }) + " FROM T")
                  .AsString()
                  .size(),
              40000u);
    // Past it, the text is refused before any work.
    const std::string tooMany = "ORA-01795: maximum number of expressions in a statement is 50000";
    db.ExpectError("SELECT COUNT(*) FROM T WHERE " +
                       ChainText(100000, " OR ", [](size_t i) { return "N = " + std::to_string(i + 1); }),
                   tooMany);
    db.ExpectError("SELECT COUNT(*) FROM T WHERE " +
                       ChainText(150000, " AND ", [](size_t) { return "N = 1"; }),
                   tooMany);
    db.ExpectError("SELECT " + ChainText(200000, " + ", [](size_t) { return "N"; }) + " FROM T", tooMany);
    // Too many nested calls for SQLite: refused before SQLite sees them.
    const std::string tooDeep = "ORA-01436: statement nested too deeply";
    db.ExpectError("SELECT " + ChainText(40000, " + ", [](size_t) { return "N"; }) + " FROM T", tooDeep);
    db.ExpectError("SELECT N" + ChainText(2000, "", [](size_t i) { return i % 2 ? " + N" : " || N"; }) +
                       " FROM T",
                   tooDeep);
    // Nesting by parentheses, NOT and signs stays under the parser's guard.
    db.ExpectError("SELECT " + std::string(20000, '(') + "1" + std::string(20000, ')') + " FROM DUAL",
                   tooDeep);
    db.ExpectError("SELECT 1 FROM DUAL WHERE " + ChainText(20000, " ", [](size_t) { return "NOT"; }) +
                       " 1 = 1",
                   tooDeep);
    db.ExpectError("SELECT " + ChainText(20000, " ", [](size_t) { return "-"; }) + " 1 FROM DUAL", tooDeep);
}
