// Where a number meets text: each condition runs as "SELECT ID FROM S.T WHERE <condition>" on four
// rows and gives the rows Oracle gives, or Oracle's error. Found by the operator lookup: `CODIGO <
// 'abc'` listed every supplier instead of failing with ORA-01722.
#include "tests/sqlite/Fixture.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

// Success and failure share one field: a condition that matches no row expects an empty text,
// while one that fails expects the full error text, so the two outcomes cannot be confused.
struct Case {
    const char* condition;
    test::Binds binds;
    const char* expected; // the IDs in order, or the error's text
};

// Turns an outcome into one comparable text, such as "1,2" for two rows. An EDatabaseError raised
// while preparing, binding, executing or fetching becomes its message; another exception type
// passes through and fails the test.
std::string Ids(test::OracleDb& db, const std::string& sql, const test::Binds& binds)
{
    try {
        std::string ids;
        for (const auto& row : db.Rows(sql, binds))
            ids += (ids.empty() ? "" : ",") + row[0].AsString();
        return ids;
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
}

constexpr const char* kInvalid = "ORA-01722: invalid number";

class Conversions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows are chosen so that each wrong conversion shows. Row 3 has the one NAME that
        // reads as a number, and its CODE is 20, so NAME = '10' and CODE = '10' pick different
        // rows. Row 4 has a NULL CODE, which drops out of ordinary comparisons, negated ones
        // included.
        db.Exec("CREATE TABLE S.T (ID NUMBER, CODE NUMBER, NAME VARCHAR2(20))");
        db.Exec("INSERT INTO S.T VALUES (1, 10, 'A')");
        db.Exec("INSERT INTO S.T VALUES (2, 10.5, 'B')");
        db.Exec("INSERT INTO S.T VALUES (3, 20, '10')");
        db.Exec("INSERT INTO S.T VALUES (4, NULL, 'abc')");
    }

    // The from text is pasted in as it stands, so it may be a table or a derived table with an
    // alias, provided it exposes an ID column. ORDER BY ID makes the joined text independent of
    // the plan SQLite picks.
    void Run(const std::string& from, const std::vector<Case>& cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ(Ids(db, "SELECT ID FROM " + from + " WHERE " + c.condition + " ORDER BY ID", c.binds),
                      c.expected)
                << c.condition;
    }

    // GoogleTest builds a new fixture object for each test, so rows or indexes added by one test
    // do not reach the next.
    test::OracleDb db;
};

TEST_F(Conversions, NumberColumnAgainstTextLiterals)
{
    // The text side is converted to a number, blanks around it being ignored, and a text that is
    // no number is an error even under < or <>. CODE <> '10' gives 2,3 because row 4's NULL is
    // neither equal nor different. The last case compares two constants, so it would hold for four
    // rows; ID = 1 narrows it to one.
    Run("S.T", {
                   {"CODE = '10'", {}, "1"},
                   {"CODE = '10.5'", {}, "2"},
                   {"CODE = ' 10 '", {}, "1"},
                   {"CODE = 'abc'", {}, kInvalid},
                   {"CODE = ''", {}, ""},
                   {"CODE = NULL", {}, ""},
                   {"CODE < 'abc'", {}, kInvalid},
                   {"CODE <> 'abc'", {}, kInvalid},
                   {"CODE < '11'", {}, "1,2"},
                   {"CODE <> '10'", {}, "2,3"},
                   {"'10' = CODE", {}, "1"},
                   {"CODE BETWEEN '10' AND '15'", {}, "1,2"},
                   {"CODE BETWEEN 'a' AND 'z'", {}, kInvalid},
                   {"CODE NOT BETWEEN '10' AND 15", {}, "3"},
                   {"CODE IN ('10', '20')", {}, "1,3"},
                   {"CODE IN (10, '20')", {}, "1,3"},
                   {"CODE IN ('', '10')", {}, "1"},
                   {"CODE IN ('10', 'abc')", {}, kInvalid},
                   {"CODE NOT IN ('10')", {}, "2,3"},
                   {"CODE + 0 = '10'", {}, "1"},
                   {"CODE + '1' = 11", {}, "1"},
                   {"CODE + 'abc' = 11", {}, kInvalid},
                   {"-'5' = -5 AND ID = 1", {}, "1"},
               });
}

TEST_F(Conversions, TextColumnAgainstNumbers)
{
    // Against a number it is the column that gets converted, so a name such as 'A' raises the
    // error even though row 3 would match 10. In the text comparison '10' and 'A' sort before 'B',
    // while lower-case 'abc' sorts after it.
    Run("S.T", {
                   {"NAME = '10'", {}, "3"},  // text with text: no conversion
                   {"NAME < 'B'", {}, "1,3"}, // compared as text
                   {"NAME = 10", {}, kInvalid},
                   {"NAME IN ('A', 10)", {}, kInvalid},
               });
}

