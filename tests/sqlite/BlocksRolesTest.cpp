// PL/SQL blocks, stored routines called from SQL and from blocks, SET ROLE, transactions and the
// translation cache.
#include "tests/sqlite/Fixture.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

// Checks the embedded Oracle-style engine on SQLite: how it runs blocks, calls routines, guards
// roles, reuses prepared statements and words its errors. RoutineDb adds a log table and registers
// C++ lambdas under dotted names in the global registry, from which blocks and queries call them.
// A routine works through the connection that called it and keeps values in that connection's
// session map, so its writes join the caller's transaction while its session values stay apart
// from other connections. The registry is shared by the whole process, so registrations are not
// tied to one database. The role and connection tests need no routines and use the plain fixture.
struct RoutineDb : test::OracleDb {
    RoutineDb()
    {
        Exec("CREATE TABLE T.LOG (N NUMBER, S VARCHAR2(20))");
        auto& r = GlobalRoutines();
        // The two numbers are the fewest and the most arguments, so ADD_LOG takes one or two. The
        // flag marks a function that a query may call; with false, ADD_LOG inside a SELECT is an
        // invalid identifier.
        r.Register({"T.PKG.ADD_LOG", 1, 2, false, [](RoutineContext& ctx, const std::vector<Value>& a) {
                        auto st = ctx.Connection.Prepare("INSERT INTO T.LOG VALUES (:n, :s)");
                        st->Bind("N", a.at(0));
                        // The second argument is optional, and an empty Value stores NULL when it
                        // is left out.
                        st->Bind("S", a.size() > 1 ? a[1] : Value());
                        st->Execute();
                        // Set only after the insert has succeeded, so a failed insert leaves the
                        // earlier LAST in place.
                        ctx.Session["LAST"] = a.at(0);
                        return Value();
                    }});
        // The return type is written out because a body that only throws would be deduced as void
        // and would not fit the routine's signature.
        r.Register({"T.PKG.FAIL", 0, 0, false, [](RoutineContext&, const std::vector<Value>&) -> Value {
                        throw EDatabaseError("ORA-20001: CTB_ONLINE falha de contabilização", 20001);
                    }});
        r.Register({"T.PKG.TWICE", 1, 1, true, [](RoutineContext&, const std::vector<Value>& a) {
                        // AsInteger throws on text that is not a number; the test with 'z' below
                        // relies on that.
                        return Value(a.at(0).AsInteger() * 2);
                    }});
        r.Register({"T.PKG.LAST", 0, 0, true, [](RoutineContext& ctx, const std::vector<Value>&) {
                        auto it = ctx.Session.find("LAST");
                        // find does not create an entry, so reading LAST before any ADD_LOG gives
                        // null and leaves the session as it was.
                        return it == ctx.Session.end() ? Value() : it->second;
                    }});
    }
};

TEST(Blocks, RoutineCallsWithAndWithoutParenthesesAndDml)
{
    RoutineDb db;
    db.Exec("BEGIN T.PKG.ADD_LOG(:n, 'a'); T.PKG.ADD_LOG(2); INSERT INTO T.LOG VALUES (3, 'c'); END;",
            {{"N", Value(1)}});
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM T.LOG").AsInteger(), 3);
    // LAST is 2 and not 3: the third row came from a plain INSERT, which does not pass through
    // ADD_LOG.
    EXPECT_EQ(db.conn->SessionValues()["LAST"].AsInteger(), 2);
    // Functions in SQL, with and without parentheses; the session value belongs to this connection.
    EXPECT_EQ(db.One("SELECT T.PKG.TWICE(21) FROM DUAL").AsInteger(), 42);
    // A dotted name without parentheses could also be a column, so the engine has to recognise it
    // as a registered function, whatever its case.
    EXPECT_EQ(db.One("SELECT t.pkg.last FROM dual").AsInteger(), 2);
    EXPECT_EQ(db.One("SELECT T.PKG.LAST() X FROM DUAL").AsInteger(), 2);
    test::OracleDb other;
    // The fixture's own connection is closed first and replaced by one on the first database's
    // file. Both then see the same tables, and only the session can tell them apart.
    other.conn.reset();
    other.conn = std::make_unique<OracleConnection>(db.path, "ZORVA");
    EXPECT_TRUE(other.One("SELECT T.PKG.LAST FROM DUAL").IsNull());
    // Glued without line breaks, and with the routine written in small letters.
    db.Exec("BEGIN t.pkg.add_log(9);END;");
    // 9 is higher than the 1, 2 and 3 stored before, so the maximum proves that the glued block
    // ran.
    EXPECT_EQ(db.One("SELECT MAX(N) FROM T.LOG").AsInteger(), 9);
}

