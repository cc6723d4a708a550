// A temporary database file with a host-side database of its own session, for tests of the access
// layer. `DriverFixture` runs on any driver of the embedded engine, and on the PostgreSQL server
// that ZORVA_TEST_PG names (scripts/test.sh starts one), in a schema of its own that goes with the
// test; without the variable the server's cases skip. `DbFixture` is the plain "SQLITE" one that the
// tests of the windows use. The contract suite (tests/db) runs each case on every driver in
// `kDrivers`, each driver's known differences declared in its `DriverTraits`, so that a case says
// what it expects of a driver instead of being written twice.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleDialect.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/sqlite/SqliteDriver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <unistd.h>

namespace zorva::test {

// What a driver does differently from the others, as SOCI's common tests declare it.
struct DriverTraits {
    const char* Name;        // the driver's registered name
    bool EmptyStringIsNull;  // a text of length zero binds and reads as NULL (Oracle)
    bool NamesInCapitals;    // unquoted column names and aliases are reported in capitals
    bool DatabaseErrorCodes; // native codes are the engine's own (SQLite's extended codes), not ORA numbers
    bool OnServer;           // a PostgreSQL server (ZORVA_TEST_PG), not a file
};

// clang-format off
inline const DriverTraits kSqliteTraits{"SQLITE",     false, false, true,  false};
inline const DriverTraits kOracleTraits{"ORACLE",     true,  true,  false, false};
inline const DriverTraits kPgTraits    {"POSTGRESQL", true,  true,  false, true};
// clang-format on

// libpq's address with a session option added, in the address's own form (URI or key=value).
inline std::string WithPgOption(const std::string& address, const std::string& option)
{
    if (address.rfind("postgres://", 0) == 0 || address.rfind("postgresql://", 0) == 0) {
        std::string encoded;
        for (const char c : option)
            encoded += c == ' '   ? std::string("%20")
                       : c == '=' ? std::string("%3D")
                       : c == ',' ? std::string("%2C")
                                  : std::string(1, c);
        return address + (address.find('?') == std::string::npos ? "?" : "&") + "options=" + encoded;
    }
    return address + " options='" + option + "'";
}

inline std::ostream& operator<<(std::ostream& out, const DriverTraits& d)
{
    return out << d.Name;
}

class DriverFixture : public ::testing::Test {
protected:
    explicit DriverFixture(const DriverTraits& traits) : driver(traits) {}

    void SetUp() override
    {
        RegisterOracleEngine(); // registers "SQLITE" too
        RegisterPgDriver();
        db.SetDatabaseName("Data_Base");
        db.DriverName = driver.Name;
        if (driver.OnServer) {
            SetUpSchema();
            return;
        }
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.db").toStdString();
        db.Params.SetValue("SERVER NAME", path);
        db.Params.SetValue("USER NAME", "TESTER");
        db.Params.SetValue("OPEN MODE", "CREATE");
    }

    void TearDown() override
    {
        if (!admin) return;
        db.Close();
        admin->PrepareNative("drop schema if exists " + schema + " cascade")->Execute();
    }

    // A schema of the test's own on the server, first in the search path of every connection the
    // test opens with `path`. Oracle's DATE (a day and a time) and BLOB are its types of those names,
    // ahead of the server's own.
    void SetUpSchema()
    {
        const char* address = std::getenv("ZORVA_TEST_PG");
        if (!address || !*address)
            GTEST_SKIP() << "no PostgreSQL server: ZORVA_TEST_PG is not set (scripts/test.sh sets it)";
        static int serial = 0;
        schema = "zorva_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
        admin = std::make_unique<PgConnection>(address, "", "");
        for (const std::string& sql :
             {"create schema " + schema, "create domain " + schema + ".date as timestamp(0)",
              "create domain " + schema + ".blob as bytea"})
            admin->PrepareNative(sql)->Execute();
        // Oracle's texts on the server call our own functions; test processes may install them at
        // once. The lock is held by commands of their own, so it outlasts the script's transaction.
        admin->PrepareNative("SELECT pg_advisory_lock(5505527)")->Execute();
        try {
            admin->RunScript(oracle::PostgresSupportSchema());
        } catch (...) {
            admin->PrepareNative("SELECT pg_advisory_unlock(5505527)")->Execute();
            throw;
        }
        admin->PrepareNative("SELECT pg_advisory_unlock(5505527)")->Execute();
        path = WithPgOption(address, "-c search_path=" + schema + ",pg_catalog");
        db.Params.SetValue("SERVER NAME", path);
    }

    void Exec(const std::string& sql)
    {
        Query q(&session);
        q.SetDatabaseName("Data_Base");
        q.SQL().SetText(sql);
        q.ExecSQL();
    }

    const DriverTraits driver;
    QTemporaryDir dir;
    std::string path;
    std::string schema;                  // on the server: the test's own
    std::unique_ptr<PgConnection> admin; // on the server: makes and drops the schema
    Session session{"Default"};
    Database db{&session};
};

class DbFixture : public DriverFixture {
protected:
    DbFixture() : DriverFixture(kSqliteTraits) {}
};

// A case of the contract suite: INSTANTIATE it with ::testing::Values(kSqliteTraits, kOracleTraits,
// kPgTraits).
class ContractFixture : public DriverFixture, public ::testing::WithParamInterface<DriverTraits> {
protected:
    ContractFixture() : DriverFixture(GetParam()) {}
};

} // namespace zorva::test
