// Oracle's functions and rules, one expression per line: the text, then the value Oracle gives.
// Each case runs as "SELECT <expr> FROM DUAL" through the engine; "<null>" stands for NULL, and
// numbers are compared as Oracle prints them.
#include "platform/sqlite/OracleFunctions.h"
#include "tests/sqlite/Fixture.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

// Numbers go through the engine's own NumberText, so 0.5 shows as ".5" and 5.0 as "5", and an
// expected value can be written as Oracle prints it. NULL gets a visible mark so that it cannot
// pass for an empty text.
std::string Show(const Value& v)
{
    switch (v.Kind()) {
    case ValueKind::Null:
        return "<null>";
    case ValueKind::Integer:
        return oracle::NumberText(v.AsInteger());
    case ValueKind::Float:
        return oracle::NumberText(v.AsFloat());
    case ValueKind::DateTime:
        return v.AsDateTime().ToIso();
    default:
        return v.AsString();
    }
}

struct Case {
    const char* expr;
    const char* expected;
};

// The try block sits inside the loop, so an expression that throws is reported with its text and
// the remaining ones still run. The binds are shared by the whole list.
void RunCases(test::OracleDb& db, const std::vector<Case>& cases, const test::Binds& binds = {})
{
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Show(db.One(std::string("SELECT ") + c.expr + " FROM DUAL", binds)), c.expected)
                << c.expr;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.expr << ": " << e.what();
        }
    }
}

// A line of the table whose SQLite name is not registered, or registered for fewer arguments than
// Oracle accepts, fails only when a text first calls it: every Oracle name is called here with the
// fewest and the most arguments it takes.
TEST(OracleFunctions, EveryFunctionOfTheTableRunsWithEveryArgumentCountOracleAccepts)
{
    test::OracleDb db;
    for (const oracle::OracleFunction& f : oracle::OracleFunctionTable()) {
        // Entries without an Oracle name cannot be called from an Oracle text, so there is nothing
        // to try.
        if (!f.oracleName) continue;
        // Capped at four so that a function with a very high limit still gets a short call. An
        // entry taking 2 to 3 arguments is called with 2 and then with 3; when both ends are equal
        // the same call simply runs twice.
        for (int n : {f.minArgs, std::min(f.maxArgs, 4)}) {
            std::string call = std::string("SELECT ") + f.oracleName + "(";
            // Builds the argument list with separators from the second argument on: n = 3 gives
            // "NULL, NULL, NULL", and n = 0 leaves the parentheses empty.
            for (int i = 0; i < n; ++i)
                call += i ? ", NULL" : "NULL";
            call += ") FROM DUAL";
            try {
                // NULL is the one argument that suits a parameter of any type, so a failure here
                // points at the name or the argument count. The functions in the table are also
                // expected to answer NULL when given nothing else.
                EXPECT_TRUE(db.One(call).IsNull()) << call;
            } catch (const std::exception& e) {
                ADD_FAILURE() << call << ": " << e.what();
            }
        }
    }
    // ASSERT protects the dereference in the next line. Lookup goes by Oracle's name and leads to
    // the engine's name, not the other way round.
    ASSERT_NE(oracle::FindOracleFunction("SUBSTR"), nullptr);
    EXPECT_STREQ(oracle::FindOracleFunction("SUBSTR")->sqlName, "ORA_SUBSTR");
    EXPECT_EQ(oracle::FindOracleFunction("ORA_SUBSTR"), nullptr); // the engine's names are not Oracle's
}

