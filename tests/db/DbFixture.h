// A temporary database file with a host-side database of its own session, for tests of the access
// layer. `DriverFixture` runs on any driver of the embedded engine; `DbFixture` is the plain "SQLITE"
// one that the tests of the windows use. The contract suite (tests/db) runs each case on every
// driver in `kDrivers`, each driver's known differences declared in its `DriverTraits`, so that a
// case says what it expects of a driver instead of being written twice.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/sqlite/SqliteDriver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace zorva::test {

// What a driver does differently from the others, as SOCI's common tests declare it.
struct DriverTraits {
    const char* Name;        // the driver's registered name
    bool EmptyStringIsNull;  // a text of length zero binds and reads as NULL (Oracle)
    bool NamesInCapitals;    // unquoted column names and aliases are reported in capitals
    bool DatabaseErrorCodes; // native codes are the engine's own (SQLite's extended codes), not ORA numbers
};

// clang-format off
inline const DriverTraits kSqliteTraits{"SQLITE", false, false, true};
inline const DriverTraits kOracleTraits{"ORACLE", true,  true,  false};
// clang-format on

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
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.db").toStdString();
        db.SetDatabaseName("Data_Base");
        db.DriverName = driver.Name;
        db.Params.SetValue("SERVER NAME", path);
        db.Params.SetValue("USER NAME", "TESTER");
        db.Params.SetValue("OPEN MODE", "CREATE");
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
    Session session{"Default"};
    Database db{&session};
};

class DbFixture : public DriverFixture {
protected:
    DbFixture() : DriverFixture(kSqliteTraits) {}
};

// A case of the contract suite: INSTANTIATE it with ::testing::Values(kSqliteTraits, kOracleTraits).
class ContractFixture : public DriverFixture, public ::testing::WithParamInterface<DriverTraits> {
protected:
    ContractFixture() : DriverFixture(GetParam()) {}
};

} // namespace zorva::test
