// PL/SQL blocks of several statements on a PostgreSQL server, beside the embedded engine: the error
// window's clean-up block has the same effect on both, a block is all or nothing inside and outside
// the caller's transaction, its statements take their own values from the block's, and it costs
// one round trip. Then the login's errors that name a database or a user the server does not know.
// Runs on the server ZORVA_TEST_PG names, in a database of its own; skips without it.
#include "tests/pg/ModuleOnServer.h"
#include "tests/sqlite/SystemFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/pg/PgDriver.h"
#include "src/forms/U_Erro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <unistd.h>

namespace zorva {
namespace {

// The fixture's routine of the error window's block, as the server keeps it (the embedded one is
// tests/sqlite/SystemFixture.cpp's).
const char* const kZera = R"SQL(
CREATE PROCEDURE "ZORVA_FIS"."PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"() LANGUAGE sql
    AS $$ UPDATE "ZORVA"."CONFIG_ZORVA" SET "UTILIZA_OBJETO_CUSTO_ENTRADA" = 'Z' $$;
)SQL";

const char* const kTable = "CREATE TABLE ZORVA.BLOCO (K NUMBER(4) PRIMARY KEY, S VARCHAR2(30))";

// One engine as the tests drive it: its connection and its transaction.
struct Engine {
    Connection* conn = nullptr;
    std::function<void()> begin, commit, rollback;

    // Runs a text that gives no rows; gives the rows it changed.
    std::int64_t Run(const std::string& sql, const std::map<std::string, Value>& binds = {})
    {
        auto st = conn->Prepare(sql);
        for (const auto& [name, value] : binds)
            st->Bind(name, value);
        st->Execute();
        EXPECT_EQ(st->ColumnCount(), 0) << sql;
        std::vector<Value> row;
        EXPECT_FALSE(st->Fetch(row)) << sql;
        return st->RowsAffected();
    }

    // The rows of a query, each as "a|b|", in order.
    std::vector<std::string> Rows(const std::string& sql)
    {
        auto st = conn->Prepare(sql);
        st->Execute();
        std::vector<std::string> rows;
        std::vector<Value> row;
        while (st->Fetch(row)) {
            std::string line;
            for (const Value& v : row)
                line += (v.IsNull() ? "<null>" : v.AsString()) + "|";
            rows.push_back(line);
        }
        return rows;
    }

    // The ORA number of a text that fails.
    int Failure(const std::string& sql, const std::map<std::string, Value>& binds)
    {
        try {
            Run(sql, binds);
        } catch (const EDatabaseError& e) {
            return e.NativeCode();
        }
        ADD_FAILURE() << "ran: " << sql;
        return 0;
    }

    // What the tests look at: the table of the tests, the flag the error window's routine sets, the
    // inconsistencies left.
    std::vector<std::string> State()
    {
        std::vector<std::string> state = Rows("SELECT K, S FROM ZORVA.BLOCO ORDER BY K");
        for (const char* sql : {"SELECT UTILIZA_OBJETO_CUSTO_ENTRADA FROM ZORVA.CONFIG_ZORVA",
                                "SELECT COUNT(*) FROM ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"})
            state.push_back(Rows(sql).at(0));
        return state;
    }
};

class BlocksOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        const std::string address = test::ModuleOnServer::ServerAddress(why);
        if (address.empty()) GTEST_SKIP() << why;
        fixture =
            std::make_unique<test::ModuleOnServer>(address, "zorva_blocks_" + std::to_string(::getpid()));
        server = &fixture->Connection();
        server->RunScript(kZera);
        embedded = {local.conn.get(), [this] { local.conn->StartTransaction(); },
                    [this] { local.conn->Commit(); }, [this] { local.conn->Rollback(); }};
        onServer = {server, [this] { server->StartTransaction(); }, [this] { server->Commit(); },
                    [this] { server->Rollback(); }};
        for (Engine* e : {&embedded, &onServer}) {
            e->Run(kTable);
            TwoInconsistencies(*e);
        }
    }

    // The error window's flag as the fixture has it and two inconsistencies to clear.
    static void TwoInconsistencies(Engine& e)
    {
        e.Run("UPDATE ZORVA.CONFIG_ZORVA SET UTILIZA_OBJETO_CUSTO_ENTRADA = 'S'");
        e.Run("DELETE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
        for (int k = 1; k <= 2; ++k)
            e.Run("INSERT INTO ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, CHAVE, "
                  "DESCRICAO_ERRO) VALUES (1, :K, 'CONTA NAO INFORMADA')",
                  {{"K", Value(std::int64_t{k})}});
    }

    test::SystemDb local;
    std::unique_ptr<test::ModuleOnServer> fixture;
    PgConnection* server = nullptr;
    Engine embedded, onServer;
};

enum class Around { Nothing, Committed, RolledBack };

const char* Name(Around a)
{
    return a == Around::Nothing ? "no transaction" : a == Around::Committed ? "committed" : "rolled back";
}

} // namespace