TEST(OracleFunctions, Decode)
{
    test::OracleDb db;
    // Pairs are tried from left to right, and a last argument without a partner is the default: in
    // DECODE(2, 1, 'a', 2, 'b', 'c') the 1 fails, the 2 matches and 'b' is returned. With no match
    // and no default the result is NULL. Unlike =, DECODE treats two NULLs as equal. The first
    // result sets the type, so the 2 in DECODE(2, 1, 'text', 2) comes back as text.
    RunCases(db, {
                     {"DECODE(NULL, NULL, 'a', 'b')", "a"},
                     {"DECODE('0', 0, 'z')", "z"},
                     {"DECODE(1, 2, 'x')", "<null>"},
                     {"DECODE(2, 1, 'a', 2, 'b', 'c')", "b"},
                     {"DECODE(3, 1, 'a', 2, 'b', 'c')", "c"},
                     {"DECODE(NULL, '', 'empty is null', 'other')", "empty is null"},
                     {"DECODE(NULL, '', NULL, ' - ' || NULL)", "<null>"},
                     {"DECODE('x', '', NULL, ' - ' || 'x')", " - x"},
                     {"DECODE(1, 1, 'text', 2)", "text"},
                     {"DECODE(2, 1, 'text', 2)", "2"},
                     {"DECODE(5.0, 5, 'five')", "five"},
                     {"DECODE('SEM OBJETO DE CUSTO', 'SEM OBJETO DE CUSTO', 'same', 'other')", "same"},
                 });
}

TEST(OracleFunctions, DecodeFilterWithXBoundAsEveryKind)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.T (ID NUMBER, COL NUMBER)");
    db.Exec("INSERT INTO S.T VALUES (1, 0)");
    db.Exec("INSERT INTO S.T VALUES (2, 7)");
    db.Exec("INSERT INTO S.T VALUES (3, NULL)");
    // An optional filter in one condition: X = 0 makes it COL = COL, which is true for 0 and 7 but
    // unknown for NULL, hence 2 rows; X = 7 makes it COL = 7, hence 1.
    const std::string sql = "SELECT COUNT(*) FROM S.T WHERE COL = DECODE(:X, 0, COL, :X)";
    // X = 0 in any form keeps every row whose column is not null; a NULL column never passes.
    EXPECT_EQ(db.One(sql, {{"X", Value(0)}}).AsInteger(), 2);
    EXPECT_EQ(db.One(sql, {{"X", Value("0")}}).AsInteger(), 2);
    EXPECT_EQ(db.One(sql, {{"X", Value(0.0)}}).AsInteger(), 2);
    EXPECT_EQ(db.One(sql, {{"X", Value(7)}}).AsInteger(), 1);
    EXPECT_EQ(db.One(sql, {{"X", Value("7")}}).AsInteger(), 1);
    EXPECT_EQ(db.One(sql, {{"X", Value(7.0)}}).AsInteger(), 1);
    // The search value 0 is a number, so the bound text has to be converted before it can be
    // compared, and 'abc' fails.
    db.ExpectError(sql, "ORA-01722: invalid number", {{"X", Value("abc")}});
}

