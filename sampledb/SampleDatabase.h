// Creating the sample enterprise database: one SQLite file with the schema, the stored routines'
// tables, the role ZORVA_USER and, unless asked for an empty one, deterministic Brazilian entry
// invoices with everything they reference. The same options give the same rows.
#pragma once

#include "platform/sqlite/SqliteDriver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zorva::sampledb {

struct SampleOptions {
    std::string OutFile;
    int Invoices = 200;
    std::uint64_t GeneratorKey = 1; // the --seed of the command line
    bool Empty = false;             // schema, routines' tables and role only
    std::string RolePassword;       // ZORVA_USER's password (letters and digits); kept only hashed
    bool Force = false; // replace whatever OutFile and OutFile.partial name (see CreateSampleDatabase)
    // Told the partial file's path once this run has created it, and "" once it is renamed or
    // removed: the command line removes it when interrupted.
    std::function<void(const std::string& partialPath)> OnPartialFile;
};

// Rows written per table (physical name "SCHEMA.TABLE").
using SampleCounts = std::map<std::string, std::int64_t>;

// Builds the file `OutFile`.partial and moves it into place when complete (flushed to disk, file
// and folder), so a failure never leaves a half-written database under that name. Without `Force`
// it replaces only a writable regular file that is a database it wrote (marked with
// kApplicationId) and never touches an existing `OutFile`.partial. EDatabaseError / Exception with
// a clear message on bad options or any failure.
SampleCounts CreateSampleDatabase(const SampleOptions& options);

// The file a run builds before renaming it to `outFile`.
std::string PartialFileOf(const std::string& outFile);

// The SQLite application id ("ZORV") that marks a database written by CreateSampleDatabase.
inline constexpr std::uint32_t kApplicationId = kSystemApplicationId;

// The role password setting (zorva::Setting "role_password": ZORVA_ROLE_PASSWORD, else zorva.conf of
// the user's configuration folder); "" when neither is set.
std::string RolePasswordSetting();

// Largest invoice count the generator takes.
inline constexpr int kMaxInvoices = 2'000'000;

} // namespace zorva::sampledb
