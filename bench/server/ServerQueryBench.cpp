// Reopens one small parameterised query many times through Query on a PostgreSQL server (the
// "POSTGRESQL" driver), over the Unix socket and over a loopback relay that adds a delay each way
// (an office network), outside and inside a transaction, against the same on the embedded engine in
// the same run. The report reopens its per-invoice and per-item queries thousands of times: on a
// server each reopen is at least one round trip, and this bench counts them.
//
// usage: server_query_bench [--iterations N] [--relay-iterations N] [--rounds R] [--delay-ms D]
//
// The server is the one ZORVA_TEST_PG names (libpq's key=value form with host= and port=), or a
// throwaway cluster the bench starts with scripts/pg.sh and stops at the end.
#include "bench/server/BenchShell.h"
#include "bench/server/DelayRelay.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleDialect.h"
#include "platform/sqlite/SqliteDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zorva;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 1000;
const char* const kSql = "select name, price from bench_item where id = :id";

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using bench::LineValue;
using bench::Shell;

// A throwaway cluster of scripts/pg.sh, stopped when the bench ends.
struct Cluster {
    std::string root, address;
    ~Cluster()
    {
        if (!root.empty()) Shell("bash '" ZORVA_SOURCE_DIR "/scripts/pg.sh' stop '" + root + "'");
    }
};

struct Variant {
    const char* key;
    Database* db;
    bool transaction;
    bool relay;
    std::vector<double> wall, cpu, sends;
};

void Measure(Variant& v, int iterations, const bench::DelayRelay& relay, std::size_t& checksum)
{
    Query q(&v.db->GetSession());
    q.SetDatabaseName(v.db->DatabaseName());
    q.SQL().Add(kSql);
    auto* pg = dynamic_cast<PgConnection*>(&v.db->GetConnection());
    if (v.transaction && pg) pg->StartTransaction();
    const long sendsBefore = relay.ClientChunks();
    const double cpu0 = ThreadCpu();
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        q.Close();
        q.ParamByName("id").SetAsInteger(i % kRows + 1);
        q.Open();
        checksum += q.FieldByName("NAME").AsString().size() +
                    static_cast<std::size_t>(q.FieldByName("PRICE").AsFloat());
    }
    q.Close();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ThreadCpu() - cpu0;
    if (v.transaction && pg) pg->Commit();
    v.wall.push_back(wall * 1e6 / iterations);
    v.cpu.push_back(cpu * 1e6 / iterations);
    v.sends.push_back(static_cast<double>(relay.ClientChunks() - sendsBefore) / iterations);
}

void OpenDatabase(Database& db, const char* name, const char* driver, const std::string& address)
{
    db.SetDatabaseName(name);
    db.DriverName = driver;
    db.Params.SetValue("SERVER NAME", address);
    db.Open();
}

void Exec(Database& db, const std::string& sql)
{
    Query q(&db.GetSession());
    q.SetDatabaseName(db.DatabaseName());
    q.SQL().SetText(sql);
    q.ExecSQL();
}

// The server's own SQL on a database of the driver POSTGRESQL (which takes Oracle's texts otherwise).
void ExecNative(Database& db, const std::string& sql)
{
    auto* server = dynamic_cast<PgConnection*>(db.Handle());
    if (!server) throw Exception("not a PostgreSQL connection");
    server->RunScript(sql);
}

} // namespace