TEST(OracleFunctions, NvlSubstrTrim)
{
    test::OracleDb db;
    // Position 0 counts as 1 in SUBSTR, and a negative one counts from the end: -3 in 'ABCDEFG' is
    // E, so two characters give "EF". Positions and lengths are in characters, not bytes, so
    // 'ação' has length 4. MOD takes the sign of its first argument and returns it unchanged for a
    // divisor of 0. ROUND moves halves away from zero; 2.675 has no exact binary form and lies
    // slightly below, so rounding the raw double would give 2.67.
    RunCases(db, {
                     {"NVL(NULL, 'SEM OBJETO')", "SEM OBJETO"},
                     {"NVL('x', 'y')", "x"},
                     {"NVL(NULL, '')", "<null>"},
                     {"NVL2(NULL, 'a', 'b')", "b"},
                     {"SUBSTR('ABCDEFG', 0, 3)", "ABC"},
                     {"SUBSTR('ABCDEFG', 1, 3)", "ABC"},
                     {"SUBSTR('ABCDEFG', -3, 2)", "EF"},
                     {"SUBSTR('ABC', -5, 2)", "<null>"},
                     {"SUBSTR('ABC', 4)", "<null>"},
                     {"SUBSTR('ABC', 2, 0)", "<null>"},
                     {"SUBSTR('ABC', 2)", "BC"},
                     {"SUBSTR('ação', 2, 2)", "çã"},
                     {"SUBSTR(12345, 2, 2)", "23"},
                     {"SUBSTR(NULL, 1, 2)", "<null>"},
                     {"TRIM('  a b  ')", "a b"},
                     {"TRIM('   ')", "<null>"},
                     {"LTRIM('xxa', 'x')", "a"},
                     {"RTRIM('a  ')", "a"},
                     {"LENGTH('ação')", "4"},
                     {"LENGTH('')", "<null>"},
                     {"INSTR('banana', 'an')", "2"},
                     {"INSTR('banana', 'an', 1, 2)", "4"},
                     {"INSTR('banana', 'x')", "0"},
                     {"REPLACE('a-b-c', '-', '')", "abc"},
                     {"REPLACE('---', '-', '')", "<null>"},
                     {"LPAD('7', 3, '0')", "007"},
                     {"RPAD('ab', 4, '.')", "ab.."},
                     {"COALESCE(NULL, NULL, 'c')", "c"},
                     {"GREATEST(1, 3, 2)", "3"},
                     {"LEAST(4, 3, 5)", "3"},
                     {"ABS(-2)", "2"},
                     {"MOD(11, 4)", "3"},
                     {"MOD(-11, 4)", "-3"},
                     {"MOD(5, 0)", "5"},
                     {"ROUND(2.5)", "3"},
                     {"ROUND(-2.5)", "-3"},
                     {"ROUND(2.675, 2)", "2.68"},
                     {"TRUNC(2.79, 1)", "2.7"},
                     {"TRUNC(-2.5)", "-2"},
                     {"CEIL(1.2)", "2"},
                     {"FLOOR(-1.2)", "-2"},
                 });
}

TEST(OracleFunctions, ToCharAndNumbers)
{
    test::OracleDb db;
    // A number model reserves a column for the sign, hence the blank in " 05"; FM removes it. A
    // number too wide for its model fills the whole width with #: 123 in '09' gives two digit
    // places plus the sign, "###". 7/2 must be 3.5, although SQLite divides integers to 3. Date
    // arithmetic counts in days: half a day before 1 March 2024 is noon on 29 February, and that
    // leap month makes the difference between the two dates 29.
    RunCases(db,
             {
                 {"TO_CHAR(5.0)", "5"},
                 {"TO_CHAR(0.5)", ".5"},
                 {"TO_CHAR(-0.5)", "-.5"},
                 {"TO_CHAR(1.25)", "1.25"},
                 {"TO_CHAR(12345.0)", "12345"},
                 {"TO_CHAR(1/3)", ".333333333333333"},
                 {"TO_CHAR(5, '09')", " 05"},
                 {"TO_CHAR(7, '09')", " 07"},
                 {"TO_CHAR(0, '09')", " 00"},
                 {"TO_CHAR(-5, '09')", "-05"},
                 {"TO_CHAR(5.5, '09')", " 06"},
                 {"TO_CHAR(123, '09')", "###"},
                 {"TO_CHAR(5, 'FM09')", "05"},
                 {"TO_CHAR(1234.5, '9,990.00')", " 1,234.50"},
                 {"TO_CHAR(-5, '990')", "  -5"},
                 {"TO_CHAR(5, '990MI')", "  5 "},
                 {"TO_CHAR(TO_DATE('05/03/2024 14:07:09', 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS')",
                  "05/03/2024 14:07:09"},
                 {"TO_NUMBER(' 12 ')", "12"},
                 {"TO_NUMBER('1.5')", "1.5"},
                 {"7/2", "3.5"},
                 {"6/3", "2"},
                 {"1 + 2 * 3", "7"},
                 {"-(2 - 5)", "3"},
                 {"'5' + 1", "6"},
                 {"'2.5' * 2", "5"},
                 // Beyond 64-bit integers the engine computes in doubles: 15 significant digits.
                 {"9223372036854775807 + 1", "9223372036854780000"},
                 {"TO_DATE('31/01/2024', 'DD/MM/YYYY') + 1", "2024-02-01 00:00:00"},
                 {"TO_DATE('01/03/2024', 'DD/MM/YYYY') - 0.5", "2024-02-29 12:00:00"},
                 {"TO_DATE('01/03/2024', 'DD/MM/YYYY') - TO_DATE('01/02/2024', 'DD/MM/YYYY')", "29"},
             });
    // Texts that must fail stay out of the list above, since RunCases reports an exception as a
    // failure.
    db.ExpectError("SELECT 'abc' + 1 FROM DUAL", "ORA-01722: invalid number");
    db.ExpectError("SELECT SYSDATE + SYSDATE FROM DUAL", "ORA-00975: date + date not allowed");
    // The value depends on the moment of the run, so just the kind is checked: a date minus a
    // number is still a date.
    EXPECT_EQ(db.Rows("SELECT SYSDATE - 1 FROM DUAL").at(0).at(0).Kind(), ValueKind::DateTime);
    db.ExpectError("SELECT TO_NUMBER('abc') FROM DUAL", "ORA-01722: invalid number");
    db.ExpectError("SELECT 1/0 FROM DUAL", "ORA-01476: divisor is equal to zero");
    db.ExpectError("SELECT TO_CHAR(5, 'X9') FROM DUAL", "ORA-01481: invalid number format model");
}

