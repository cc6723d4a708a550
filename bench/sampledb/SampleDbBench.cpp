// Generates the sample database of N invoices (10,000 by default, about 80,000 item lines) and
// times it against a baseline in the same run: raw sqlite3 inserting as many rows as the generator
// wrote, each as wide as an item line, in one transaction (what SQLite alone costs for that volume).
// Rounds alternate which of the two runs first; the medians are printed.
//
// usage: sampledb_bench [--invoices N] [--rounds R]
#include "sampledb/SampleDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Column count of the baseline table: id plus 42 more, c1 to c42, bound as ?1 to ?43.
constexpr int kItemColumns = 43;

// Sorts its own copy, so the caller keeps round order. An even count gives the upper of the two
// middle values: of 4 values, index 2. The vector must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times CreateSampleDatabase alone; summing the counts and deleting the file fall outside the
// clock. rows and items are overwritten on each call, and rows then sets the size of the raw
// insert.
double Generate(const fs::path& file, int invoices, std::int64_t& rows, std::int64_t& items)
{
    zorva::sampledb::SampleOptions options;
    options.OutFile = file.string();
    options.Invoices = invoices;
    options.GeneratorKey = 1;
    // The bench's databases are thrown away: a password drawn for the run will do.
    static const std::string password = [] {
        // A static's initialiser runs once, so all rounds share one password and the draw is not
        // timed.
        std::random_device device;
        std::string p;
        p += "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[device() % 26]; // an identifier begins with a letter
        for (int i = 1; i < 29; ++i)
            p += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[device() % 36];
        return p;
    }();
    options.RolePassword = password;
    const auto start = Clock::now();
    const auto counts = zorva::sampledb::CreateSampleDatabase(options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rows = 0;
    for (const auto& [table, n] : counts)
        rows += n;
    // at() throws when the table has no entry in the counts, which main reports as a failed run.
    items = counts.at("ZORVA_MAT.ITEM_ENTRADA");
    fs::remove(file);
    return seconds;
}

// Accepts SQLITE_DONE as well, because sqlite3_step returns that, not SQLITE_OK, for a finished
// INSERT. Anything else ends the process with status 1.
void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The clock runs from opening the file to closing it, so creating the table and committing count
// as part of the baseline.
double RawInsert(const fs::path& file, std::int64_t rows)
{
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    std::string create = "CREATE TABLE item (id INTEGER PRIMARY KEY";
    std::string insert = "INSERT INTO item VALUES (?1";
    for (int c = 1; c < kItemColumns; ++c) {
        create += ", c" + std::to_string(c) + " NUMERIC";
        insert += ", ?" + std::to_string(c + 1);
    }
    Check(sqlite3_exec(db, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr,
                       nullptr),
          db);
    Check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr), db);
    for (std::int64_t r = 1; r <= rows; ++r) {
        // A statement that has been stepped must be reset before it takes new bindings; on the
        // first pass this does nothing.
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, r);
        // SQLite numbers parameters from 1, and 1 is the id. Row 978 gives 978 % 977 = 1, so
        // column 2 receives 0.01 + 2 = 2.01.
        for (int c = 2; c <= kItemColumns; ++c)
            sqlite3_bind_double(stmt, c, static_cast<double>(r % 977) / 100.0 + c);
        Check(sqlite3_step(stmt), db);
    }
    // The statement must be finalized first: sqlite3_close refuses a connection that still has
    // one.
    sqlite3_finalize(stmt);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(file);
    return seconds;
}

// The first match wins. The loop stops one short of the end, so a name without a value yields the
// fallback; text that is not a number yields 0 through atoi.
int Arg(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int invoices = Arg(argc, argv, "--invoices", 10000);
    // At least one round, since Median needs a value.
    const int rounds = std::max(1, Arg(argc, argv, "--rounds", 3));
    const fs::path dir = fs::temp_directory_path() / ("sampledb_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);

    std::vector<double> generated, raw;
    std::int64_t rows = 0, items = 0;
    try {
        for (int r = 0; r < rounds; ++r) {
            // Round 0 must generate first, because RawInsert needs its row count. In round 1 the
            // raw insert goes first and uses the count left by round 0.
            if (r % 2 == 0) generated.push_back(Generate(dir / "sample.db", invoices, rows, items));
            raw.push_back(RawInsert(dir / "raw.db", rows));
            if (r % 2 == 1) generated.push_back(Generate(dir / "sample.db", invoices, rows, items));
            std::printf("round %d: generate %.3f s, raw insert of %lld rows %.3f s\n", r + 1,
                        generated.back(), static_cast<long long>(rows), raw.back());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sampledb_bench: %s\n", e.what());
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    const double seconds = Median(generated), baseline = Median(raw);
    std::printf("invoices %d, item lines %lld, rows %lld\n", invoices, static_cast<long long>(items),
                static_cast<long long>(rows));
    // The ratio is generator time over baseline time: 3.0 s against 1.5 s prints 2.00.
    std::printf("sampledb_seconds_%d=%.3f raw_insert_seconds=%.3f sampledb_ratio=%.2f\n", invoices, seconds,
                baseline, seconds / baseline);
    return 0;
}