// The error window's clean-up (a package procedure, then a DELETE without FROM) as the window sends
// it, on its own and inside a transaction that is then committed or rolled back.
TEST_F(BlocksOnServer, TheErrorWindowsCleanUpHasTheSameEffectOnBothEngines)
{
    const std::vector<std::string> before = {"S|", "2|"}, after = {"Z|", "0|"};
    for (Around around : {Around::RolledBack, Around::Committed, Around::Nothing}) {
        SCOPED_TRACE(Name(around));
        std::int64_t changed[2] = {};
        std::vector<std::string> state[2];
        int i = 0;
        for (Engine* e : {&embedded, &onServer}) {
            TwoInconsistencies(*e);
            if (around != Around::Nothing) e->begin();
            changed[i] = e->Run(sup055::SqlZeraInconsistencia());
            if (around == Around::Committed) e->commit();
            if (around == Around::RolledBack) e->rollback();
            state[i++] = e->State();
        }
        EXPECT_EQ(state[1], state[0]);
        EXPECT_EQ(state[1], around == Around::RolledBack ? before : after);
        EXPECT_EQ(changed[1], changed[0]);
        EXPECT_EQ(changed[1], 2);
    }
    // Again with nothing left to clear.
    EXPECT_EQ(onServer.Run(sup055::SqlZeraInconsistencia()), 0);
    EXPECT_EQ(embedded.Run(sup055::SqlZeraInconsistencia()), 0);
    EXPECT_FALSE(server->InTransaction());
}

