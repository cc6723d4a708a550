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

#include <QFile>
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
    static std::int64_t Count(Connection& conn, const std::string& sql, bool native = false)
    {
        auto st = native ? dynamic_cast<PgConnection&>(conn).PrepareNative(sql) : conn.Prepare(sql);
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

// What a text gives: its rows (sorted, as canonical texts) or the Oracle error number it raised.
std::string Outcome(Connection& conn, const std::string& text, const std::map<std::string, Value>& binds)
{
    try {
        auto st = conn.Prepare(text);
        for (const std::string& name : st->ParamNames()) {
            const auto it = binds.find(name);
            const Value v = it == binds.end() ? Value() : it->second;
            st->Bind(name, v, v.Kind() == ValueKind::DateTime ? BindType::DateTime : BindType::Auto);
        }
        st->Execute();
        std::vector<std::string> rows;
        std::vector<Value> row;
        while (st->Fetch(row)) {
            std::string line;
            for (const Value& v : row)
                line += Canonical(v) + "|";
            rows.push_back(std::move(line));
        }
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (const std::string& r : rows)
            out += r + "\n";
        return out;
    } catch (const EDatabaseError& e) {
        return "error " + std::to_string(e.NativeCode());
    }
}

TEST_F(SampleOnServer, RoutinesGiveTheEmbeddedOnesResults)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("sample.db").toStdString();
    Write(file, 40);
    const std::string name = NewDatabase();
    Write(Uri(name), 40);
    RegisterOracleEngine();
    sampledb::RegisterSampleRoutines();
    auto connect = [&] {
        return CreateDriver("ORACLE")->Connect(Strings{"SERVER NAME=" + file, "USER NAME=ZORVA"});
    };
    std::unique_ptr<Connection> embedded[] = {connect(), connect()};
    std::unique_ptr<Connection> server[] = {Open(name), Open(name)};

    const std::string getCompany = "select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual";
    const std::string setCompany = "BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;";
    const std::string message = "select ZORVA.PKG_ERRO.MENSAGEM_ERRO(:TEXTO) M from dual";
    const std::string add = "BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia(:E, :D, :C, "
                            "'NFE', :DOC, :DESCR); END;";
    const std::string record = "BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;";
    const std::string recorded = "select * from zorva_fis.inconsistencia_contabilizacao";
    const std::string lists =
        "select n.sequencial_nota_entrada, "
        "ZORVA_MAT.PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA(n.sequencial_nota_entrada) OC, "
        "ZORVA_FIN.PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA(n.sequencial_nota_entrada) V "
        "from zorva_mat.nota_entrada n";
    const std::string orders = "select ZORVA_MAT.PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA(:N) OC, "
                               "ZORVA_FIN.PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA(:N) V from dual";
    const auto inconsistency = [](std::int64_t key, Value date) {
        return std::map<std::string, Value>{
            {"E", Value(std::int64_t{1})},
            {"D", std::move(date)},
            {"C", Value(key)},
            {"DOC", Value(std::to_string(4500 + key))},
            {"DESCR", Value("Conta contábil não informada para o CFOP 1102")}};
    };
    struct Step {
        int session; // which of the two connections of each engine runs it
        std::string text;
        std::map<std::string, Value> binds;
    };
    // clang-format off
    const std::vector<Step> steps = {
        {0, getCompany, {}},
        {0, setCompany, {{"EMPRESA", Value(7.0)}}},
        {1, setCompany, {{"EMPRESA", Value(std::int64_t{2})}}},
        {0, getCompany, {}},
        {1, getCompany, {}},
        {0, setCompany, {{"EMPRESA", Value(1.5)}}},            // not a whole number: refused
        {0, getCompany, {}},                                   // and the company kept
        {1, setCompany, {{"EMPRESA", Value()}}},
        {1, getCompany, {}},
        {0, "BEGIN ZORVA.SET_NLS_PARAMETERS; END;", {}},
        {0, message, {{"TEXTO", Value("ORA-00001: unique constraint (ZORVA.PK) violated")}}},
        {0, message, {{"TEXTO", Value("ORA-06512: at line 1\nORA-00942: table or view does not exist")}}},
        {0, message, {{"TEXTO", Value("ORA-000011 ORA-0094 ORA-99999: nothing known")}}},
        {0, message, {{"TEXTO", Value("sem código")}}},
        {0, message, {{"TEXTO", Value()}}},
        {0, add, inconsistency(1001, Value(DateTime::Encode(2024, 3, 5)))},
        {0, add, inconsistency(1002, Value())},
        {1, record, {}},                                       // the other session collected none
        {0, recorded, {}},
        {0, record, {}},
        {0, record, {}},                                       // recorded once
        {0, recorded, {}},
        {0, add, inconsistency(1003, Value(DateTime::Encode(2024, 3, 6, 14, 30, 0)))},
        {0, "BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; END;", {}},
        {0, record, {}},
        {0, recorded, {}},
        {0, lists, {}},
        {0, orders, {{"N", Value(std::int64_t{1})}}},
        {0, orders, {{"N", Value()}}},
        {0, orders, {{"N", Value(2.5)}}},                      // not a whole number: refused
    };
    // clang-format on
    for (const Step& step : steps) {
        const std::string here = Outcome(*embedded[step.session], step.text, step.binds);
        const std::string there = Outcome(*server[step.session], step.text, step.binds);
        EXPECT_EQ(there, here) << step.text;
    }
    // The comparisons saw real values: lists, messages, errors and recorded rows.
    const std::string all = Outcome(*server[0], lists, {});
    EXPECT_NE(all.find(", "), std::string::npos);
    EXPECT_NE(all.find("/20"), std::string::npos);
    EXPECT_EQ(Outcome(*server[0], setCompany, {{"EMPRESA", Value(1.5)}}), "error 6502");
    EXPECT_EQ(Outcome(*server[0], getCompany, {}), "7|\n");
    EXPECT_EQ(Count(*server[0], "SELECT COUNT(*) FROM ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 2);
}

// The server's log, when this process may read it (scripts/pg.sh keeps it beside the socket folder).
std::string ServerLog(const std::string& keyValueAddress)
{
    const size_t at = keyValueAddress.find("host=");
    if (at == std::string::npos) return {};
    const size_t end = keyValueAddress.find(' ', at);
    const std::string sockets =
        keyValueAddress.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
    QFile log(QString::fromStdString(sockets + "/../server.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return log.readAll().toStdString();
}

TEST_F(SampleOnServer, TheRoleIsSetOnlyWithItsPasswordAndThenHasItsOwnRights)
{
    const std::string name = NewDatabase();
    Write(Uri(name), 12);
    auto server = Open(name);
    // Every statement of this session in the server's log, with its parameters.
    server->RunScript("SET log_statement = 'all'");
    const std::string right = std::string("SET ROLE ZORVA_USER IDENTIFIED BY ") + kRolePassword;
    const auto error = [&](const std::string& sql) {
        try {
            server->Prepare(sql)->Execute();
            return std::string("ran");
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().find(kRolePassword), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("Errada"), std::string::npos) << e.Message();
            return std::to_string(e.NativeCode());
        }
    };
    EXPECT_EQ(error(std::string("SET ROLE ZORVA_USER IDENTIFIED BY ") + kRolePassword + "x"), "1979");
    EXPECT_EQ(error("SET ROLE ZORVA_USER IDENTIFIED BY Errada1"), "1979");
    EXPECT_EQ(error("SET ROLE ZORVA_USER"), "1979");
    EXPECT_EQ(error("SET ROLE NINGUEM IDENTIFIED BY Errada1"), "1919");
    // Inside a transaction a refused password leaves it usable.
    server->StartTransaction();
    EXPECT_EQ(error("SET ROLE ZORVA_USER IDENTIFIED BY Errada1"), "1979");
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA"), 12);
    server->Rollback();
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM pg_roles WHERE rolname = current_user AND rolsuper", true),
              1);

    EXPECT_EQ(error(right), "ran");
    EXPECT_EQ(Count(*server,
                    "SELECT COUNT(*) FROM pg_roles WHERE rolname = current_user AND rolname = 'ZORVA_USER'",
                    true),
              1);
    // The role's rights: it reads every table and writes what the module writes, nothing more.
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA"), 12);
    EXPECT_EQ(error("INSERT INTO ZORVA.ZORVA_SESSION (NAME) VALUES ('*BDE*1')"), "ran");
    EXPECT_EQ(error("delete zorva.zorva_session where name like '*BDE*%'"), "ran");
    EXPECT_EQ(
        error("BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia(1, NULL, 5, 'NFE', '1', "
              "'x'); END;"),
        "ran");
    EXPECT_EQ(error("BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"), "ran");
    EXPECT_EQ(error("DELETE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"), "ran");
    EXPECT_EQ(error("DELETE ZORVA_MAT.NOTA_ENTRADA"), "1031");
    EXPECT_EQ(error("UPDATE ZORVA_FIS.EMPRESA SET UF = 'SP'"), "1031");
    try {
        server->PrepareNative("SELECT * FROM zorva_ora.role_keys")->Execute();
        ADD_FAILURE() << "the role's keys were read by the role";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 1031);
    }
    // Set again: a second challenge, answered again.
    EXPECT_EQ(error(right), "ran");

    const std::string log = ServerLog(base);
    if (log.empty()) GTEST_SKIP() << "the server's log cannot be read here";
    EXPECT_NE(log.find("role_verify"), std::string::npos);
    EXPECT_EQ(log.find(kRolePassword), std::string::npos);
    EXPECT_EQ(log.find("Errada1"), std::string::npos);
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
