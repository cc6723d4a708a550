// The sample database written into a PostgreSQL server's database: the same rows as the file for the
// same options, a sample of ours replaced and anything else refused untouched, a failure that leaves
// the database as it was, and no message that shows the address's password. Runs on the server
// ZORVA_TEST_PG names, in databases of its own; skips without it.
#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleEngine.h"
#include "sampledb/SampleDatabase.h"
#include "sampledb/SampleRoutines.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace zorva {
namespace {

using sampledb::SampleCounts;
using sampledb::SampleOptions;

const char* const kRolePassword = "Papel2024x";

// A value as text for comparing engines: numbers by their value (the file keeps doubles, the server
// NUMERIC), dates in ISO form, blobs as their bytes.
std::string Canonical(const Value& v)
{
    switch (v.Kind()) {
    case ValueKind::Null:
        return "<null>";
    case ValueKind::Integer:
    case ValueKind::Float: {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.AsFloat(), std::chars_format::general, 15);
        return std::string(buf, r.ptr);
    }
    case ValueKind::DateTime:
        return v.AsDateTime().ToIso();
    case ValueKind::Blob: {
        const Bytes b = v.AsBytes();
        return "blob:" + std::string(b.begin(), b.end());
    }
    default:
        return v.AsString();
    }
}

// A whole table: its column names, then its rows in order.
std::vector<std::string> TableRows(Connection& conn, const std::string& table)
{
    auto st = conn.Prepare("SELECT * FROM " + table);
    st->Execute();
    std::string names;
    for (int i = 0; i < st->ColumnCount(); ++i)
        names += st->Column(i).Name + "|";
    std::vector<std::string> rows;
    std::vector<Value> row;
    while (st->Fetch(row)) {
        std::string line;
        for (const Value& v : row)
            line += Canonical(v) + "|";
        rows.push_back(std::move(line));
    }
    std::sort(rows.begin(), rows.end());
    rows.insert(rows.begin(), names);
    return rows;
}

class SampleOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* address = std::getenv("ZORVA_TEST_PG");
        if (!address || !*address)
            GTEST_SKIP() << "no PostgreSQL server: ZORVA_TEST_PG is not set (scripts/test.sh sets it)";
        base = address;
        if (base.rfind("postgres", 0) == 0)
            GTEST_SKIP() << "ZORVA_TEST_PG is a URI; this test needs key=value";
        admin = std::make_unique<PgConnection>(base, "", "");
    }

    void TearDown() override
    {
        for (const std::string& name : made)
            admin->RunScript("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }

    // A new empty database on the server; gives its name.
    std::string NewDatabase()
    {
        const std::string name =
            "zorva_sample_" + std::to_string(::getpid()) + "_" + std::to_string(made.size());
        admin->RunScript("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        admin->RunScript("CREATE DATABASE " + name);
        made.push_back(name);
        return name;
    }

    // The command's form of the address of `database`: a URI, the socket folder and the rest of the
    // test's key=value address as its parameters; `password` in its user information when given.
    std::string Uri(const std::string& database, const std::string& password = "") const
    {
        std::string query, user;
        size_t from = 0;
        while (from < base.size()) {
            size_t end = base.find(' ', from);
            if (end == std::string::npos) end = base.size();
            const std::string pair = base.substr(from, end - from);
            from = end + 1;
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || pair.substr(0, eq) == "dbname") continue;
            if (pair.substr(0, eq) == "user") {
                user = pair.substr(eq + 1);
                continue;
            }
            query += (query.empty() ? "?" : "&") + pair;
        }
        return "postgresql://" + user + (password.empty() ? "" : ":" + password) + "@/" + database + query;
    }

    std::unique_ptr<PgConnection> Open(const std::string& database)
    {
        return std::make_unique<PgConnection>(base + " dbname=" + database, "", "");
    }

    static SampleCounts Write(const std::string& out, int invoices, std::uint64_t key = 1, bool empty = false,
                              bool force = false)
    {
        SampleOptions options;
        options.OutFile = out;
        options.Invoices = invoices;
        options.GeneratorKey = key;
        options.Empty = empty;
        options.Force = force;
        options.RolePassword = kRolePassword;
        return sampledb::CreateSampleDatabase(options);
    }

    // The first value of an Oracle text's first row; of the server's own SQL with `native`.
    static std::int64_t Count(PgConnection& conn, const std::string& sql, bool native = false)
    {
        auto st = native ? conn.PrepareNative(sql) : conn.Prepare(sql);
        st->Execute();
        std::vector<Value> row;
        return st->Fetch(row) ? row.at(0).AsInteger() : -1;
    }

    std::string base;
    std::unique_ptr<PgConnection> admin;
    std::vector<std::string> made;
};

TEST_F(SampleOnServer, HoldsTheSameRowsAsTheFileForTheSameOptions)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("sample.db").toStdString();
    const SampleCounts onFile = Write(file, 40, 7);
    const std::string name = NewDatabase();
    const SampleCounts onServer = Write(Uri(name), 40, 7);
    EXPECT_EQ(onServer, onFile);
    EXPECT_EQ(onServer.at("ZORVA_MAT.NOTA_ENTRADA"), 40);

    RegisterOracleEngine();
    sampledb::RegisterSampleRoutines();
    auto embedded = CreateDriver("ORACLE")->Connect(Strings{"SERVER NAME=" + file, "USER NAME=ZORVA"});
    auto server = Open(name);
    for (const auto& [table, rows] : onFile) {
        const std::vector<std::string> here = TableRows(*embedded, table);
        const std::vector<std::string> there = TableRows(*server, table);
        EXPECT_EQ(there.size(), static_cast<size_t>(rows) + 1) << table;
        EXPECT_EQ(there, here) << table;
    }
    // The marks: a database of this system, holding a sample this program wrote.
    EXPECT_EQ(Count(*server, "SELECT application_id FROM zorva_ora.system", true), kSystemApplicationId);
    EXPECT_EQ(Count(*server, "SELECT invoices FROM zorva_ora.sample", true), 40);
}

