// `zorva` run as a child process on a PostgreSQL server: --db takes a server's address wherever it
// takes a database file. A server database must carry this system's mark; a password never comes on
// the command line (libpq's password file or the user's settings give it) and never shows in a
// message; a server that cannot be reached, a refused login or a role without rights is a clear
// error with exit status 1. Runs on the server ZORVA_TEST_PG names (key=value, as scripts/pg.sh sets
// it), in a database of this test process's own; skips without it.
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleDialect.h"
#include "platform/sqlite/SqliteDriver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using zorva::PgConnection;

struct Outcome {
    int status = -1; // the exit code; -1 when killed by a signal or still running after the limit
    std::string out, err;
};

// The child gets a settings folder and a password file of the test's own (none unless `env` names
// one), so that nothing of the machine's user decides a login.
Outcome Zorva(const QStringList& args, const std::map<QString, QString>& env = {})
{
    static QTemporaryDir home;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ZORVA_PASSWORD", "PGPASSWORD", "PGUSER", "PGHOST", "PGPORT", "PGDATABASE"})
        e.remove(name);
    e.insert("XDG_CONFIG_HOME", home.path());
    e.insert("PGPASSFILE", home.filePath("no-such-pgpass"));
    for (const auto& [name, value] : env)
        e.insert(name, value);
    p.setProcessEnvironment(e);
    p.start(QCoreApplication::applicationDirPath() + "/zorva", args);
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    if (p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
    return r;
}

// The value of `key` in a libpq key=value string ("" when absent).
std::string ConninfoValue(const std::string& conninfo, const std::string& key)
{
    std::istringstream words(conninfo);
    std::string word;
    std::string value;
    while (words >> word)
        if (word.rfind(key + "=", 0) == 0) value = word.substr(key.size() + 1);
    return value;
}

// A database of this process's own on the test server, with the functions' schema and this system's
// mark, dropped at the end.
class ServerCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* address = std::getenv("ZORVA_TEST_PG");
        if (!address || !*address || std::string(address).rfind("postgres", 0) == 0) return;
        conninfo_ = address;
        admin_ = std::make_unique<PgConnection>(conninfo_, "", "");
        database_ = "zorva_commands_" + std::to_string(::getpid());
        admin_->RunScript("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        admin_->RunScript("CREATE DATABASE " + database_);
        PgConnection server(conninfo_ + " dbname=" + database_, "", "");
        server.RunScript(zorva::oracle::PostgresSupportSchema());
        server.RunScript("CREATE TABLE IF NOT EXISTS zorva_ora.system (application_id bigint NOT NULL); "
                         "INSERT INTO zorva_ora.system SELECT " +
                         std::to_string(zorva::kSystemApplicationId) +
                         " WHERE NOT EXISTS (SELECT 1 FROM zorva_ora.system)");
        // The throwaway cluster (scripts/pg.sh) asks this role, and only this one, for its password.
        admin_->RunScript("DO $$ BEGIN CREATE ROLE zorva_password_test LOGIN PASSWORD 'right'; "
                          "EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    }

    static void TearDownTestSuite()
    {
        if (admin_) admin_->RunScript("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        admin_.reset();
    }

    void SetUp() override
    {
        if (!admin_)
            GTEST_SKIP() << "no PostgreSQL server: ZORVA_TEST_PG is not set (scripts/test.sh sets it)";
    }

    // The socket form of the test database's address, as a user types it.
    static QString Address(const std::string& database = database_, const std::string& user = "postgres",
                           const std::string& extra = "")
    {
        return QString::fromStdString("postgresql:///" + database +
                                      "?host=" + ConninfoValue(conninfo_, "host") +
                                      "&port=" + ConninfoValue(conninfo_, "port") + "&user=" + user + extra);
    }

    static std::string conninfo_;
    static std::string database_;
    static std::unique_ptr<PgConnection> admin_;
};

std::string ServerCommands::conninfo_;
std::string ServerCommands::database_;
std::unique_ptr<PgConnection> ServerCommands::admin_;

TEST_F(ServerCommands, SqlRunsTheModulesDialectOnAServerDatabaseOfThisSystem)
{
    const Outcome r = Zorva({"sql", "--db", Address(), "SELECT 1 + 1 N, 'a' || NULL || 'b' S FROM DUAL"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "N\tS\n2\tab\n");
}

TEST_F(ServerCommands, ABadAddressALoginRefusedOrARoleWithoutRightsIsAClearErrorAndNoPasswordShows)
{
    admin_->RunScript("DROP DATABASE IF EXISTS " + database_ + "_foreign WITH (FORCE)");
    admin_->RunScript("CREATE DATABASE " + database_ + "_foreign");
    QTemporaryDir folder;
    const QString pgpass = folder.filePath("pgpass");
    std::ofstream(pgpass.toStdString()) << "*:*:*:zorva_password_test:right\n";
    QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner);
    const QString select = "SELECT 1 N FROM DUAL";
    struct Case {
        const char* name;
        QStringList args;
        std::map<QString, QString> env;
        int status;
        std::string err; // part of stderr
    };
    const Case cases[] = {
        {"a password in the address",
         {"sql", "--db",
          Address(database_).replace("postgresql://", "postgresql://zorva_password_test:Secret123@"), select},
         {},
         64,
         "carries a password"},
        {"a password as a parameter of the address",
         {"sql", "--db", Address(database_, "postgres", "&password=Secret123"), select},
         {},
         64,
         "carries a password; give it in libpq's password file"},
        {"a report with a password in the address",
         {"report", "--db", "postgresql://ana:Secret123@db1/zorva", "--from", "01/01/2024", "--to",
          "31/12/2024", "--pdf", folder.filePath("r.pdf")},
         {},
         64,
         "postgresql://ana@db1/zorva carries a password"},
        {"a server that is down",
         {"sql", "--db", "postgresql:///zorva?host=" + folder.path() + "&port=5", select},
         {},
         1,
         "ORA-12541: TNS:no listener\nconnection to server on socket"},
        {"a database that does not exist",
         {"sql", "--db", Address("zorva_no_such_db"), select},
         {},
         1,
         "database \"zorva_no_such_db\" does not exist"},
        {"a database without this system's mark",
         {"sql", "--db", Address(database_ + "_foreign"), select},
         {},
         1,
         "zorva sql: '" + Address(database_ + "_foreign").toStdString() +
             "' is not a database of this system\n"},
        {"no password where the server asks one",
         {"sql", "--db", Address(database_, "zorva_password_test"), select},
         {},
         1,
         "ORA-01017: invalid username/password; logon denied\n"},
        {"a wrong password in the settings",
         {"sql", "--db", Address(database_, "zorva_password_test"), select},
         {{"ZORVA_PASSWORD", "Secret123"}},
         1,
         "ORA-01017: invalid username/password; logon denied\n"},
        // The right password, from libpq's password file: the login works, and the role may not
        // read what the command needs.
        {"a role without rights",
         {"sql", "--db", Address(database_, "zorva_password_test"), select},
         {{"PGPASSFILE", pgpass}},
         1,
         "ORA-01031: insufficient privileges\n"},
        {"a role without rights, its password in the settings",
         {"report", "--db", Address(database_, "zorva_password_test"), "--from", "01/01/2024", "--to",
          "31/12/2024", "--pdf", folder.filePath("r.pdf")},
         {{"ZORVA_PASSWORD", "right"}},
         1,
         "ORA-01031: insufficient privileges\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = Zorva(c.args, c.env);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("Secret123"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
    // Nothing was written where the report was asked to write.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"pgpass"});
    admin_->RunScript("DROP DATABASE " + database_ + "_foreign WITH (FORCE)");
}

} // namespace
