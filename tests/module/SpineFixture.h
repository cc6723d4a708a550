// A sample database without business rows, the host's own connection to it, and helpers to write
// the rows a test needs through the host's connection.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/sqlite/OracleEngine.h"
#include "sampledb/SampleDatabase.h"
#include "sampledb/SampleRoutines.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace sup055::test {

inline constexpr const char* kRolePassword = "R0LEPASSW0RDFORTESTS123456789";

// Gives each test its own database file in a temporary directory. SetUp() builds the file before
// host opens it, and the helpers then find that connection through hostSession and the name HOST.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zorva::RegisterOracleEngine();
        zorva::sampledb::RegisterSampleRoutines();
        ::setenv("ZORVA_ROLE_PASSWORD", kRolePassword, 1);
        // A fatal failure here ends SetUp(), and the framework then skips the test body.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("sample.db").toStdString();
        zorva::sampledb::SampleOptions options;
        options.OutFile = path;
        options.Empty = true;
        options.RolePassword = kRolePassword;
        zorva::sampledb::CreateSampleDatabase(options);

        host.SetDatabaseName("HOST");
        host.DriverName = "ORACLE";
        host.Params.SetValue("SERVER NAME", path);
        host.Params.SetValue("USER NAME", "ana");
        host.Open();
    }

    // Drops an injected server clock, since tests pass lambdas that refer to their own local
    // variables.
    void TearDown() override { zorva::SetOracleClock({}); }

    // Runs a statement on the host's connection with the given values bound by name.
    void HostExec(const std::string& sql,
                  std::initializer_list<std::pair<const char*, zorva::Value>> values = {})
    {
        zorva::Query q(&hostSession);
        q.SetDatabaseName("HOST");
        q.SQL().SetText(sql);
        // Names are given without the colon: "n" fills :n in the statement.
        for (const auto& [name, value] : values)
            q.ParamByName(name).SetValue(value);
        q.ExecSQL();
    }

    // Returns the first column of the first row, or an empty Value when the query finds no row.
    zorva::Value HostValue(const std::string& sql)
    {
        zorva::Query q(&hostSession);
        q.SetDatabaseName("HOST");
        q.SQL().SetText(sql);
        q.Open();
        return q.IsEmpty() ? zorva::Value() : q.Fields(0).AsValue();
    }

    // The order goes into N_VALUE, which decides the sequence of the handed-over parameters, not
    // the order of insertion.
    void AddSessionRow(const std::string& name, const std::string& value, int order)
    {
        HostExec("INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :o)",
                 {{"n", zorva::Value(name)}, {"c", zorva::Value(value)}, {"o", zorva::Value(order)}});
    }

    QTemporaryDir dir;
    std::string path;
    // Declared before host, which keeps a pointer to it, so that it is destroyed after host.
    zorva::Session hostSession{"Default"};
    zorva::Database host{&hostSession};
};

} // namespace sup055::test