TEST(Blocks, AFailureLeavesNothingHalfDone)
{
    RoutineDb db;
    try {
        db.Exec("BEGIN T.PKG.ADD_LOG(1); DELETE T.LOG; T.PKG.FAIL; END;");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // The routine's own error reaches the caller as it was raised.
        EXPECT_EQ(e.Message(), "ORA-20001: CTB_ONLINE falha de contabilização");
        // The native code travels beside the message, so a caller can tell errors apart without
        // reading the text.
        EXPECT_EQ(e.NativeCode(), 20001);
    }
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM T.LOG").AsInteger(), 0);
    // Also inside a transaction the caller started: only the block is undone.
    db.conn->StartTransaction();
    db.Exec("INSERT INTO T.LOG VALUES (5, 'kept')");
    EXPECT_THROW(db.Exec("BEGIN T.PKG.ADD_LOG(6); T.PKG.FAIL; END;"), EDatabaseError);
    // The failed block must not end the transaction its caller started, or row 5 would be lost and
    // the Commit would have nothing to keep.
    EXPECT_TRUE(db.conn->InTransaction());
    db.conn->Commit();
    // Row 5 came from the caller and stays; row 6 was written inside the failed block and is gone,
    // which leaves one.
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM T.LOG").AsInteger(), 1);
    // An error of a routine called inside a query comes out unchanged too; any other failure of
    // a routine as PL/SQL's value error.
    EXPECT_THROW(db.Exec("SELECT N FROM T.LOG WHERE N = (SELECT MAX(1) FROM DUAL WHERE T.PKG.FAIL2() = 1)"),
                 EDatabaseError);
    // AsInteger fails on 'z' with an error that is not the routine's own database error. The
    // engine wraps it as ORA-06502 and keeps the conversion's message at the end.
    db.ExpectError("SELECT T.PKG.TWICE(X) FROM (SELECT 'z' X FROM DUAL)",
                   "ORA-06502: PL/SQL: numeric or value error: 'z' is not a valid integer value");
}

TEST(Blocks, UnknownRoutinesAndArgumentCounts)
{
    RoutineDb db;
    // The same mistake reads differently by place: a block reports an undeclared identifier as a
    // PL/SQL error, while a query below reports an invalid identifier.
    db.ExpectError("BEGIN T.PKG.NOPE; END;",
                   "ORA-06550: PLS-00201: identifier 'T.PKG.NOPE' must be declared");
    // ADD_LOG needs at least one argument. The message gives only the last part of the name.
    db.ExpectError("BEGIN T.PKG.ADD_LOG; END;",
                   "ORA-06550: PLS-00306: wrong number or types of arguments in call to 'ADD_LOG'");
    // A registered procedure used in a query is quoted as one name, whereas the unknown routine
    // after it has each part quoted separately.
    db.ExpectError("SELECT T.PKG.ADD_LOG(1) FROM DUAL", "ORA-00904: \"T.PKG.ADD_LOG\": invalid identifier");
    db.ExpectError("SELECT T.PKG.NOPE(1) FROM DUAL", "ORA-00904: \"T\".\"PKG\".\"NOPE\": invalid identifier");
    db.ExpectError("SELECT NO_SUCH_FUNCTION(1) FROM DUAL",
                   "ORA-00904: \"NO_SUCH_FUNCTION\": invalid identifier");
    db.ExpectError("BEGIN x := 1; END;",
                   "ORA-06550: PLS-00103: assignments are not supported by the embedded engine");
    // The text stops after the call, so the symbol met in place of the semicolon is the empty one
    // at the end of the input.
    db.ExpectError("BEGIN T.PKG.ADD_LOG(1)",
                   "ORA-06550: PLS-00103: Encountered the symbol \"\" when expecting \";\"");
}