int main(int argc, char** argv)
{
    int iterations = 5000, relayIterations = 500, rounds = 3;
    double delayMs = 1.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--iterations"))
            iterations = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--relay-iterations"))
            relayIterations = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--delay-ms"))
            if (!zorva::TryParseDotNumber(argv[i + 1], delayMs)) delayMs = -1;
    }
    if (iterations < 1 || relayIterations < 1 || rounds < 1 || !(delayMs >= 0) || argc % 2 == 0) {
        std::fprintf(stderr, "usage: server_query_bench [--iterations N] [--relay-iterations N] [--rounds R] "
                             "[--delay-ms D]\n");
        return 64;
    }

    Cluster cluster;
    if (const char* given = std::getenv("ZORVA_TEST_PG"); given && *given) {
        cluster.address = given;
    } else {
        const std::string out = Shell("bash '" ZORVA_SOURCE_DIR "/scripts/pg.sh' start");
        cluster.root = LineValue(out, "PGROOT");
        cluster.address = LineValue(out, "PG");
        if (cluster.address.empty()) {
            std::fprintf(stderr, "server_query_bench: the throwaway cluster did not start\n");
            return 1;
        }
    }
    // The relay needs the socket file: host= and port= of the key=value address.
    std::map<std::string, std::string> keys;
    for (size_t at = 0; at < cluster.address.size();) {
        const size_t end = std::min(cluster.address.find(' ', at), cluster.address.size());
        const std::string pair = cluster.address.substr(at, end - at);
        if (const size_t eq = pair.find('='); eq != std::string::npos)
            keys[pair.substr(0, eq)] = pair.substr(eq + 1);
        at = end + 1;
    }
    if (keys["host"].empty() || keys["host"][0] != '/' || keys["port"].empty()) {
        std::fprintf(stderr, "server_query_bench: the address needs host=<socket folder> and port=\n");
        return 1;
    }
    char file[] = "/tmp/server_query_bench_XXXXXX";
    const int fd = mkstemp(file);
    if (fd < 0) return 1;
    close(fd);

    std::size_t checksum = 0;
    int status = 0;
    try {
        bench::DelayRelay relay(keys["host"] + "/.s.PGSQL." + keys["port"], delayMs);
        RegisterSqliteDriver();
        RegisterPgDriver();
        Session session("Bench");
        const std::string schema = "zorva_query_bench_" + std::to_string(getpid());
        const std::string options = " options='-c search_path=" + schema + "'";
        Database embedded(&session), socket(&session), relayed(&session);
        OpenDatabase(embedded, "EMBEDDED", "SQLITE", file);
        OpenDatabase(socket, "SOCKET", "POSTGRESQL", cluster.address);
        ExecNative(socket, "create schema " + schema);
        // What the translated texts call (the database's own functions, as sample-db installs them).
        ExecNative(socket, oracle::PostgresSupportSchema());
        socket.Close();
        OpenDatabase(socket, "SOCKET", "POSTGRESQL", cluster.address + options);
        OpenDatabase(relayed, "RELAY", "POSTGRESQL",
                     "host=127.0.0.1 port=" + std::to_string(relay.Port()) +
                         " sslmode=disable dbname=" + keys["dbname"] + " user=" + keys["user"] + options);
        // The same rows on both; on the server the table is made from Oracle's DDL, as the module's are.
        Exec(embedded, "create table bench_item(id integer primary key, name text, price numeric)");
        Exec(embedded,
             "insert into bench_item with recursive n(i) as (select 1 union all select i + 1 from n "
             "where i < 1000) select i, 'item number ' || i, i * 1.25 from n");
        Exec(socket, "create table bench_item(id number(10) primary key, name varchar2(40), price number)");
        ExecNative(socket, "insert into \"BENCH_ITEM\" select i, 'item number ' || i, i * 1.25 "
                           "from generate_series(1, 1000) i");
        std::vector<Variant> variants = {
            {"embedded", &embedded, false, false, {}, {}, {}},
            {"pg_socket", &socket, false, false, {}, {}, {}},
            {"pg_socket_tx", &socket, true, false, {}, {}, {}},
            {"pg_relay", &relayed, false, true, {}, {}, {}},
            {"pg_relay_tx", &relayed, true, true, {}, {}, {}},
        };
        for (int r = 0; r < rounds; ++r) {
            // Each round starts with another variant, so none always gets the warmer caches.
            for (size_t k = 0; k < variants.size(); ++k) {
                Variant& v = variants[(k + static_cast<size_t>(r)) % variants.size()];
                Measure(v, v.relay ? relayIterations : iterations, relay, checksum);
            }
            std::printf("round %d:", r + 1);
            for (const Variant& v : variants)
                std::printf(" %s %.1f us (cpu %.1f)", v.key, v.wall.back(), v.cpu.back());
            std::printf("\n");
        }
        ExecNative(socket, "drop schema " + schema + " cascade");
        std::printf("delay_ms=%.2f", delayMs);
        for (const Variant& v : variants)
            std::printf(" %s_us=%.1f %s_cpu_us=%.1f", v.key, Median(v.wall), v.key, Median(v.cpu));
        std::printf(" pg_ratio_socket=%.2f relay_sends_per_reopen=%.2f relay_tx_sends_per_reopen=%.2f\n",
                    Median(variants[1].wall) / Median(variants[0].wall), Median(variants[3].sends),
                    Median(variants[4].sends));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server_query_bench: %s\n", e.what());
        status = 1;
    }
    std::remove(file);
    return status;
}
