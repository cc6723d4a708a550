// Creating the sample enterprise database: one SQLite file with the schema, the stored routines'
// tables, the role ZORVA_USER and, unless asked for an empty one, deterministic Brazilian entry
// invoices with everything they reference. The same options give the same rows.
#pragma once

#include "platform/core/FileCommit.h"
#include "platform/sqlite/SqliteDriver.h"

#include <cstdint>
#include <map>
#include <string>

namespace zorva::sampledb {

struct SampleOptions {
    std::string OutFile; // a file, or a PostgreSQL server's database (IsPostgresAddress: a libpq URI)
    int Invoices = 200;
    std::uint64_t GeneratorKey = 1; // the --seed of the command line
    bool Empty = false;             // schema, routines' tables and role only
    std::string RolePassword;       // ZORVA_USER's password (letters and digits); kept only hashed
    bool Force = false; // replace a regular file of another kind at OutFile (see CreateSampleDatabase);
                        // nothing on a server
};

// Rows written per table (physical name "SCHEMA.TABLE").
using SampleCounts = std::map<std::string, std::int64_t>;

// Builds the database in a partial file of its own and moves it into place when complete, under the
// program's file rule (platform/core/FileCommit.h), so a failure never leaves a half-written
// database under that name. Without `Force` it replaces only a writable regular file that is a
// database it wrote (kSampleDatabaseRule); with it, any regular file; never a folder, device, FIFO
// or link. EDatabaseError / Exception (EFileRefused) with a clear message on bad options or any
// failure; the partial file is then gone.
// At a server address it writes into that existing database, in one transaction: the same schema
// and rows, the module's routines in PL/pgSQL and the role. It replaces a sample it wrote there
// (marked by the table zorva_ora.sample) and refuses, with nothing touched, a database holding any
// of the module's schemas without that mark, `Force` or not. No message shows the address's password.
SampleCounts CreateSampleDatabase(const SampleOptions& options);

// A server address as messages show it: its password (in the user information or a password=
// parameter) as "***".
std::string ServerAddressShown(const std::string& address);

// The SQLite application id ("ZORV") that marks a database written by CreateSampleDatabase.
inline constexpr std::uint32_t kApplicationId = kSystemApplicationId;

// An SQLite database marked with kApplicationId: what sample-db may replace, and the only kind of
// file the host program opens as a database.
extern const FileRule kSampleDatabaseRule;

// The role password setting (zorva::Setting "role_password": ZORVA_ROLE_PASSWORD, else zorva.conf of
// the user's configuration folder); "" when neither is set.
std::string RolePasswordSetting();

// Largest invoice count the generator takes.
inline constexpr int kMaxInvoices = 2'000'000;

} // namespace zorva::sampledb