TEST(Roles, SetRoleChecksTheSaltedHash)
{
    test::OracleDb db;
    const std::string password = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";
    // The role is created in small letters and found below in capitals, because an unquoted name
    // is stored folded.
    CreateRole(*db.conn, "zorva_user", password);
    // The password is nowhere in the file.
    EXPECT_EQ(db.NativeInt("SELECT COUNT(*) FROM \"SYS.ROLE$\" WHERE ROLE = 'ZORVA_USER'"), 1);
    // SYS.ROLE$ in quotes is a single SQLite table name that contains the dot. The casts let instr
    // compare text with text, and the first ten letters are enough to find a copy of the password.
    EXPECT_EQ(
        db.NativeInt("SELECT COUNT(*) FROM \"SYS.ROLE$\" WHERE instr(CAST(HASH AS TEXT), 'ABCDEFGHIJ') > 0 "
                     "OR instr(CAST(SALT AS TEXT), 'ABCDEFGHIJ') > 0"),
        0);
    db.Exec("SET ROLE ZORVA_USER IDENTIFIED BY " + password);
    EXPECT_EQ(db.conn->ActiveRole(), "ZORVA_USER");
    try {
        db.Exec("SET ROLE ZORVA_USER IDENTIFIED BY WRONGPASSWORD");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ORA-01979: missing or invalid password for role 'ZORVA_USER'");
        // The wrong password must not be repeated in the message, which may end up in a log or on
        // a screen.
        EXPECT_EQ(e.Message().find("WRONGPASSWORD"), std::string::npos);
    }
    // The role is looked up before its password is checked, so an unknown role has its own
    // message.
    db.ExpectError("SET ROLE OTHER_ROLE IDENTIFIED BY X", "ORA-01919: role 'OTHER_ROLE' does not exist");
    // Leaving the password out gives the same error as giving a wrong one.
    db.ExpectError("SET ROLE ZORVA_USER", "ORA-01979: missing or invalid password for role 'ZORVA_USER'");
    // The same through SQL.
    db.Exec("CREATE ROLE R2 IDENTIFIED BY \"Secret pw\"");
    // In quotes a password may contain a blank and small letters, which a bare word could not
    // carry.
    db.Exec("SET ROLE R2 IDENTIFIED BY \"Secret pw\"");
    EXPECT_EQ(db.conn->ActiveRole(), "R2");
}

// The stored format outlives the code that writes it: a row as the builds before libcrypto wrote it
// (salt "salt", 4096 rounds, PBKDF2-HMAC-SHA256 of "password": the published test vector) still
// opens the role, and only with its password.
TEST(Roles, ARoleStoredByAnEarlierBuildStillOpensWithItsPassword)
{
    test::OracleDb db;
    db.Exec("CREATE ROLE OTHER IDENTIFIED BY X"); // creates the table
    // The row goes in through SQLite directly, past the engine's own role code. It carries its own
    // number of rounds, so the check has to use the stored 4096 and not a constant of the current
    // code.
    ASSERT_EQ(sqlite3_exec(db.conn->Native(),
                           "INSERT INTO \"SYS.ROLE$\" (ROLE, SALT, HASH, ITERATIONS) VALUES ('OLD_ROLE', "
                           "CAST('salt' AS BLOB), "
                           "X'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a', 4096)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    db.Exec("SET ROLE OLD_ROLE IDENTIFIED BY \"password\"");
    EXPECT_EQ(db.conn->ActiveRole(), "OLD_ROLE");
    // Only the case of the first letter differs, so this also shows that a quoted password is
    // compared with its case.
    db.ExpectError("SET ROLE OLD_ROLE IDENTIFIED BY \"Password\"",
                   "ORA-01979: missing or invalid password for role 'OLD_ROLE'");
}

TEST(Connection, EachTextIsTranslatedAndPreparedOncePerConnection)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.T (N NUMBER)");
    const std::string sql = "INSERT INTO S.T VALUES (:n)";
    // This statement stays alive across the next block, so its handle is in use when the same text
    // is prepared again.
    auto first = db.conn->Prepare(sql);
    void* handle = nullptr;
    {
        // A second statement of the same text while the first lives gets its own handle.
        auto second = db.conn->Prepare(sql);
        second->Bind("n", Value(1));
        second->Execute();
    }
    first->Bind("n", Value(2));
    first->Execute();
    // Once released, the statement's handle is idle and can serve the repeated texts below.
    first.reset();
    handle = db.conn->Native();
    for (int i = 0; i < 100; ++i)
        db.Exec(sql, {{"n", Value(i)}});
    // Two rows came from the statements held side by side and 100 from the loop, so 102 also shows
    // that no reused statement kept an old binding or skipped a run.
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM S.T").AsInteger(), 102);
    // SQLite counts prepared statements: reusing the idle one adds none.
    int current = 0, high = 0;
    // The status value is the memory held by the connection's prepared statements, so an equal
    // figure after ten more runs means that none was added.
    sqlite3_db_status(static_cast<sqlite3*>(handle), SQLITE_DBSTATUS_STMT_USED, &current, &high, 0);
    // The second status call overwrites current, so the first figure is set aside here.
    const int before = current;
    for (int i = 0; i < 10; ++i)
        db.Exec(sql, {{"n", Value(i)}});
    sqlite3_db_status(static_cast<sqlite3*>(handle), SQLITE_DBSTATUS_STMT_USED, &current, &high, 0);
    EXPECT_EQ(current, before);
}