TEST(OracleFunctions, ConcatenationRules)
{
    test::OracleDb db;
    // NULL adds nothing to a concatenation, and the result is NULL when both sides are. The ||
    // operator ranks with + and below *, working from left to right: 1 || 2 * 3 joins 1 and 6 into
    // "16", while 1 || 2 + 3 first joins "12" and then adds 3, giving 15. The blank in "( 01)
    // Alfa" is the sign column of TO_CHAR.
    RunCases(db, {
                     {"'a' || NULL", "a"},
                     {"NULL || 'b'", "b"},
                     {"NULL || NULL", "<null>"},
                     {"'' || ''", "<null>"},
                     {"'x' || 0.5", "x.5"},
                     {"'x' || -0.5", "x-.5"},
                     {"'n=' || 5.0", "n=5"},
                     {"'n=' || 5", "n=5"},
                     {"1 || 2 * 3", "16"},
                     {"1 || 2 + 3", "15"},
                     {"'(' || TO_CHAR(1, '09') || ') ' || 'Alfa'", "( 01) Alfa"},
                     {"CONCAT('a', NULL)", "a"},
                 });
    // A double bound as 12345.0 prints as 12345.
    EXPECT_EQ(Show(db.One("SELECT 'v' || :d FROM DUAL", {{"d", Value(12345.0)}})), "v12345");
}

TEST(OracleFunctions, EmptyStringIsNull)
{
    test::OracleDb db;
    // A comparison with NULL is neither true nor false, so both WHEN branches of the second case
    // are passed over and ELSE answers.
    RunCases(db, {
                     {"CASE WHEN '' IS NULL THEN 'null' ELSE 'not null' END", "null"},
                     {"CASE WHEN 'a' = '' THEN 'eq' WHEN 'a' <> '' THEN 'ne' ELSE 'neither' END", "neither"},
                     {"CASE WHEN TRIM('  ') IS NULL THEN 'null' ELSE 'not null' END", "null"},
                 });
    // A bound empty text is NULL too, and so is one inserted.
    EXPECT_EQ(
        Show(db.One("SELECT CASE WHEN :e IS NULL THEN 'null' ELSE 'x' END FROM DUAL", {{"e", Value("")}})),
        "null");
    db.Exec("CREATE TABLE S.E (T VARCHAR2(5))");
    db.Exec("INSERT INTO S.E VALUES ('')");
    db.Exec("INSERT INTO S.E VALUES (:t)", {{"t", Value("")}});
    // One row came from a literal and one from a bind; both paths must store NULL for the count to
    // be 2.
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM S.E WHERE T IS NULL").AsInteger(), 2);
}