// A statement that fails undoes the block's statements before it and only them: outside a
// transaction nothing of the block stays; inside one, what came before the block stays and the
// transaction goes on. The error is Oracle's, the server's own words after it.
TEST_F(BlocksOnServer, AFailingStatementLeavesNothingOfTheBlocksEarlierOnes)
{
    const std::string block = "BEGIN UPDATE ZORVA.BLOCO SET S = :S WHERE K = 1; "
                              "ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; "
                              "INSERT INTO ZORVA.BLOCO (K, S) VALUES (:K, :S); END;";
    const std::map<std::string, Value> duplicate = {{"K", Value(std::int64_t{1})}, {"S", Value("novo")}};
    for (Engine* e : {&embedded, &onServer})
        e->Run("INSERT INTO ZORVA.BLOCO (K, S) VALUES (1, 'um')");
    for (Around around : {Around::Nothing, Around::Committed}) {
        SCOPED_TRACE(Name(around));
        std::vector<std::string> state[2];
        int i = 0;
        for (Engine* e : {&embedded, &onServer}) {
            if (around == Around::Committed) {
                e->begin();
                e->Run("INSERT INTO ZORVA.BLOCO (K, S) VALUES (2, 'antes')");
            }
            EXPECT_EQ(e->Failure(block, duplicate), 1);
            if (around == Around::Committed) {
                e->Run("INSERT INTO ZORVA.BLOCO (K, S) VALUES (3, 'depois')");
                e->commit();
            }
            state[i++] = e->State();
        }
        EXPECT_EQ(state[1], state[0]);
        const std::vector<std::string> expected =
            around == Around::Nothing
                ? std::vector<std::string>{"1|um|", "S|", "2|"}
                : std::vector<std::string>{"1|um|", "2|antes|", "3|depois|", "S|", "2|"};
        EXPECT_EQ(state[1], expected);
    }
    try {
        onServer.Run(block, duplicate);
        FAIL() << "ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().rfind("ORA-00001: unique constraint (ZORVA.", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("\nduplicate key value"), std::string::npos) << e.Message();
    }
    // The same block with a new key runs whole.
    for (Engine* e : {&embedded, &onServer}) {
        e->Run(block, {{"K", Value(std::int64_t{4})}, {"S", Value("novo")}});
        EXPECT_EQ(e->State(),
                  (std::vector<std::string>{"1|novo|", "2|antes|", "3|depois|", "4|novo|", "Z|", "2|"}));
    }
}

// Each statement of a block takes, of the block's values, those it names, in any order and more
// than once; USER is the engine's own. Run again with other values, a prepared block is one round
// trip to the server.
TEST_F(BlocksOnServer, EachStatementTakesItsOwnValuesFromTheBlocks)
{
    const std::string block = "BEGIN INSERT INTO ZORVA.BLOCO (K, S) VALUES (:K, :S); "
                              "UPDATE ZORVA.BLOCO SET S = S || :SUFIXO WHERE K = :K; "
                              "ZORVA.PKG_ZORVA.SET_EMPRESA(:EMPRESA); "
                              "DELETE ZORVA.BLOCO WHERE K = :VELHA OR S = LOWER(USER); "
                              "INSERT INTO ZORVA.BLOCO (K, S) VALUES (:K + 100, LOWER(USER)); END;";
    struct Run {
        std::int64_t k;
        const char* s;
        Value suffix;
        std::int64_t company, old;
    };
    const Run runs[] = {
        {1, "um", Value("-a"), 2, 9}, {2, "dois", Value(), 3, 1}, {3, "três", Value(""), 1, 0}};
    for (Engine* e : {&embedded, &onServer}) {
        SCOPED_TRACE(e == &onServer ? "server" : "embedded");
        e->Run("INSERT INTO ZORVA.BLOCO (K, S) VALUES (9, 'velha')");
        std::string user = e->conn->UserName();
        for (char& c : user)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto st = e->conn->Prepare(block);
        EXPECT_EQ(st->ParamNames(), (std::vector<std::string>{"K", "S", "SUFIXO", "EMPRESA", "VELHA"}));
        std::int64_t changed = 0;
        for (const Run& r : runs) {
            st->Bind("VELHA", Value(r.old));
            st->Bind("EMPRESA", Value(r.company));
            st->Bind("SUFIXO", r.suffix);
            st->Bind("S", Value(r.s));
            st->Bind("K", Value(r.k));
            const std::uint64_t trips = PgRoundTrips();
            st->Execute();
            if (e == &onServer) {
                EXPECT_EQ(PgRoundTrips() - trips, 1u);
            }
            changed += st->RowsAffected();
        }
        EXPECT_EQ(e->Rows("SELECT K, S FROM ZORVA.BLOCO ORDER BY K"),
                  (std::vector<std::string>{"2|dois|", "3|três|", "103|" + user + "|"}));
        // Inserted 6, updated 3, deleted 1 + 2 + 1.
        EXPECT_EQ(changed, 13);
        EXPECT_EQ(e->Rows("select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual"),
                  std::vector<std::string>{"1|"});
    }
}

// CREATE OR REPLACE VIEW is two statements on both engines (the old view dropped, the new one
// created), run as one.
TEST_F(BlocksOnServer, AViewIsReplacedAsOnOracle)
{
    for (Engine* e : {&embedded, &onServer}) {
        e->Run("CREATE OR REPLACE VIEW ZORVA.V_BLOCO AS SELECT K FROM ZORVA.BLOCO");
        e->Run("INSERT INTO ZORVA.BLOCO (K, S) VALUES (1, 'um')");
        e->Run("CREATE OR REPLACE VIEW ZORVA.V_BLOCO AS SELECT K, S FROM ZORVA.BLOCO");
        EXPECT_EQ(e->Rows("SELECT * FROM ZORVA.V_BLOCO"), std::vector<std::string>{"1|um|"});
    }
}

// A login the server refuses says what it refused: a database that does not exist, a user it does not
// know or a database full is not a server that cannot be reached (ORA-12541, PgDriverTest); the
// server's words follow.
TEST(PgLoginTest, AMissingDatabaseOrUserIsToldAsSuch)
{
    std::string why;
    const std::string address = test::ModuleOnServer::ServerAddress(why);
    if (address.empty()) GTEST_SKIP() << why;
    // A database that takes no more sessions, and a user it applies to (every login but one is
    // trusted on the throwaway cluster).
    PgConnection admin(address, "", "");
    const std::string full = "zorva_login_full_" + std::to_string(::getpid());
    admin.RunScript("do $$ begin create role zorva_login_test login; "
                    "exception when duplicate_object then null; end $$");
    admin.RunScript("DROP DATABASE IF EXISTS " + full + " WITH (FORCE)");
    admin.RunScript("CREATE DATABASE " + full + " CONNECTION LIMIT 0");
    struct Dropped {
        PgConnection& admin;
        std::string name;
        ~Dropped() { admin.RunScript("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"); }
    } dropped{admin, full};
    struct Case {
        std::string address, user;
        int ora;
        const char* text;
        std::string named;
        const char* state; // the server's SQLSTATE, which the message does not show
    };
    // clang-format off
    const Case cases[] = {
        {address + " dbname=zorva_no_such_database", "", 12514,
         "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor\n",
         "zorva_no_such_database", "3D000"},
        {address, "zorva_no_such_user", 1017, "ORA-01017: invalid username/password; logon denied\n",
         "zorva_no_such_user", "28000"},
        {address + " dbname=" + full, "zorva_login_test", 18, "ORA-00018: maximum number of sessions exceeded\n",
         full, "53300"},
    };
    // clang-format on
    for (const Case& c : cases) {
        try {
            PgConnection login(c.address, c.user, "");
            ADD_FAILURE() << "logged in: " << c.address;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.NativeCode(), c.ora) << e.Message();
            EXPECT_EQ(e.Message().rfind(c.text, 0), 0u) << e.Message();
            // The server's words as libpq writes them, on one line.
            EXPECT_NE(e.Message().find(c.named), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find(c.state), std::string::npos) << e.Message();
            EXPECT_EQ(std::count(e.Message().begin(), e.Message().end(), '\n'), 1) << e.Message();
        }
    }
    // Once logged in, a connection that breaks shows the server's words as before: only the login
    // asks libpq for its SQLSTATE.
    PgConnection login(address, "", "");
    auto pid = login.PrepareNative("select pg_backend_pid()");
    pid->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(pid->Fetch(row));
    pid.reset();
    admin.PrepareNative("select pg_terminate_backend(" + row.at(0).AsString() + ")")->Execute();
    try {
        login.PrepareNative("select 1")->Execute();
        FAIL() << "ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeCode(), 3113) << e.Message();
        EXPECT_EQ(e.Message().find("57P01"), std::string::npos) << e.Message();
    }
}

} // namespace zorva
