// `column = DECODE(:X, 0, column, :X)` ("0 means all"): the engine runs it in a form SQLite can
// search an index with, chosen by X's value; the rows must be those of the condition as written.
// The reference is the same condition with a second bind of the same value (:X ... :Y), which the
// engine leaves as written.
#include "tests/sqlite/Fixture.h"

#include <string>

namespace zorva {
namespace {

// The IDs a text returns, or its error.
std::string Outcome(test::OracleDb& db, const std::string& sql, const test::Binds& binds)
{
    try {
        std::string out;
        for (const auto& row : db.Rows(sql, binds))
            out += row[0].AsString() + " ";
        return out;
    } catch (const EDatabaseError& e) {
        return "error: " + e.Message();
    }
}

void FillTable(test::OracleDb& db)
{
    db.Exec("CREATE TABLE S.T (ID NUMBER, NUM NUMBER, TXT VARCHAR2(10))");
    db.Exec("CREATE INDEX S.T_NUM ON S.T (NUM)");
    db.Exec("CREATE INDEX S.T_TXT ON S.T (TXT)");
    db.Exec("INSERT INTO S.T VALUES (1, 0, '0')");
    db.Exec("INSERT INTO S.T VALUES (2, 7, '7')");
    db.Exec("INSERT INTO S.T VALUES (3, NULL, NULL)");
    db.Exec("INSERT INTO S.T VALUES (4, 7, 'abc')");
    db.Exec("INSERT INTO S.T VALUES (5, -3, ' x')");
    db.Exec("INSERT INTO S.T VALUES (6, 7.5, '07')");
}

TEST(ZeroMeansAll, SameRowsAsWrittenForEveryKindOfValue)
{
    test::OracleDb db;
    FillTable(db);
    const Value values[] = {Value(0),   Value(0.0), Value("0"), Value(7), Value(7.0), Value("7"),
                            Value(7.5), Value(8),   Value(-3),  Value(),  Value(""),  Value("abc")};
    // Each shape with the rewritten condition, and its reference.
    const std::pair<std::string, std::string> shapes[] = {
        {"NUM = DECODE(:X, 0, NUM, :X)", "NUM = DECODE(:X, 0, NUM, :Y)"},
        {"TXT = DECODE(:X, 0, TXT, :X)", "TXT = DECODE(:X, 0, TXT, :Y)"},
        {"DECODE(:X, 0, T.NUM, :X) = T.NUM", "DECODE(:X, 0, T.NUM, :Y) = T.NUM"},
        // Under NOT a NULL column must stay unknown, not become true.
        {"NOT (NUM = DECODE(:X, 0, NUM, :X))", "NOT (NUM = DECODE(:X, 0, NUM, :Y))"},
        {"NOT (TXT = DECODE(:X, 0, TXT, :X))", "NOT (TXT = DECODE(:X, 0, TXT, :Y))"},
    };
    // The same texts run again and again with changing values, as a report's per-invoice queries do.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [rewritten, reference] : shapes) {
            for (const Value& v : values) {
                const std::string sql = "SELECT ID FROM S.T WHERE ";
                EXPECT_EQ(Outcome(db, sql + rewritten + " ORDER BY ID", {{"X", v}}),
                          Outcome(db, sql + reference + " ORDER BY ID", {{"X", v}, {"Y", v}}))
                    << rewritten << " with X = '" << v.AsString() << "'";
            }
        }
    }
    // A few outcomes spelled out, so that the reference itself is checked.
    const std::string num = "SELECT ID FROM S.T WHERE NUM = DECODE(:X, 0, NUM, :X) ORDER BY ID";
    EXPECT_EQ(Outcome(db, num, {{"X", Value(0)}}), "1 2 4 5 6 ");
    EXPECT_EQ(Outcome(db, num, {{"X", Value(7)}}), "2 4 ");
    EXPECT_EQ(Outcome(db, num, {{"X", Value()}}), "");
    EXPECT_EQ(
        Outcome(db, "SELECT ID FROM S.T WHERE TXT = DECODE(:X, 0, TXT, :X) ORDER BY ID", {{"X", Value(0)}}),
        "1 2 4 5 6 ");
}

TEST(ZeroMeansAll, APerInvoiceQuerySearchesItsIndexes)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.NOTA (SEQ NUMBER(10) NOT NULL PRIMARY KEY, NOME VARCHAR2(20))");
    db.Exec("CREATE TABLE S.CUSTO (SEQ NUMBER(10) NOT NULL, LINHA NUMBER(3) NOT NULL, VALOR NUMBER, "
            "PRIMARY KEY (SEQ, LINHA))");
    db.conn->StartTransaction();
    for (int n = 1; n <= 200; ++n) {
        db.Exec("INSERT INTO S.NOTA VALUES (:N, 'nota')", {{"N", Value(n)}});
        for (int l = 1; l <= 3; ++l)
            db.Exec("INSERT INTO S.CUSTO VALUES (:N, :L, 10)", {{"N", Value(n)}, {"L", Value(l)}});
    }
    db.conn->Commit();
    const std::string sql = "SELECT C.LINHA FROM S.CUSTO C, S.NOTA NOTA WHERE C.SEQ = NOTA.SEQ "
                            "AND NOTA.SEQ = DECODE(:NOTA, 0, NOTA.SEQ, :NOTA)";
    // The statement that runs, while it runs: no step of it may read a table through.
    const auto fullScanSteps = [&](const Value& nota, int& rows) {
        auto st = db.conn->Prepare(sql);
        st->Bind("NOTA", nota);
        st->Execute();
        std::vector<Value> row;
        rows = 0;
        int steps = -1;
        while (st->Fetch(row)) {
            if (++rows == 1)
                for (sqlite3_stmt* s = sqlite3_next_stmt(db.conn->Native(), nullptr); s;
                     s = sqlite3_next_stmt(db.conn->Native(), s))
                    if (sqlite3_stmt_busy(s))
                        steps = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
        }
        return steps;
    };
    int rows = 0;
    EXPECT_EQ(fullScanSteps(Value(117), rows), 0);
    EXPECT_EQ(rows, 3);
    fullScanSteps(Value(0), rows); // every invoice: reading the tables through is right
    EXPECT_EQ(rows, 600);
    EXPECT_EQ(fullScanSteps(Value(42.0), rows), 0);
    EXPECT_EQ(rows, 3);
}

} // namespace
} // namespace zorva