TEST(OracleFunctions, LikeUpperLower)
{
    test::OracleDb db;
    // Separates the three outcomes of a condition. A false one and an unknown one both skip the
    // first WHEN, but NOT turns just the false one into true, so what is left for ELSE is unknown.
    auto like = [](const char* cond) {
        return std::string("CASE WHEN ") + cond + " THEN 'T' WHEN NOT (" + cond + ") THEN 'F' ELSE 'U' END";
    };
    // The expressions are held as std::string because the lambda returns temporaries; the const
    // char* in Case would be left pointing at freed text.
    const std::vector<std::pair<std::string, const char*>> likes = {
        {like("'*BDE*X' LIKE '*BDE*%'"), "T"},
        {like("'*bde*x' LIKE '*BDE*%'"), "F"},
        {like("'A*BDE*' LIKE '*BDE*%'"), "F"},
        {like("'abc' LIKE 'ABC'"), "F"},
        {like("'Ação' LIKE '_ç%'"), "T"},
        {like("'a_c' LIKE 'a\\_c' ESCAPE '\\'"), "T"},
        {like("'abc' LIKE 'a\\_c' ESCAPE '\\'"), "F"},
        {like("'50%' LIKE '50!%' ESCAPE '!'"), "T"},
        {like("NULL LIKE '%'"), "U"},
        {like("'x' LIKE NULL"), "U"},
        {like("'abc' NOT LIKE 'a%'"), "F"},
    };
    for (const auto& [expr, expected] : likes)
        EXPECT_EQ(Show(db.One("SELECT " + expr + " FROM DUAL")), expected) << expr;
    // SQLite's built-in upper and lower change ASCII letters only, so the accented ones show that
    // the engine's own versions are in use. The result for 'ÿ' lies outside Latin-1, which a fixed
    // offset between the two cases would miss.
    RunCases(db, {
                     {"UPPER('ação')", "AÇÃO"},
                     {"UPPER('comércio são joão')", "COMÉRCIO SÃO JOÃO"},
                     {"LOWER('ÁÉÍÓÚ ÇÑ')", "áéíóú çñ"},
                     {"UPPER('ÿœš')", "ŸŒŠ"},
                     {"INITCAP('joão da silva')", "João Da Silva"},
                     {"UPPER(NULL)", "<null>"},
                 });
}

TEST(OracleFunctions, AggregatesOnNulls)
{
    test::OracleDb db;
    // Group 1 holds nothing but NULLs, group 2 a NULL between two numbers. Aggregates skip NULLs
    // while COUNT(*) counts rows, so the average of group 2 is 12 / 2 = 6 and not 12 / 3 = 4, and
    // the sum of group 1 is NULL rather than 0.
    db.Exec("CREATE TABLE S.N (G NUMBER, V NUMBER)");
    db.Exec("INSERT INTO S.N VALUES (1, NULL)");
    db.Exec("INSERT INTO S.N VALUES (1, NULL)");
    db.Exec("INSERT INTO S.N VALUES (2, 4)");
    db.Exec("INSERT INTO S.N VALUES (2, NULL)");
    db.Exec("INSERT INTO S.N VALUES (2, 8)");
    auto rows = db.Rows(
        "SELECT G, SUM(V), COUNT(V), COUNT(*), AVG(V), MIN(V), MAX(V) FROM S.N GROUP BY G ORDER BY G");
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> g1, g2;
    for (auto& v : rows[0])
        g1.push_back(Show(v));
    for (auto& v : rows[1])
        g2.push_back(Show(v));
    EXPECT_EQ(g1, (std::vector<std::string>{"1", "<null>", "0", "2", "<null>", "<null>", "<null>"}));
    EXPECT_EQ(g2, (std::vector<std::string>{"2", "12", "2", "3", "6", "4", "8"}));
    // An aggregate without GROUP BY returns one row even when no row matches, so One finds a row
    // here and the NULL is its value.
    EXPECT_EQ(Show(db.One("SELECT SUM(V) FROM S.N WHERE G = 3")), "<null>");
}