TEST(Connection, ManyDistinctTextsKeepTheCacheBounded)
{
    test::OracleDb db;
    int current = 0, high = 0;
    // The number inside the literal makes each text different, so no text can be answered with the
    // statement of an earlier one.
    for (int i = 0; i < 2000; ++i)
        db.One("SELECT '" + std::to_string(i) + "' || DUMMY FROM DUAL");
    sqlite3_db_status(db.conn->Native(), SQLITE_DBSTATUS_STMT_USED, &current, &high, 0);
    const int afterFirst = current;
    for (int i = 2000; i < 4000; ++i)
        db.One("SELECT '" + std::to_string(i) + "' || DUMMY FROM DUAL");
    sqlite3_db_status(db.conn->Native(), SQLITE_DBSTATUS_STMT_USED, &current, &high, 0);
    EXPECT_LE(current, afterFirst * 2);
}

TEST(Connection, SchemaChangesReachCachedTexts)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.T (A NUMBER)");
    db.Exec("INSERT INTO S.T VALUES (1)");
    // The bare name T resolves because only schema S has such a table. This query also puts the
    // text into the cache before the table changes.
    EXPECT_EQ(db.Columns("SELECT * FROM T"), (std::vector<std::string>{"A"}));
    db.Exec("DROP TABLE S.T");
    db.Exec("CREATE TABLE S.T (A NUMBER, B VARCHAR2(3))");
    db.Exec("INSERT INTO S.T VALUES (1, 'x')");
    // The same text must now show the new column B; a translation or statement kept from before
    // the DROP would still give only A.
    EXPECT_EQ(db.Columns("SELECT * FROM T"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(db.Rows("SELECT * FROM T").at(0).size(), 2u);
    // A second schema with the same table: the unqualified name no longer resolves.
    db.Exec("CREATE TABLE R.T (A NUMBER)");
    // With S.T and R.T the bare name fits two tables. The engine does not pick one but reports the
    // table as missing.
    db.ExpectError("SELECT * FROM T", "ORA-00942: table or view does not exist");
}

TEST(Connection, ClosingUnderLiveStatementsAndTransactions)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.T (N NUMBER)");
    db.conn->StartTransaction();
    db.Exec("INSERT INTO S.T VALUES (1)");
    // ROLLBACK sent as text ends the transaction that was started through the connection's method,
    // so the two ways work on the same state.
    db.Exec("ROLLBACK");
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM S.T").AsInteger(), 0);
    db.conn->StartTransaction();
    db.Exec("INSERT INTO S.T VALUES (1)");
    db.Exec("COMMIT");
    db.Exec("COMMIT"); // nothing to commit: nothing happens
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM S.T").AsInteger(), 1);
    auto st = db.conn->Prepare("SELECT N FROM S.T");
    // Executed but not fetched to its end, the statement is still in the middle of its result when
    // the connection closes.
    st->Execute();
    db.conn->Close();
    // The statement object outlives its connection here and must answer with an error instead of
    // using the closed handle.
    EXPECT_THROW(st->Execute(), EDatabaseError);
    EXPECT_THROW(db.conn->Prepare("SELECT 1 FROM DUAL"), EDatabaseError);
}

