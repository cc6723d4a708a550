/*
 * Exercises who owns a connection: a Database either logs in by itself or adopts, through
 * SetHandle, a connection that a Host opened and keeps. Exec and the queries reach the fixture's
 * database by its name in the session, which also opens it on first use. Letting go of an adopted
 * connection must close the queries that run on it but leave the connection open for its host. The
 * cases run once for each of the three drivers.
 */
#include "DbFixture.h"

#include "platform/core/Exceptions.h"

using namespace zorva;
using zorva::test::ContractFixture;

namespace {

// The host's side: its own session and database, holding the connection it hands over.
struct Host {
    // The session is called "Default" like the fixture's own, and its handles are accepted; a
    // handle from a session called "Other" is refused in SessionRulesForNamesAndHandles.
    Host(const std::string& path, const char* driver) : session("Default"), db(&session)
    {
        db.SetDatabaseName("HOST");
        db.DriverName = driver;
        db.Params.SetValue("SERVER NAME", path);
        db.Params.SetValue("OPEN MODE", "CREATE");
        db.Open();
    }
    // Declared before db, which takes its address: the session is built first and destroyed last.
    Session session;
    Database db;
};

// The database layer's rules, on every driver.
class DatabaseContract : public ContractFixture {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Drivers, DatabaseContract,
                         ::testing::Values(test::kSqliteTraits, test::kOracleTraits, test::kPgTraits),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(DatabaseContract, OwnLoginRunsAfterConnectAdoptionDoesNot)
{
    int afterConnect = 0;
    db.AfterConnect = [&](Database& sender) {
        EXPECT_EQ(&sender, &db);
        ++afterConnect;
    };
    Exec("create table t(x integer)");
    EXPECT_EQ(afterConnect, 1);
    Exec("insert into t values (1)");
    EXPECT_EQ(afterConnect, 1); // logged in once

    // The login count must stay at 1 through both the adoption and the statement that follows it.
    db.Close();
    Host host(path, driver.Name);
    db.SetHandle(host.db.Handle());
    Exec("insert into t values (2)");
    EXPECT_EQ(afterConnect, 1);
    EXPECT_EQ(db.Handle(), host.db.Handle());
}

TEST_P(DatabaseContract, ClosingLetsGoOfAnAdoptedConnectionWithoutClosingIt)
{
    Host host(path, driver.Name);
    db.SetHandle(host.db.Handle());
    Exec("create table t(x integer)");
    db.Close();
    EXPECT_FALSE(db.Connected());
    ASSERT_TRUE(host.db.Handle()->IsOpen());

    Query q(&host.session);
    q.SetDatabaseName("HOST");
    q.SQL().Add("select count(*) from t");
    q.Open(); // the host's connection still works
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);

    db.SetHandle(host.db.Handle());
    db.SetHandle(nullptr);
    EXPECT_TRUE(host.db.Handle()->IsOpen());
}

TEST_P(DatabaseContract, QueriesSurviveAHandleSwap)
{
    Host first(path, driver.Name);
    db.SetHandle(first.db.Handle());
    Exec("create table t(x integer)");
    Exec("insert into t values (5)");
    Query q(&session);
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select x from t");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 5);

    // Held by pointer so that this host can be destroyed while the query and db are still alive.
    auto second = std::make_unique<Host>(path, driver.Name);
    db.SetHandle(second->db.Handle()); // closes the query and drops its statement
    EXPECT_FALSE(q.Active());
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 5);
    // The adopted connection is released before its owner goes; this also closes the query that
    // was reopened above.
    db.SetHandle(nullptr);
    second.reset();
    EXPECT_FALSE(q.Active());
}

TEST_P(DatabaseContract, CloseDataSetsClosesEveryOpenQuery)
{
    Exec("create table t(x integer)");
    Query a(&session), b(&session), c(&session);
    for (Query* q : {&a, &b, &c}) {
        q->SetDatabaseName("Data_Base");
        q->SQL().Add("select x from t");
    }
    a.Open();
    b.Open();
    // Three queries name the database but c is not open, so only a and b count.
    EXPECT_EQ(db.DataSetCount(), 2);
    db.CloseDataSets();
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());
    EXPECT_EQ(db.DataSetCount(), 0);
    EXPECT_TRUE(db.Connected()); // the connection stays
    c.Open();
    EXPECT_TRUE(c.Active());
}

TEST_P(DatabaseContract, SessionRulesForNamesAndHandles)
{
    EXPECT_EQ(session.FindDatabase("DATA_BASE"), &db);
    Database twin(&session);
    EXPECT_THROW(twin.SetDatabaseName("data_base"), EDatabaseError);

    // A connection of another session cannot be adopted.
    Session other("Other");
    Database foreign(&other);
    foreign.SetDatabaseName("X");
    foreign.DriverName = driver.Name;
    foreign.Params.SetValue("SERVER NAME", path);
    foreign.Params.SetValue("OPEN MODE", "CREATE");
    // Opened first, so that the refusal below concerns a live connection of the wrong session and
    // not a missing one.
    foreign.Open();
    EXPECT_THROW(db.SetHandle(foreign.Handle()), EDatabaseError);

    Database broken(&session);
    broken.SetDatabaseName("Broken");
    // An unknown driver name is accepted here and refused only when the database opens.
    broken.DriverName = "NO SUCH DRIVER";
    EXPECT_THROW(broken.Open(), EDatabaseError);
    EXPECT_FALSE(broken.Connected());
}

TEST_P(DatabaseContract, AfterConnectFailureReachesTheCallerAndStaysLoggedIn)
{
    db.AfterConnect = [](Database&) { throw EDatabaseError("role refused"); };
    // The hook runs after the login has succeeded, so its exception passes through Open without
    // undoing the connection.
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_TRUE(db.Connected());
}