TEST(OracleFunctions, RownumOverUnionAllBeforeTheOuterOrderBy)
{
    test::OracleDb db;
    // Numbers must be given out in the order of the UNION ALL, before the sort: b1 gets 1, b2 gets
    // 2 and b3 gets 3. Sorting by NAT then puts b2 first with its number 2, giving 1b22, 2b11,
    // 2b33; numbering after the sort would give 1, 2, 3.
    const std::string sql =
        "SELECT V.*, rownum ORDEM2 FROM (SELECT 2 NAT, 'b1' D FROM DUAL UNION ALL "
        "SELECT 1, 'b2' FROM DUAL UNION ALL SELECT 2, 'b3' FROM DUAL) V ORDER BY NAT, ORDEM2";
    std::vector<std::string> lines;
    for (auto& row : db.Rows(sql))
        lines.push_back(Show(row[0]) + Show(row[1]) + Show(row[2]));
    EXPECT_EQ(lines, (std::vector<std::string>{"1b22", "2b11", "2b33"}));
    // ROWNUM limits a block from its WHERE.
    EXPECT_EQ(
        db.Rows("SELECT * FROM (SELECT 1 X FROM DUAL UNION ALL SELECT 2 FROM DUAL) WHERE ROWNUM <= 1").size(),
        1u);
    EXPECT_EQ(db.Rows("SELECT 1 FROM DUAL WHERE ROWNUM = 1").size(), 1u);
    // Pins the exact translation: a plain upper bound on ROWNUM becomes LIMIT, the inner column
    // gets an explicit name, and the derived table gets a generated alias. A change to any of
    // these has to be repeated here.
    EXPECT_EQ(db.conn->TranslateText("SELECT * FROM (SELECT DUMMY FROM DUAL) WHERE ROWNUM <= 3"),
              "SELECT * FROM (SELECT DUMMY AS DUMMY FROM DUAL) AS ORA_V1 LIMIT 3");
    // A row number has no meaning beside an aggregate that folds the rows into one, so the engine
    // refuses the text. The condition ROWNUM > 1 below is turned down with the same error.
    db.ExpectError("SELECT COUNT(*), ROWNUM FROM DUAL",
                   "ORA-00976: Specified pseudocolumn or operator not allowed here.");
    db.ExpectError("SELECT 1 FROM DUAL WHERE ROWNUM > 1",
                   "ORA-00976: Specified pseudocolumn or operator not allowed here.");
}

TEST(OracleFunctions, NullOrdering)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.O (ID NUMBER, X VARCHAR2(5))");
    db.Exec("INSERT INTO S.O VALUES (1, 'b')");
    db.Exec("INSERT INTO S.O VALUES (2, NULL)");
    db.Exec("INSERT INTO S.O VALUES (3, 'a')");
    // Joins the IDs without a separator, which stays readable because each one has a single digit.
    auto ids = [&](const std::string& sql) {
        std::string s;
        for (auto& r : db.Rows(sql))
            s += Show(r[0]);
        return s;
    };
    // Oracle sorts NULL as if it were the greatest value, last when ascending and first with DESC,
    // while SQLite treats it as the smallest. The order a, b, NULL is therefore 3, 1, 2, and DESC
    // is its exact reverse. NULLS FIRST and NULLS LAST override this default.
    EXPECT_EQ(ids("SELECT ID FROM S.O ORDER BY X"), "312");
    EXPECT_EQ(ids("SELECT ID FROM S.O ORDER BY X DESC"), "213");
    EXPECT_EQ(ids("SELECT ID FROM S.O ORDER BY X NULLS FIRST"), "231");
    EXPECT_EQ(ids("SELECT ID FROM S.O ORDER BY X DESC NULLS LAST"), "132");
}

