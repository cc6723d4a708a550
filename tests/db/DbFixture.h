// A temporary SQLite file with a host-side database of its own session, for tests of the access layer.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/sqlite/SqliteDriver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorva::test {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSqliteDriver();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.db").toStdString();
        db.SetDatabaseName("Data_Base");
        db.DriverName = "SQLITE";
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

    QTemporaryDir dir;
    std::string path;
    Session session{"Default"};
    Database db{&session};
};

} // namespace zorva::test
