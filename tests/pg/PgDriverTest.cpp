// What the driver "POSTGRESQL" does beyond the contract suite (tests/db): Oracle's words for the
// server's errors, statement-level rollback inside a transaction, exact numbers, and statements
// that share the one connection while rows are still arriving. Runs on the server ZORVA_TEST_PG
// names; skips without it.
#include "tests/db/DbFixture.h"

#include "platform/core/Exceptions.h"

using namespace zorva;

namespace {

class PgDriverTest : public test::DriverFixture {
protected:
    PgDriverTest() : DriverFixture(test::kPgTraits) {}

    void SetUp() override
    {
        DriverFixture::SetUp();
        if (IsSkipped()) return;
        db.Open();
        connection = dynamic_cast<PgConnection*>(db.Handle());
        ASSERT_NE(connection, nullptr);
    }

    // The rows of an Oracle text, or with `native` of the server's own.
    std::vector<std::vector<Value>> Rows(const std::string& sql, bool native = false)
    {
        auto st = native ? connection->PrepareNative(sql) : connection->Prepare(sql);
        st->Execute();
        std::vector<std::vector<Value>> rows;
        std::vector<Value> row;
        while (st->Fetch(row))
            rows.push_back(row);
        return rows;
    }

    void ExecNative(const std::string& sql) { connection->PrepareNative(sql)->Execute(); }

    PgConnection* connection = nullptr;
};

} // namespace

TEST_F(PgDriverTest, ServerErrorsComeInOracleWordsWithTheServersTextAfter)
{
    Exec("create table parent(id integer primary key)");
    Exec("create table child(id integer primary key, parent_id integer references parent(id), "
         "code varchar(3))");
    Exec("insert into parent values (1)");
    Exec("insert into child values (1, 1, 'a')");
    struct Case {
        const char* sql;
        int ora;
        const char* text; // how the message starts
    };
    // clang-format off
    const Case cases[] = {
        {"insert into \"CHILD\" values (2, 9, 'b')",   2291, "ORA-02291: integrity constraint (ZORVA_TEST_"},
        {"delete from \"PARENT\"",                 2292, "ORA-02292: integrity constraint ("},
        {"insert into \"CHILD\" values (3, 1, 'long')", 12899, "ORA-12899: value too large for column"},
        {"select nope from \"CHILD\"",             904,  "ORA-00904: \"NOPE\": invalid identifier"},
        {"select 1 / (\"ID\" - 1) from \"CHILD\"",         1476, "ORA-01476: divisor is equal to zero"},
        {"select cast('x1' as integer)",           1722, "ORA-01722: invalid number"},
        {"select * from child where",              900,  "ORA-00900: invalid SQL statement"},
        {"select no_such_function(1)",             904,  "ORA-00904: \"NO_SUCH_FUNCTION\": invalid identifier"},
    };
    // clang-format on
    // The server's own texts, over the tables the Oracle texts made (names in capitals).
    for (const Case& c : cases) {
        try {
            ExecNative(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.NativeCode(), c.ora) << c.sql;
            EXPECT_EQ(e.Message().rfind(c.text, 0), 0u) << e.Message();
            // The server's own words follow on the next line.
            EXPECT_NE(e.Message().find('\n'), std::string::npos) << e.Message();
        }
    }
}

TEST_F(PgDriverTest, ANulCharacterIsRefusedNotCutShort)
{
    Exec("create table t(k integer, s text)");
    Exec("insert into t values (1, 'a')");
    // Cut at the NUL, the text would delete every row.
    try {
        Exec(std::string("delete from t") + '\0' + " where k = 2");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 911);
    }
    auto insert = connection->Prepare("insert into t values (2, :s)");
    insert->Bind("s", Value(std::string("a\0b", 3)));
    try {
        insert->Execute();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 911);
    }
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 1);
}

TEST_F(PgDriverTest, AFailedStatementInsideATransactionIsUndoneAloneAsOnOracle)
{
    Exec("create table t(k integer primary key)");
    connection->StartTransaction();
    EXPECT_TRUE(connection->InTransaction());
    Exec("insert into t values (1)");
    EXPECT_THROW(Exec("insert into t values (1)"), EDatabaseError);
    EXPECT_THROW(Exec("select * from missing_table"), EDatabaseError); // fails at prepare
    Exec("insert into t values (2)");
    // A query that fails after its first rows were read (inside a transaction rows come in chunks
    // through a cursor: this one fails in its second) is undone alone too.
    auto st = connection->PrepareNative("select 1 / (700 - g) from generate_series(1, 1000) g");
    st->Execute();
    std::vector<Value> row;
    int read = 0;
    try {
        while (st->Fetch(row))
            ++read;
        ADD_FAILURE() << "no division by zero";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 1476);
    }
    EXPECT_GT(read, 0);
    Exec("insert into t values (3)");
    connection->Commit();
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 3);

    connection->StartTransaction();
    Exec("insert into t values (4)");
    connection->Rollback();
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 3);
}