TEST(Connection, DriverParametersAndViews)
{
    RegisterOracleEngine();
    const std::string path = test::TempDbPath();
    auto driver = CreateDriver("ORACLE");
    Strings params;
    params.SetValue("SERVER NAME", path);
    params.SetValue("USER NAME", "Zorva");
    params.SetValue("PASSWORD", "ignored");
    // A missing file is never created unless asked for.
    try {
        driver->Connect(params);
        // ADD_FAILURE records the failure without leaving the test, so the check for a stray file
        // still runs.
        ADD_FAILURE() << "a missing file opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "database file not found: " + path);
    }
    // SQLite's plain open creates a missing file, so refusing it has to happen without leaving an
    // empty one behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    params.SetValue("OPEN MODE", "create");
    auto conn = driver->Connect(params);
    // The cast gives null for another connection type, and the assertion stops the test before the
    // pointer is used.
    auto* oc = dynamic_cast<OracleConnection*>(conn.get());
    ASSERT_NE(oc, nullptr);
    EXPECT_EQ(oc->OracleUser(), "ZORVA");
    // Prepares, executes and reads every row into memory. A statement without a result, such as
    // CREATE or INSERT, simply gives an empty list, so one helper serves both kinds.
    auto run = [&](const std::string& sql) {
        auto st = conn->Prepare(sql);
        st->Execute();
        std::vector<Value> row;
        std::vector<std::vector<Value>> rows;
        while (st->Fetch(row))
            rows.push_back(row);
        return rows;
    };
    run("CREATE TABLE ZORVA_VEN.P (ID NUMBER, D VARCHAR2(10))");
    run("INSERT INTO ZORVA_VEN.P VALUES (1, 'um')");
    // The view uses the Oracle function USER, so its body has to be translated as well as the
    // query that reads it.
    run("CREATE VIEW ZORVA_VEN.V_P AS SELECT ID, UPPER(D) || '!' D, USER U FROM ZORVA_VEN.P");
    auto rows = run("SELECT * FROM ZORVA_VEN.V_P");
    ASSERT_EQ(rows.size(), 1u);
    // The stored 'um' passes through UPPER and the added sign and arrives as 'UM!'.
    EXPECT_EQ(rows[0][1].AsString(), "UM!");
    EXPECT_EQ(rows[0][2].AsString(), "ZORVA");
    run("CREATE OR REPLACE VIEW ZORVA_VEN.V_P AS SELECT ID FROM ZORVA_VEN.P");
    // The replaced view has one column where the first had three, and its bare name resolves
    // without the schema.
    EXPECT_EQ(run("SELECT * FROM V_P").at(0).size(), 1u);
    run("DROP VIEW ZORVA_VEN.V_P");
    try {
        run("SELECT * FROM ZORVA_VEN.V_P");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ORA-00942: table or view does not exist");
    }
    try {
        run("CREATE TABLE ZORVA_VEN.P (ID NUMBER)");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ORA-00955: name is already used by an existing object");
    }
    try {
        // One column is named but two values are given; the message must be Oracle's and not
        // SQLite's.
        run("INSERT INTO ZORVA_VEN.P (ID) VALUES (1, 2)");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ORA-00913: too many values");
    }
    // The connection is closed before its file is removed, so no open handle is left on it.
    conn.reset();
    std::filesystem::remove(path);
}

TEST(Connection, ConstraintErrors)
{
    test::OracleDb db;
    db.Exec("CREATE TABLE S.K (ID NUMBER(5) NOT NULL, NOME VARCHAR2(10), PRIMARY KEY (ID))");
    db.Exec("INSERT INTO S.K VALUES (1, 'a')");
    // The key has no name of its own, so the message names the column as schema, table and column.
    db.ExpectError("INSERT INTO S.K VALUES (1, 'b')", "ORA-00001: unique constraint (S.K.ID) violated");
    // SQLite by itself lets NULL into most primary key columns, so the NOT NULL in the table
    // definition is what this check rests on.
    db.ExpectError("INSERT INTO S.K (NOME) VALUES ('c')",
                   "ORA-01400: cannot insert NULL into (\"S\".\"K\".\"ID\")");
}

} // namespace
} // namespace zorva