TEST_F(Conversions, DecodeNvlAndTheFunctionsThatTakeTheFirstArgumentsType)
{
    // The first argument decides which side is converted, and so whether 'abc' is an error: DECODE
    // prints CODE as text and finds no match, while NVL and GREATEST must read 'abc' as a number
    // and fail. For LEAST(CODE, '15', 12) = 12, row 3 gives the least of 20, 15 and 12, which is
    // 12; rows 1 and 2 give their own 10 and 10.5.
    Run("S.T", {
                   // DECODE compares as its first search value's type: text here, so CODE prints as text.
                   {"DECODE(CODE, '10', 'y', 'n') = 'y'", {}, "1"},
                   {"DECODE(CODE, '10.5', 'y', 'n') = 'y'", {}, "2"},
                   {"DECODE(CODE, 'abc', 'y', 'n') = 'y'", {}, ""},
                   {"DECODE(CODE, 10, 'y', 'n') = 'y'", {}, "1"},
                   {"DECODE(CODE, NULL, 'y', 'n') = 'y'", {}, "4"},
                   {"DECODE(NAME, 10, 'y', 'n') = 'y'", {}, kInvalid},
                   // NVL converts its second argument to the first's type.
                   {"NVL(CODE, '10') = 10", {}, "1,4"},
                   {"NVL(CODE, 'abc') = 10", {}, kInvalid},
                   {"NVL(NAME, 10) = '10'", {}, "3"},
                   {"NVL(CODE, 0) = '20'", {}, "3"},
                   // So do NULLIF, GREATEST and LEAST.
                   {"NULLIF(CODE, '10') IS NULL", {}, "1,4"},
                   {"GREATEST(CODE, '15') = 15", {}, "1,2"},
                   {"LEAST(CODE, '15', 12) = 12", {}, "3"},
                   {"GREATEST(CODE, 'abc') = 15", {}, kInvalid},
                   {"GREATEST(NAME, 1) = 'abc'", {}, "4"},
               });
}

TEST_F(Conversions, TextBoundAgainstNumbers)
{
    // The kind of a bind is known only once a value is given, so the same text must work for
    // Value("10") and Value(10). In the DECODE cases an X of "0" turns the condition into CODE =
    // CODE, which passes rows 1, 2 and 3 but not the NULL in row 4; an X of "10.5" turns it into
    // CODE = 10.5, which is row 2.
    Run("S.T", {
                   {"CODE = :X", {{"X", Value("10")}}, "1"},
                   {"CODE = :X", {{"X", Value("10.5")}}, "2"},
                   {"CODE = :X", {{"X", Value(" 10 ")}}, "1"},
                   {"CODE = :X", {{"X", Value("abc")}}, kInvalid},
                   {"CODE = :X", {{"X", Value("")}}, ""},
                   {"CODE = :X", {{"X", Value()}}, ""},
                   {"CODE = :X", {{"X", Value(10)}}, "1"},
                   {"CODE = :X", {{"X", Value(10.5)}}, "2"},
                   {"CODE < :X", {{"X", Value("abc")}}, kInvalid},
                   {"CODE <> :X", {{"X", Value("abc")}}, kInvalid},
                   {"CODE BETWEEN :A AND :B", {{"A", Value("10")}, {"B", Value("15")}}, "1,2"},
                   {"CODE IN (:A, :B)", {{"A", Value("10")}, {"B", Value("abc")}}, kInvalid},
                   {"CODE IN (:A, :B)", {{"A", Value("10")}, {"B", Value("20")}}, "1,3"},
                   {"NVL(CODE, :X) = 10", {{"X", Value("10")}}, "1,4"},
                   {"CODE = NVL(:X, 0)", {{"X", Value("PA-0039")}}, kInvalid},
                   {"CODE = NVL(:X, 0)", {{"X", Value("20")}}, "3"},
                   {":X = 0", {{"X", Value("0")}}, "1,2,3,4"},
                   {":X = 0", {{"X", Value("abc")}}, kInvalid},
                   {"CODE = DECODE(:X, 0, CODE, :X)", {{"X", Value("0")}}, "1,2,3"},
                   {"CODE = DECODE(:X, 0, CODE, :X)", {{"X", Value("10.5")}}, "2"},
                   {"CODE = DECODE(:X, 0, CODE, :X)", {{"X", Value("abc")}}, kInvalid},
               });
}