TEST(OracleFunctions, ColumnNamesAsOracleReportsThem)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.T (codigo NUMBER, nome VARCHAR2(10))");
    // A column without an alias is named after its own text, in upper case and without blanks, but
    // a quoted literal inside it keeps its case: nvl(nome, 'x') is reported as NVL(NOME,'x'). The
    // star contributes the table's columns in their declared order.
    EXPECT_EQ(db.Columns("SELECT codigo, nome apelido, nome \"Apelido Exato\", nvl(nome, 'x'), codigo + 1, "
                         "t.* FROM s.t"),
              (std::vector<std::string>{"CODIGO", "APELIDO", "Apelido Exato", "NVL(NOME,'x')", "CODIGO+1",
                                        "CODIGO", "NOME"}));
}

TEST(OracleFunctions, OneStatementReboundInAnyOrderAndSpelling)
{
    test::OracleDb db;
    auto st = db.conn->Prepare("SELECT :a || '-' || :b || '-' || :c FROM DUAL");
    struct Round {
        std::vector<std::pair<std::string, std::string>> binds;
        std::string shows;
    };
    // The rounds run in order on one statement and depend on each other: the fourth binds just b,
    // so a and c still hold 7 and 9 from the third and the result is 7-x-9. In the last round a is
    // bound twice and the later value counts.
    const Round rounds[] = {
        {{{"a", "1"}, {"b", "2"}, {"c", "3"}}, "1-2-3"},
        {{{"A", "4"}, {"B", "5"}, {"C", "6"}}, "4-5-6"},
        {{{"c", "9"}, {"a", "7"}, {"b", "8"}}, "7-8-9"},
        // A value not bound again stays; a name the text does not hold changes nothing.
        {{{"b", "x"}, {"zz", "y"}}, "7-x-9"},
        {{{"a", "1"}, {"a", "2"}, {"B", "3"}, {"c", "4"}}, "2-3-4"},
    };
    for (const auto& r : rounds) {
        for (const auto& [name, value] : r.binds)
            st->Bind(name, Value(value));
        // Executed again without an explicit reset, although the previous round fetched one row
        // and did not read on to the end.
        st->Execute();
        std::vector<Value> row;
        ASSERT_TRUE(st->Fetch(row));
        EXPECT_EQ(row[0].AsString(), r.shows);
    }
}

TEST(OracleFunctions, Binds)
{
    test::OracleDb db;
    // One value for a repeated name; names without regard to case; ":1".
    EXPECT_EQ(Show(db.One("SELECT :a + :A + :Empresa FROM DUAL", {{"a", Value(1)}, {"empresa", Value(10)}})),
              "12");
    EXPECT_EQ(Show(db.One("SELECT :1 || :2 FROM DUAL", {{"1", Value("x")}, {"2", Value("y")}})), "xy");
    auto st = db.conn->Prepare("SELECT :b, :a, :b FROM DUAL");
    // Names are reported in upper case, once each, in the order in which they first appear.
    EXPECT_EQ(st->ParamNames(), (std::vector<std::string>{"B", "A"}));
    // Dates bound with and without time compare as Oracle's dates (BETWEEN includes both ends).
    db.Exec("CREATE TABLE S.D (ID NUMBER, DT DATE)");
    db.Exec("INSERT INTO S.D VALUES (1, :d)", {{"d", Value(DateTime::Encode(2024, 1, 31))}});
    db.Exec("INSERT INTO S.D VALUES (2, :d)", {{"d", Value(DateTime::Encode(2024, 1, 31, 14, 30))}});
    db.Exec("INSERT INTO S.D VALUES (3, :d)", {{"d", Value(DateTime::Encode(2024, 1, 1))}});
    // Takes the bind type as an argument so that the same query can be run with bounds bound as
    // dates and as dates with a time.
    auto count = [&](DateTime from, DateTime to, BindType type) {
        auto q = db.conn->Prepare("SELECT COUNT(*) FROM S.D WHERE DT BETWEEN :f AND :t");
        q->Bind("f", Value(from), type);
        q->Bind("t", Value(to), type);
        q->Execute();
        std::vector<Value> row;
        q->Fetch(row);
        return row[0].AsInteger();
    };
    // The upper bound is 31 January at midnight, so row 2 at 14:30 on that day lies beyond it and
    // rows 1 and 3 remain. Moving the bound to 23:59:59 in the next check takes row 2 in as well.
    EXPECT_EQ(count(DateTime::Encode(2024, 1, 1), DateTime::Encode(2024, 1, 31), BindType::Date), 2);
    EXPECT_EQ(
        count(DateTime::Encode(2024, 1, 1), DateTime::Encode(2024, 1, 31, 23, 59, 59), BindType::DateTime),
        3);
    EXPECT_EQ(count(DateTime::Encode(2024, 1, 1, 8), DateTime::Encode(2024, 1, 31, 23), BindType::Date), 2);
    // A date stored in another form is refused, as Oracle refuses a text that is not a date.
    db.ExpectError("INSERT INTO S.D VALUES (4, '2024-01-31')",
                   "ORA-01861: literal does not match format string");
}

