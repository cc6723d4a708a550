// SELECT DISTINCT over a table whose columns it does not show: the engine tests that table with
// EXISTS instead of joining every matching row; the rows must stay those of the join.
#include "tests/sqlite/Fixture.h"

#include <string>

namespace zorva {
namespace {

std::string Joined(const test::RowList& rows)
{
    std::string out;
    for (const auto& row : rows) {
        for (const auto& v : row)
            out += (v.IsNull() ? std::string("<null>") : v.AsString()) + ",";
        out += " ";
    }
    return out;
}

TEST(DistinctExists, SameRowsAndOnlyWhereTheOtherTableIsNotShown)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.OCIE (ID NUMBER, SALA NUMBER, MAT NUMBER, VALOR NUMBER)");
    db.Exec("CREATE TABLE S.ITEM (ID NUMBER, SALA NUMBER, NOME VARCHAR2(10))");
    db.Exec("CREATE TABLE S.BEM (MAT NUMBER, DESCRICAO VARCHAR2(10))");
    // Stock room 1 has three items, 2 has one, 3 none; a NULL room never joins.
    db.Exec("INSERT INTO S.OCIE VALUES (1, 1, 10, 5)");
    db.Exec("INSERT INTO S.OCIE VALUES (2, 1, 10, 5)");
    db.Exec("INSERT INTO S.OCIE VALUES (3, 2, 11, 7)");
    db.Exec("INSERT INTO S.OCIE VALUES (4, 3, 12, 9)");
    db.Exec("INSERT INTO S.OCIE VALUES (5, NULL, 13, 9)");
    for (int i = 1; i <= 3; ++i)
        db.Exec("INSERT INTO S.ITEM VALUES (:I, 1, 'a')", {{"I", Value(i)}});
    db.Exec("INSERT INTO S.ITEM VALUES (4, 2, 'b')");
    db.Exec("INSERT INTO S.ITEM VALUES (5, NULL, 'c')");
    db.Exec("INSERT INTO S.BEM VALUES (10, 'mesa')");

    struct Case {
        std::string sql;
        bool exists; // tested with EXISTS
        std::string rows;
    };
    const Case cases[] = {
        {"SELECT DISTINCT O.MAT, O.VALOR FROM S.OCIE O, S.ITEM I WHERE O.SALA = I.SALA ORDER BY 1", true,
         "10,5, 11,7, "},
        // Several conditions on the table, a bind among them, the table first in FROM.
        {"SELECT DISTINCT O.MAT FROM S.ITEM I, S.OCIE O WHERE O.SALA = I.SALA AND I.NOME = :N ORDER BY 1",
         true, "11, "},
        // With an outer join beside it (the cost objects' shape).
        {"SELECT DISTINCT O.MAT, B.DESCRICAO FROM S.OCIE O, S.ITEM I, S.BEM B WHERE O.SALA = I.SALA "
         "AND O.MAT = B.MAT(+) ORDER BY 1",
         true, "10,mesa, 11,<null>, "},
        // Its columns shown, counted, or in an outer join: joined as written.
        {"SELECT DISTINCT O.MAT, I.NOME FROM S.OCIE O, S.ITEM I WHERE O.SALA = I.SALA ORDER BY 1", false,
         "10,a, 11,b, "},
        {"SELECT DISTINCT COUNT(*) FROM S.OCIE O, S.ITEM I WHERE O.SALA = I.SALA", false, "7, "},
        {"SELECT O.MAT FROM S.OCIE O, S.ITEM I WHERE O.SALA = I.SALA AND I.ID = 4", false, "11, "},
        {"SELECT DISTINCT O.MAT FROM S.OCIE O, S.ITEM I WHERE O.SALA = I.SALA(+) ORDER BY 1", false,
         "10, 11, 12, 13, "},
        // An unqualified column of the table shown.
        {"SELECT DISTINCT O.MAT, NOME FROM S.OCIE O, S.ITEM I WHERE O.SALA = I.SALA ORDER BY 1", false,
         "10,a, 11,b, "},
    };
    for (const auto& c : cases) {
        const std::string sqlite = db.conn->TranslateText(c.sql);
        EXPECT_EQ(sqlite.find("EXISTS (SELECT 1 FROM") != std::string::npos, c.exists) << sqlite;
        EXPECT_EQ(Joined(db.Rows(c.sql, {{"N", Value("b")}})), c.rows) << c.sql;
    }
}

} // namespace
} // namespace zorva
