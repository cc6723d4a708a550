// The outer-join rewrite: "(+)" markers to LEFT JOIN ... ON in dependency order, checked on the
// produced SQL and on the rows of a small fixture.
//
//   S.A: (1, x 10, k 'S'), (2, x 20, k 'N'), (3, x 30, k NULL)
//   S.B: (1, x 10, k 'S', y 100), (2, x 20, k 'N', y 200), (4, x 40, k 'S', y 400)
//   S.C: (100, 'c100'), (400, 'c400')
#include "tests/sqlite/Fixture.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

// Each test builds its own copy of these tables. The rows are chosen to leave gaps: A's row 3 has
// no partner in B, B's row 4 has none in A, and B's Y 200 has none in C. Changing a row shifts the
// expected results of many tests.
struct JoinDb : test::OracleDb {
    JoinDb()
    {
        Exec("CREATE TABLE S.A (ID NUMBER, X NUMBER, K VARCHAR2(1))");
        Exec("CREATE TABLE S.B (ID NUMBER, X NUMBER, K VARCHAR2(1), Y NUMBER)");
        Exec("CREATE TABLE S.C (Y NUMBER, NOME VARCHAR2(10))");
        Exec("INSERT INTO S.A VALUES (1, 10, 'S')");
        Exec("INSERT INTO S.A VALUES (2, 20, 'N')");
        // The NULL in K makes any plain comparison on A.K fail for this row, which the tests with
        // a K condition between A and B rely on.
        Exec("INSERT INTO S.A VALUES (3, 30, NULL)");
        Exec("INSERT INTO S.B VALUES (1, 10, 'S', 100)");
        Exec("INSERT INTO S.B VALUES (2, 20, 'N', 200)");
        Exec("INSERT INTO S.B VALUES (4, 40, 'S', 400)");
        Exec("INSERT INTO S.C VALUES (100, 'c100')");
        Exec("INSERT INTO S.C VALUES (400, 'c400')");
    }