TEST_F(SampleOnServer, ReplacesASampleItWroteAndRefusesOtherSchemasUntouched)
{
    const std::string ours = NewDatabase();
    Write(Uri(ours), 0, 1, true);
    Write(Uri(ours), 12);
    {
        auto server = Open(ours);
        EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA"), 12);
    }
    Write(Uri(ours), 3, 2);
    EXPECT_EQ(Count(*Open(ours), "SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA"), 3);

    // Someone else's schema of one of our names: refused, with --force too, and nothing created.
    const std::string theirs = NewDatabase();
    Open(theirs)->RunScript(
        "CREATE SCHEMA \"ZORVA_FIN\"; CREATE TABLE \"ZORVA_FIN\".\"CONTAS\" (id integer); "
        "INSERT INTO \"ZORVA_FIN\".\"CONTAS\" VALUES (1)");
    for (const bool force : {false, true}) {
        try {
            Write(Uri(theirs, "Segredo99"), 5, 1, false, force);
            ADD_FAILURE() << "a database with another's schema ZORVA_FIN was written";
        } catch (const EFileRefused& e) {
            EXPECT_FALSE(e.Overridable());
            EXPECT_NE(e.Message().find("ZORVA_FIN"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("Segredo99"), std::string::npos) << e.Message();
        }
    }
    auto server = Open(theirs);
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ZORVA_FIN.CONTAS"), 1);
    EXPECT_EQ(Count(*server,
                    "SELECT COUNT(*) FROM pg_namespace WHERE nspname LIKE 'ZORVA%' OR nspname = 'zorva_ora'",
                    true),
              1);
}

TEST_F(SampleOnServer, AFailureLeavesTheDatabaseAsItWas)
{
    const std::string name = NewDatabase();
    Write(Uri(name), 12);
    // One of our functions changed so that creating it again fails, after the old sample's schemas
    // were dropped in the same transaction.
    Open(name)->RunScript(
        "DROP FUNCTION zorva_ora.last_day(timestamp); "
        "CREATE FUNCTION zorva_ora.last_day(d timestamp) RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$");
    EXPECT_THROW(Write(Uri(name), 30), EDatabaseError);
    auto server = Open(name);
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA"), 12);
    EXPECT_EQ(Count(*server, "SELECT invoices FROM zorva_ora.sample", true), 12);
}

TEST_F(SampleOnServer, NoMessageShowsTheAddressPassword)
{
    // A database that does not exist: libpq's own message, then ours.
    try {
        Write(Uri("zorva_no_such_database", "Segredo%2199"), 1);
        ADD_FAILURE() << "a missing database was written";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().find("Segredo"), std::string::npos) << e.Message();
    }
    struct Case {
        const char* address;
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {"postgresql://ana:s3nha@db1/vendas",                    "postgresql://ana:***@db1/vendas"},
        {"postgresql://ana@db1/vendas?password=s3nha&port=5433", "postgresql://ana@db1/vendas?password=***&port=5433"},
        {"postgres://ana:p%40ss@db1:5433/vendas",                "postgres://ana:***@db1:5433/vendas"},
        {"postgresql:///vendas?host=/run/pg&user=ana",           "postgresql:///vendas?host=/run/pg&user=ana"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(sampledb::ServerAddressShown(c.address), c.shown);
}

} // namespace
} // namespace zorva