TEST_F(PgDriverTest, InsideATransactionQueriesInterleaveThroughCursors)
{
    Exec("create table t(k integer primary key)");
    connection->StartTransaction();
    ExecNative("insert into \"T\" select g from generate_series(1, 1200) g");
    auto outer = connection->Prepare("select k from t order by k");
    auto inner = connection->Prepare("select count(*) from t where k <= :k");
    outer->Execute();
    std::vector<Value> row, innerRow;
    std::int64_t count = 0, matches = 0;
    while (outer->Fetch(row)) {
        // The outer rows wait on the server, not here.
        if (++count == 1) {
            EXPECT_EQ(
                Rows("select count(*) from pg_cursors where statement like '%BY \"K\" NULLS' || ' LAST%'",
                     true)
                    .at(0)
                    .at(0)
                    .AsInteger(),
                1);
        }
        inner->Bind("k", row[0]);
        inner->Execute();
        ASSERT_TRUE(inner->Fetch(innerRow));
        matches += innerRow[0].AsInteger() == row[0].AsInteger() ? 1 : 0;
    }
    EXPECT_EQ(count, 1200);
    EXPECT_EQ(matches, 1200);
    // Left early, twice over: the cursors close with later commands and the transaction goes on.
    outer->Execute();
    ASSERT_TRUE(outer->Fetch(row));
    outer->Execute();
    ASSERT_TRUE(outer->Fetch(row));
    outer->Reset();
    Exec("insert into t values (0)");
    connection->Commit();
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 1201);
    // Texts that end and begin a transaction themselves, a cursor left open across them.
    connection->StartTransaction();
    Exec("insert into t values (-1)");
    outer->Execute();
    ASSERT_TRUE(outer->Fetch(row));
    outer->Reset();
    Exec("commit");
    Exec("begin");
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 1202);
    outer->Execute();
    ASSERT_TRUE(outer->Fetch(row));
    outer->Reset();
    Exec("commit");
    connection->StartTransaction();
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 1202);
    outer->Execute();
    ASSERT_TRUE(outer->Fetch(row));
    outer->Reset();
    connection->Commit();
    connection->StartTransaction();
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 1202);
    connection->Commit();
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_EQ(Rows("select count(*) from t").at(0).at(0).AsInteger(), 1202);
}

TEST_F(PgDriverTest, NumbersAreReadExactlyAndBoundWithoutTheLocale)
{
    Exec(
        "create table n(whole numeric(12, 0), money numeric(12, 2), any_number numeric, f double precision)");
    auto insert = connection->Prepare("insert into n values (:w, :m, :a, :f)");
    insert->Bind("w", Value(std::int64_t{123456789012}));
    insert->Bind("m", Value(1234.56));
    insert->Bind("a", Value(std::string("0.1")));
    insert->Bind("f", Value(0.1));
    insert->Execute();
    EXPECT_EQ(insert->RowsAffected(), 1);

    auto st =
        connection->Prepare("select whole, money, any_number, f, 12345678901234567 big, 2.50 half from n");
    st->Execute();
    EXPECT_EQ(st->Column(0).Type, FieldType::Integer); // NUMERIC(p, 0)
    EXPECT_EQ(st->Column(1).Type, FieldType::Float);
    EXPECT_EQ(st->Column(3).Type, FieldType::Float);
    std::vector<Value> row;
    ASSERT_TRUE(st->Fetch(row));
    EXPECT_EQ(row[0].Kind(), ValueKind::Integer);
    EXPECT_EQ(row[0].AsInteger(), 123456789012);
    EXPECT_EQ(row[1].AsFloat(), 1234.56);
    EXPECT_EQ(row[2].AsFloat(), 0.1);
    EXPECT_EQ(row[3].AsFloat(), 0.1);
    EXPECT_EQ(row[4].Kind(), ValueKind::Integer); // beyond a double's exact integers
    EXPECT_EQ(row[4].AsInteger(), 12345678901234567);
    EXPECT_EQ(row[5].AsFloat(), 2.5);
}

TEST_F(PgDriverTest, StatementsShareTheConnectionWhileRowsAreStillArriving)
{
    // The outer query is read forward while an inner one runs per row, as a report reads its bands.
    auto outer = connection->PrepareNative("select g from generate_series(1, 3000) g order by g");
    auto inner = connection->PrepareNative("select :g * 2");
    outer->Execute();
    std::vector<Value> row, innerRow;
    std::int64_t sum = 0, count = 0;
    while (outer->Fetch(row)) {
        inner->Bind("g", row[0]);
        inner->Execute();
        ASSERT_TRUE(inner->Fetch(innerRow));
        sum += innerRow[0].AsInteger();
        ++count;
    }
    EXPECT_EQ(count, 3000);
    EXPECT_EQ(sum, 3000 * 3001);

    // Leaving a long result early asks the server to stop; the connection is free at once.
    auto big = connection->PrepareNative(
        "select a.g from generate_series(1, 100000) a(g), generate_series(1, 1000) b(g)");
    big->Execute();
    ASSERT_TRUE(big->Fetch(row));
    big->Reset();
    EXPECT_EQ(Rows("select 42 from dual").at(0).at(0).AsInteger(), 42);
    EXPECT_FALSE(big->Fetch(row));
}