    // Rows as "a|b|c" lines, NULL as "-".
    std::vector<std::string> Lines(const std::string& sql, const test::Binds& binds = {})
    {
        std::vector<std::string> out;
        for (const auto& row : Rows(sql, binds)) {
            std::string line;
            // The separator goes before every column but the first. Only NULL gives "-", so a
            // column that prints as "-" here must not hold that text itself.
            for (size_t i = 0; i < row.size(); ++i)
                line += (i ? "|" : "") + (row[i].IsNull() ? "-" : row[i].AsString());
            out.push_back(line);
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST(OuterJoin, MarkerOnTheRight)
{
    JoinDb db;
    const std::string sql = "SELECT A.ID, B.ID FROM S.A, S.B WHERE A.X = B.X(+) ORDER BY A.ID";
    // The whole text is compared, so it also fixes the schema and table as one quoted name, the
    // alias given to each column, and the NULLS LAST added to the ordering.
    EXPECT_EQ(db.conn->TranslateText(sql),
              "SELECT A.ID AS ID, B.ID AS ID FROM \"S.A\" AS A LEFT JOIN \"S.B\" AS B ON (A.X = B.X) "
              "ORDER BY A.ID NULLS LAST");
    // db.Lines is the fixture's method, while Lines{...} is the vector alias declared above. A's
    // row 3 has X 30, which B lacks, so it stays with a NULL for B.
    EXPECT_EQ(db.Lines(sql), (Lines{"1|1", "2|2", "3|-"}));
}

TEST(OuterJoin, MarkerOnTheLeftWithTheOuterTableFirstInFrom)
{
    JoinDb db;
    const std::string sql = "SELECT * FROM S.B, S.A WHERE B.X(+) = A.X ORDER BY A.ID";
    // The outer table moves behind its dependency; "*" keeps Oracle's column order (B's, then A's).
    EXPECT_EQ(db.conn->TranslateText(sql),
              "SELECT B.*, A.* FROM \"S.A\" AS A LEFT JOIN \"S.B\" AS B ON (B.X = A.X) "
              "ORDER BY A.ID NULLS LAST");
    EXPECT_EQ(db.Columns(sql), (std::vector<std::string>{"ID", "X", "K", "Y", "ID", "X", "K"}));
    // In the last row the four leading dashes are B's missing columns; the final one is A's own
    // NULL in K.
    EXPECT_EQ(db.Lines(sql), (Lines{"1|10|S|100|1|10|S", "2|20|N|200|2|20|N", "-|-|-|-|3|30|-"}));
}

TEST(OuterJoin, ChainInBothConditionOrders)
{
    JoinDb db;
    // C is outer-joined to B, which is itself outer-joined to A.
    const Lines expected = {"1|1|c100", "2|2|-", "3|-|-"};
    // A's row 2 finds B's row 2, but its Y 200 is not in C. Row 3 finds no B, so B.Y is NULL and C
    // cannot match either.
    EXPECT_EQ(
        db.Lines(
            "SELECT A.ID, B.ID, C.NOME FROM S.C, S.B, S.A WHERE B.X(+) = A.X AND C.Y(+) = B.Y ORDER BY 1"),
        expected);
    EXPECT_EQ(
        db.Lines(
            "SELECT A.ID, B.ID, C.NOME FROM S.A, S.B, S.C WHERE C.Y(+) = B.Y AND A.X = B.X(+) ORDER BY 1"),
        expected);
    // FROM is written in the reverse of the order needed: an ON clause may name only tables
    // already joined, so A comes first, then B, then C.
    EXPECT_EQ(db.conn->TranslateText("SELECT A.ID FROM S.C, S.B, S.A WHERE C.Y(+) = B.Y AND B.X(+) = A.X"),
              "SELECT A.ID AS ID FROM \"S.A\" AS A LEFT JOIN \"S.B\" AS B ON (B.X = A.X) "
              "LEFT JOIN \"S.C\" AS C ON (C.Y = B.Y)");
}

TEST(OuterJoin, ConstantWithAndWithoutMarker)
{
    JoinDb db;
    // With the marker the constant joins: A rows keep, B only where its K is 'N'.
    EXPECT_EQ(db.Lines("SELECT A.ID, B.ID FROM S.A, S.B WHERE A.X = B.X(+) AND B.K(+) = 'N' ORDER BY A.ID"),
              (Lines{"1|-", "2|2", "3|-"}));
    // Without it the constant filters after the join: an inner result.
    EXPECT_EQ(db.Lines("SELECT A.ID, B.ID FROM S.A, S.B WHERE A.X = B.X(+) AND B.K = 'N' ORDER BY A.ID"),
              (Lines{"2|2"}));
    // A bind on the other side behaves like the constant.
    EXPECT_EQ(db.Lines("SELECT A.ID, B.ID FROM S.A, S.B WHERE A.X = B.X(+) AND B.K(+) = :k ORDER BY A.ID",
                       {{"K", Value("S")}}),
              (Lines{"1|1", "2|-", "3|-"}));
}

TEST(OuterJoin, PartialMarkersGiveAnInnerResult)
{
    JoinDb db;
    // The unmarked condition on K filters after the join. For A's row 3 both sides are NULL, which
    // is not equal, so the row the outer join had kept is lost.
    EXPECT_EQ(db.Lines("SELECT A.ID, B.ID FROM S.A, S.B WHERE A.X = B.X(+) AND A.K = B.K ORDER BY A.ID"),
              (Lines{"1|1", "2|2"}));
}

TEST(OuterJoin, SeveralConditionsOnOneOuterTableAndParentheses)
{
    JoinDb db;
    // With both conditions marked, the nested parentheses change nothing: both belong to the join,
    // and row 3 survives, unlike in the test above.
    EXPECT_EQ(
        db.Lines("SELECT A.ID, B.ID FROM S.A, S.B WHERE (A.X = B.X(+) AND (A.K = B.K(+))) ORDER BY A.ID"),
        (Lines{"1|1", "2|2", "3|-"}));
}

TEST(OuterJoin, InsideUnionBranchesDerivedTablesAndSubqueries)
{
    JoinDb db;
    // The second branch looks for C.Y 100, 200 and 300 and finds only 100. Row 3 is unmatched in
    // both branches, and UNION ALL keeps both copies.
    EXPECT_EQ(
        db.Lines("SELECT * FROM (SELECT A.ID AID, B.ID BID FROM S.A, S.B WHERE A.X = B.X(+) "
                 "UNION ALL SELECT A.ID, C.Y FROM S.A, S.C WHERE C.Y(+) = A.X * 10) V ORDER BY AID, BID"),
        (Lines{"1|1", "1|100", "2|2", "2|-", "3|-", "3|-"}));
    // A belongs to the outer query, so B.X = A.X is an ordinary filter here. Row 2 passes although
    // C has no Y 200, because the outer join to C drops nothing.
    EXPECT_EQ(
        db.Lines(
            "SELECT A.ID FROM S.A WHERE EXISTS (SELECT 1 FROM S.B, S.C WHERE B.X = A.X AND C.Y(+) = B.Y) "
            "ORDER BY A.ID"),
        (Lines{"1", "2"}));
}

TEST(OuterJoin, UnqualifiedColumnsResolveThroughTheCatalog)
{
    JoinDb db;
    // NOME has no table prefix and exists only in C, so the marker has to be tied to C by looking
    // up its columns. For A's row 1 the right side is 'c' || 100, that is 'c100'.
    EXPECT_EQ(db.Lines("SELECT A.ID, NOME FROM S.A, S.C WHERE NOME(+) = 'c' || (A.X * 10) ORDER BY A.ID"),
              (Lines{"1|c100", "2|-", "3|-"}));
}

TEST(OuterJoin, OracleErrors)
{
    JoinDb db;
    db.ExpectError("SELECT 1 FROM S.A, S.B WHERE A.X = B.X(+) OR A.K = 'S'",
                   "ORA-01719: outer join operator (+) not allowed in operand of OR or IN");
    db.ExpectError("SELECT 1 FROM S.A, S.B WHERE B.X(+) IN (1, 2)",
                   "ORA-01719: outer join operator (+) not allowed in operand of OR or IN");
    // The first condition makes A depend on B and the second makes B depend on A, so neither can
    // be joined first.
    db.ExpectError("SELECT 1 FROM S.A, S.B WHERE A.X(+) = B.X AND B.K(+) = A.K",
                   "ORA-01416: two tables cannot be outer-joined to each other");
    db.ExpectError("SELECT 1 FROM S.A, S.B, S.C WHERE A.X(+) = B.X(+)",
                   "ORA-01468: a predicate may reference only one outer-joined table");
    db.ExpectError("SELECT 1 FROM S.A, S.B WHERE B.X(+) = (SELECT MAX(X) FROM S.A)",
                   "ORA-01799: a column may not be outer-joined to a subquery");
    db.ExpectError("SELECT B.X(+) FROM S.A, S.B", "ORA-30563: outer join operator (+) is not allowed here");
    db.ExpectError("SELECT 1 FROM S.A JOIN S.B ON A.X = B.X WHERE A.K = B.K(+)",
                   "ORA-25156: old style outer join (+) cannot be used with ANSI joins");
    // Q names nothing in FROM, so the unknown name is what gets reported, even though it carries a
    // marker.
    db.ExpectError("SELECT 1 FROM S.A, S.B WHERE A.X = Q.X(+)", "ORA-00904: \"Q\".\"X\": invalid identifier");
}

TEST(OuterJoin, AnsiJoinsPassThrough)
{
    JoinDb db;
    EXPECT_EQ(db.Lines("SELECT A.ID, B.ID FROM S.A LEFT JOIN S.B ON B.X = A.X ORDER BY A.ID"),
              (Lines{"1|1", "2|2", "3|-"}));
    EXPECT_EQ(db.Lines("SELECT A.ID, B.ID FROM S.A INNER JOIN S.B ON B.X = A.X ORDER BY A.ID"),
              (Lines{"1|1", "2|2"}));
}

} // namespace
} // namespace zorva
