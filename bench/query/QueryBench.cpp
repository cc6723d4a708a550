// Reopens one small parameterised query many times through Query, and the same through raw sqlite3
// calls, and prints the ratio of the two. The report reopens its small per-invoice and per-item
// queries thousands of times, so this path must stay close to the engine's own cost.
//
// usage: query_bench [--iterations N] [--rounds R]
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/sqlite/SqliteDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zorva;
using Clock = std::chrono::steady_clock;

namespace {

// Must equal the 1000 in the insert of main: the ids asked for run from 1 to kRows, so each lookup
// finds a row.
constexpr int kRows = 1000;
const char* const kSql = "select name, price from item where id = :id";

// Takes a copy, so sorting leaves the caller's rounds in order. An even count gives the upper of
// the two middle values, and an empty vector is not allowed.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Building the Query and setting its text stay outside the clock; only the close, bind, open and
// read cycle is timed.
double RunQuery(Database& db, int iterations, std::size_t& checksum)
{
    Query q(&db.GetSession());
    q.SetDatabaseName(db.DatabaseName());
    q.SQL().Add(kSql);
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        q.Close();
        q.ParamByName("id").SetAsInteger(i % kRows + 1);
        q.Open();
        // Reading both fields makes the fetch part of the cost. For i = 4 the row is id 5, "item
        // number 5" at 6.25, which adds 13 + 6 = 19.
        checksum += q.FieldByName("NAME").AsString().size() +
                    static_cast<std::size_t>(q.FieldByName("PRICE").AsFloat());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Prepares once before the clock starts and finalizes after it stops, so the loop holds only
// reset, bind, step and read.
double RunRaw(sqlite3* db, int iterations, std::size_t& checksum)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select name, price from item where id = ?1", -1, &stmt, nullptr);
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this comes
        // first.
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, i % kRows + 1);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // The column pointer lasts only until the next step or reset; the copy also gives this
            // side a string to build.
            const std::string name(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
            checksum += name.size() + static_cast<std::size_t>(sqlite3_column_double(stmt, 1));
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(stmt);
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    int iterations = 100000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--iterations"))
            iterations = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
    }
    // atoi gives 0 for text that is not a number, so that ends here too. Later code divides by
    // iterations and takes medians of at least one round.
    if (iterations < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: query_bench [--iterations N] [--rounds R]\n");
        return 64;
    }

    // A writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/query_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);

    RegisterSqliteDriver();
    Session session("Bench");
    Database db(&session);
    db.SetDatabaseName("Data_Base");
    db.DriverName = "SQLITE";
    db.Params.SetValue("SERVER NAME", path);
    // Both sides run on this one connection. The cast relies on the driver name set above, and the
    // handle must not be used after db.Close().
    auto* native = static_cast<SqliteConnection&>(db.GetConnection()).Native();
    sqlite3_exec(native,
                 "create table item(id integer primary key, name text, price numeric);"
                 "begin;"
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
                 "insert into item select i, 'item number ' || i, i * 1.25 from n;"
                 "commit;",
                 nullptr, nullptr, nullptr);

    std::vector<double> ours, raw, ratios;
    std::size_t checkOurs = 0, checkRaw = 0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which side runs first, so neither always gets the warmer cache.
        double a, b;
        if (r % 2 == 0) {
            a = RunQuery(db, iterations, checkOurs);
            b = RunRaw(native, iterations, checkRaw);
        } else {
            b = RunRaw(native, iterations, checkRaw);
            a = RunQuery(db, iterations, checkOurs);
        }
        ours.push_back(a);
        raw.push_back(b);
        // The printed query_ratio is the median of these per-round ratios, so it can differ from
        // query_us / raw_us.
        ratios.push_back(a / b);
        std::printf("round %d: query %.3f s, raw %.3f s, ratio %.2f\n", r + 1, a, b, a / b);
    }
    db.Close();
    std::remove(path);
    // Both sides read the same ids in each round, so the totals must match; otherwise the summary
    // line is withheld.
    if (checkOurs != checkRaw) {
        std::fprintf(stderr, "checksums differ: %zu vs %zu\n", checkOurs, checkRaw);
        return 1;
    }
    std::printf("query_ratio=%.2f query_us=%.2f raw_us=%.2f iterations=%d rounds=%d\n", Median(ratios),
                Median(ours) * 1e6 / iterations, Median(raw) * 1e6 / iterations, iterations, rounds);
    return 0;
}