TEST(PgConnectionTest, AServerThatCannotBeReachedIsAClearError)
{
    try {
        PgConnection("host=/nonexistent/zorva-socket-dir port=1 dbname=x connect_timeout=2", "", "");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 12541);
        EXPECT_EQ(e.Message().rfind("ORA-12541: TNS:no listener\n", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("/nonexistent/zorva-socket-dir"), std::string::npos) << e.Message();
    }
    RegisterPgDriver();
    Session session("Default");
    Database db(&session);
    db.SetDatabaseName("NoAddress");
    db.DriverName = "POSTGRESQL";
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
}

TEST_F(PgDriverTest, ARefusedLoginAndMissingRightsAreOraclesErrors)
{
    // The throwaway cluster (scripts/pg.sh) asks this role, and only this one, for its password.
    ExecNative("do $$ begin create role zorva_password_test login password 'right'; "
               "exception when duplicate_object then null; end $$");
    const std::string address = std::getenv("ZORVA_TEST_PG");
    try {
        PgConnection(address, "zorva_password_test", "wrong");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 1017);
        EXPECT_EQ(e.Message().rfind("ORA-01017: invalid username/password; logon denied\n", 0), 0u)
            << e.Message();
    }
    PgConnection login(address, "zorva_password_test", "right");
    EXPECT_EQ(login.UserName(), "ZORVA_PASSWORD_TEST");
    // The schema of the test is not the role's to read.
    Exec("create table secret(x integer)");
    try {
        login.PrepareNative("select x from " + schema + ".secret")->Execute();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 1031) << e.Message();
    }
}

TEST_F(PgDriverTest, AServerThatGoesAwayInTheMiddleOfARunIsAClearError)
{
    const std::int64_t pid = Rows("select pg_backend_pid()", true).at(0).at(0).AsInteger();
    auto st = connection->PrepareNative(
        "select a.g from generate_series(1, 100000) a(g), generate_series(1, 100) b(g)");
    st->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(st->Fetch(row));
    admin->PrepareNative("select pg_terminate_backend(" + std::to_string(pid) + ")")->Execute();
    try {
        while (st->Fetch(row)) {
        }
        FAIL() << "the rows went on";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 3113) << e.Message();
        EXPECT_EQ(e.Message().rfind("ORA-03113: end-of-file on communication channel\n", 0), 0u)
            << e.Message();
    }
    // Whatever comes next says the same, and closing is clean.
    EXPECT_THROW(Exec("select 1 from dual"), EDatabaseError);
    db.Close();
}

// A password given for a role that has none in this database is refused as for an unknown role,
// never taken as given, and no error shows the password (the checks of a role with one are
// tests/sampledb/SampleOnServerTest.cpp's).
TEST_F(PgDriverTest, ARolePasswordWithNothingToCheckItIsRefusedAndNeverShown)
{
    for (const char* sql : {"set role zorva_user identified by \"S3cret-pw\"",
                            "begin set role zorva_user identified by \"S3cret-pw\"; null; end;",
                            "create role zorva_other identified by \"S3cret-pw\""}) {
        SCOPED_TRACE(sql);
        try {
            connection->Prepare(sql)->Execute();
            ADD_FAILURE() << "ran";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().find("S3cret-pw"), std::string::npos) << e.Message();
        }
    }
    try {
        Exec("set role zorva_user identified by \"S3cret-pw\"");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 1919);
    }
}

// A report reads one view of the server from its first page to its last: what another session
// commits meanwhile is not seen until the snapshot ends; pairs nest and only the outermost counts.
TEST_F(PgDriverTest, ASnapshotKeepsOneViewWhileAnotherSessionCommits)
{
    Exec("create table t(k integer)");
    Exec("insert into t values (1)");
    PgConnection writer(path, "", "");
    auto insert = writer.Prepare("insert into t values (2)");
    const auto count = [&] { return Rows("select count(*) from t").at(0).at(0).AsInteger(); };
    connection->BeginSnapshot();
    EXPECT_EQ(count(), 1);
    insert->Execute();
    EXPECT_EQ(count(), 1);
    connection->BeginSnapshot();
    connection->EndSnapshot();
    insert->Execute();
    EXPECT_EQ(count(), 1);
    connection->EndSnapshot();
    EXPECT_EQ(count(), 3);
    EXPECT_FALSE(connection->InTransaction());
}

// Oracle writes a number in text without trailing zeros and without the zero before the point.
TEST_F(PgDriverTest, NumbersBecomeTextAsOracleWritesThem)
{
    const auto rows = Rows("SELECT TO_CHAR(0.5) a, 'x' || -0.05 b, TO_CHAR(12.50) c, TO_CHAR(0) d, "
                           "TO_CHAR(-3) e, TO_CHAR(-12.5) f, TO_CHAR(NULL) g FROM DUAL");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string> expected = {".5", "x-.05", "12.5", "0", "-3", "-12.5"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows[0].at(i).AsString(), expected[i]) << i;
    EXPECT_TRUE(rows[0].at(6).IsNull());
}