TEST(OracleFunctions, SysdateAndUserAreFixedPerExecution)
{
    test::OracleDb db("zorva_user");
    int calls = 0;
    // The clock moves on by a second with each call, so two separate readings within a statement
    // would give different values. The lambda holds a reference to calls, which is declared after
    // db but is not touched again once the last query on db has run.
    db.conn->SetClock([&] {
        ++calls;
        return DateTime::Encode(2024, 3, 5, 10, 0, calls);
    });
    auto rows = db.Rows("SELECT SYSDATE, SYSDATE, USER FROM DUAL");
    EXPECT_EQ(rows[0][0].AsDateTime(), rows[0][1].AsDateTime());
    EXPECT_EQ(rows[0][0].Kind(), ValueKind::DateTime);
    // The connection was opened with a lower-case user name; USER reports it in upper case, as
    // Oracle does.
    EXPECT_EQ(rows[0][2].AsString(), "ZORVA_USER");
    // Two mentions of SYSDATE, one reading: the time is taken once for the execution and then
    // shared.
    EXPECT_EQ(calls, 1);
    // Unlike SetClock on a connection, this sets the clock for the whole process, and a connection
    // that was given none of its own follows it.
    SetOracleClock([] { return DateTime::Encode(2000, 1, 1); });
    test::OracleDb other;
    EXPECT_EQ(other.One("SELECT SYSDATE FROM DUAL").AsDateTime(), DateTime::Encode(2000, 1, 1));
    // Puts the system clock back; without this, later tests in the same process would go on seeing
    // the year 2000. The connection opened before the change must follow it, which the next line
    // checks.
    SetOracleClock(nullptr);
    EXPECT_GT(other.One("SELECT SYSDATE FROM DUAL").AsDateTime(), DateTime::Encode(2020, 1, 1));
}

TEST(OracleFunctions, NumberFormatModels)
{
    // Calls the formatter directly, without a database. In "9.99" a zero before the point prints
    // as a blank, so 0.5 gives two blanks, one of them for the sign, and ".50". S puts the sign
    // next to the first digit, and PR wraps a negative number in angle brackets. 12345 does not
    // fit three places, so the width of three digits plus sign is filled: "####".
    EXPECT_EQ(oracle::FormatNumberModel(7, "09"), " 07");
    EXPECT_EQ(oracle::FormatNumberModel(-0.5, "0.9"), "-0.5");
    EXPECT_EQ(oracle::FormatNumberModel(0.5, "9.99"), "  .50");
    EXPECT_EQ(oracle::FormatNumberModel(1234567.891, "FM9,999,999.99"), "1,234,567.89");
    EXPECT_EQ(oracle::FormatNumberModel(-12, "S999"), " -12");
    EXPECT_EQ(oracle::FormatNumberModel(-12, "999PR"), " <12>");
    EXPECT_EQ(oracle::FormatNumberModel(12345, "999"), "####");
}

} // namespace
} // namespace zorva