// Oracle stores no text in a number column: it converts it or refuses it.
TEST_F(Conversions, InsertsAndUpdatesConvertTextWrittenIntoANumberColumn)
{
    db.Exec("INSERT INTO S.T (ID, CODE) VALUES (5, '30')");
    // One row converts both ways: the bound text goes into CODE as the number 31, and the number
    // 40 goes into NAME as text. No column list is given, so the values follow the order ID, CODE,
    // NAME.
    db.Exec("INSERT INTO S.T VALUES (6, :C, 40)", {{"C", Value(" 31 ")}});
    db.Exec("UPDATE S.T SET CODE = :C WHERE ID = 1", {{"C", Value("32")}});
    // SQLite keeps a type with each stored value, not just with the column, so typeof on the
    // physical table shows what was really written. A query through the engine could hide a stored
    // text by converting it on the way out.
    EXPECT_EQ(db.NativeInt("SELECT COUNT(*) FROM \"S.T\" WHERE ID IN (1, 5, 6) AND typeof(CODE) = 'integer'"),
              3);
    EXPECT_EQ(db.NativeInt("SELECT typeof(NAME) = 'text' FROM \"S.T\" WHERE ID = 6"), 1); // 40 as text
    // 30 + 31 + 32 = 93: the two inserted rows and the updated row 1.
    EXPECT_EQ(db.NativeInt("SELECT SUM(CODE) FROM \"S.T\" WHERE ID IN (1, 5, 6)"), 93);
    db.ExpectError("INSERT INTO S.T (ID, CODE) VALUES (7, 'abc')", kInvalid);
    db.ExpectError("INSERT INTO S.T (ID, CODE) VALUES (7, :C)", kInvalid, {{"C", Value("PA-0039")}});
    db.ExpectError("UPDATE S.T SET CODE = 'x' WHERE ID = 2", kInvalid);
    // Four rows from SetUp plus rows 5 and 6; the two refused inserts of ID 7 must leave nothing
    // behind.
    EXPECT_EQ(db.NativeInt("SELECT COUNT(*) FROM \"S.T\""), 6);
    // The refused update must leave 10.5 in row 2. NativeInt reads an integer and would cut 10.5
    // down to 10, so the value is multiplied by 10 first.
    EXPECT_EQ(db.NativeInt("SELECT CODE * 10 FROM \"S.T\" WHERE ID = 2"), 105);
}

// The lookups wrap the caller's SELECT as a derived table and compare its columns.
TEST_F(Conversions, DerivedTableColumnsKeepTheirTypes)
{
    // The type has to follow a column out of the inner SELECT, whether it is named with quotes,
    // with the alias V or bare. DOUBLED has no declared column behind it; its type comes from the
    // product, and 10 * 2 = 20 finds row 1.
    Run("(SELECT ID, CODE, NAME, CODE * 2 DOUBLED FROM S.T) V", {
                                                                    {"\"CODE\" < 'abc'", {}, kInvalid},
                                                                    {"V.CODE = 'abc'", {}, kInvalid},
                                                                    {"CODE = '10'", {}, "1"},
                                                                    {"DOUBLED = '20'", {}, "1"},
                                                                    {"NAME = '10'", {}, "3"},
                                                                });
    // Here the columns come through a star, so their types must be carried through the expansion:
    // first across two nested SELECTs, then from a derived table that has no alias.
    Run("(SELECT * FROM (SELECT ID, CODE FROM S.T)) W", {{"W.CODE < 'abc'", {}, kInvalid}});
    Run("(SELECT * FROM S.T)", {{"\"CODE\" < 'abc'", {}, kInvalid}, {"\"CODE\" < '11'", {}, "1,2"}});
}

// The converted side is a constant: an index on the number column still finds the rows.
TEST_F(Conversions, ANumberColumnComparedWithABindKeepsItsIndex)
{
    db.Exec("CREATE INDEX S.T_CODE ON S.T (CODE)");
    for (const char* text :
         {"SELECT ID FROM S.T WHERE CODE = :X", "SELECT ID FROM S.T WHERE CODE = NVL(:X, 0)",
          "SELECT * FROM (SELECT ID, CODE FROM S.T) WHERE CODE = :X"}) {
        const std::string sql = db.conn->TranslateText(text);
        // Checked before the plan: if the conversion were missing from the translated text, the
        // index could still be used and the plan check would pass without testing a converted
        // bind.
        EXPECT_NE(sql.find("ORA_NUM("), std::string::npos) << sql;
        sqlite3_stmt* st = nullptr;
        // ASSERT leaves the test at once, since the loop below needs a prepared statement. The
        // bind may stay without a value because EXPLAIN QUERY PLAN describes the statement without
        // running it.
        ASSERT_EQ(
            sqlite3_prepare_v2(db.conn->Native(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr),
            SQLITE_OK)
            << sql;
        std::string detail;
        while (sqlite3_step(st) == SQLITE_ROW)
            detail += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        sqlite3_finalize(st);
        EXPECT_NE(detail.find("INDEX"), std::string::npos) << text << ": " << detail;
    }
}

} // namespace
} // namespace zorva
