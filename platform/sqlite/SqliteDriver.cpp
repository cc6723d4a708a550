#include "platform/sqlite/SqliteDriver.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/StatementCore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

namespace zorva {
namespace {

using sqlite::NativeEntry;

FieldType TypeFromDecl(const char* decl)
{
    if (!decl) return FieldType::Unknown;
    const std::string d = UpperAscii(decl);
    auto has = [&](const char* s) { return d.find(s) != std::string::npos; };
    if (has("DATE") || has("TIME")) return FieldType::DateTime;
    if (has("INT")) return FieldType::Integer;
    if (has("CHAR") || has("TEXT") || has("CLOB")) return FieldType::String;
    if (has("BLOB") || has("RAW")) return FieldType::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC")) return FieldType::Float;
    return FieldType::Unknown;
}

std::shared_ptr<const NativeEntry::Info> Describe(sqlite3_stmt* stmt)
{
    auto info = std::make_shared<NativeEntry::Info>();
    const int params = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= params; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        // Anonymous "?" parameters are addressed by position, as "1", "2" ...
        std::string name = raw ? UpperAscii(raw + 1) : std::to_string(i);
        size_t k = 0;
        while (k < info->names.size() && info->names[k] != name)
            ++k;
        if (k == info->names.size()) {
            info->names.push_back(name);
            info->indexes.emplace_back();
        }
        info->indexes[k].push_back(i);
    }
    info->index = sqlite::ParamIndex(info->names);
    const int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        info->columns.push_back({name ? name : "", TypeFromDecl(sqlite3_column_decltype(stmt, i))});
    }
    return info;
}

// A statement of the plain driver: one SQLite statement, run as SQLite reads it.
class SqliteStatement final : public sqlite::CoreStatement {
public:
    SqliteStatement(std::shared_ptr<sqlite::SqliteHandle> handle, std::string key, NativeEntry entry)
        : CoreStatement(std::move(handle), sqlite::EmptyText::AsText), key_(std::move(key)),
          entry_(std::move(entry))
    {
        index_ = &entry_.info->index;
        columns_ = &entry_.info->columns;
    }

    ~SqliteStatement() override
    {
        if (!entry_.stmt) return;
        sqlite3_reset(entry_.stmt);
        handle_->idle.Give(key_, std::move(entry_));
    }

    const std::vector<std::string>& ParamNames() const override { return entry_.info->names; }

    void BindSlot(int slot, const Value& value, BindType type) override
    {
        CheckUsable();
        if (running_) Reset();
        for (int index : entry_.info->indexes.at(static_cast<size_t>(slot)))
            sqlite::BindValue(handle_->db, entry_.stmt, index, value, type, empty_);
    }

    void Execute() override
    {
        CheckUsable();
        sqlite3_reset(entry_.stmt);
        StartRun(entry_.stmt);
        rowsAffected_ = done_ && sqlite3_column_count(entry_.stmt) == 0 ? sqlite3_changes64(handle_->db) : 0;
    }

    void Reset() override
    {
        if (entry_.stmt) sqlite3_reset(entry_.stmt);
        EndRun();
    }

private:
    void FinalizeAll() override { entry_.FinalizeAll(); }

    [[noreturn]] void FailStep(sqlite3_stmt* st, int rc) override
    {
        // The handle's error is SQLite's own text for the failed step; reset keeps it.
        sqlite3_reset(st);
        ThrowSqliteError(handle_->db, rc);
    }

    std::string key_;
    NativeEntry entry_;
};

// The first column of the first row of a PRAGMA, as text ("" when it fails or gives none).
std::string PragmaText(sqlite3* db, const char* pragma)
{
    sqlite3_stmt* st = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (text) value = text;
    }
    sqlite3_finalize(st);
    return value;
}

// Write-ahead logging for a database file of this system that can be written: readers then do not
// block writers. Someone else's file (another application's database, an empty file) is never
// changed here; a failure (not a database, a read-only folder, another connection busy on it) keeps
// the journal the file has, and opening goes on.
void UseWriteAheadLog(sqlite3* db)
{
    if (sqlite3_db_readonly(db, "main") != 0) return;
    if (PragmaText(db, "PRAGMA application_id") != std::to_string(kSystemApplicationId)) return;
    if (SameText(PragmaText(db, "PRAGMA journal_mode"), "wal")) return;
    (void)PragmaText(db, "PRAGMA journal_mode = WAL");
}

} // namespace

FieldType FieldTypeFromDecl(const char* declaredType)
{
    return TypeFromDecl(declaredType);
}

[[noreturn]] void ThrowSqliteError(sqlite3* db, int code)
{
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw EDatabaseError(msg ? msg : "database error", code);
}

OpenMode OpenModeOf(const Strings& params)
{
    return SameText(params.Values("OPEN MODE"), "CREATE") ? OpenMode::Create : OpenMode::Existing;
}

SqliteConnection::SqliteConnection(const std::string& path, std::string userName, OpenMode mode)
    : state_(std::make_shared<sqlite::SqliteHandle>()), userName_(std::move(userName))
{
    if (path.empty()) throw EDatabaseError("No database file given");
    const bool plainFile = path != ":memory:" && path.rfind("file:", 0) != 0;
    struct stat info;
    if (mode == OpenMode::Existing && plainFile && ::stat(path.c_str(), &info) != 0 && errno == ENOENT)
        throw EDatabaseError("database file not found: " + path, SQLITE_CANTOPEN);
    // A connection serves one thread at a time, as the host's windows do: SQLite need not take its
    // lock around every call (a tenth of a report's data time).
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                      (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &state_->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = state_->db ? sqlite3_errmsg(state_->db) : sqlite3_errstr(rc);
        sqlite3_close_v2(state_->db);
        state_->db = nullptr;
        throw EDatabaseError("Cannot open database '" + path + "': " + msg, rc);
    }
    sqlite3_extended_result_codes(state_->db, 1);
    // Before the busy wait is set: a file another connection is using keeps its journal at once.
    if (plainFile) UseWriteAheadLog(state_->db);
    sqlite3_busy_timeout(state_->db, 5000);
}

SqliteConnection::~SqliteConnection()
{
    Close();
}

bool SqliteConnection::IsOpen() const
{
    return state_->db != nullptr;
}

void SqliteConnection::Close()
{
    state_->CloseAll();
}

void SqliteConnection::BeginSnapshot()
{
    state_->CheckOpen();
    if (state_->snapshotDepth++ > 0) return;
    if (!sqlite3_get_autocommit(state_->db)) return;
    try {
        ExecScript("BEGIN DEFERRED");
        state_->snapshotOwned = true;
        // A deferred transaction takes its view at its first read: made now, not at the report's.
        ExecScript("SELECT count(*) FROM sqlite_schema");
    } catch (...) {
        --state_->snapshotDepth;
        if (state_->snapshotOwned && !sqlite3_get_autocommit(state_->db))
            sqlite3_exec(state_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        state_->snapshotOwned = false;
        throw;
    }
}

void SqliteConnection::EndSnapshot()
{
    if (state_->snapshotDepth == 0 || --state_->snapshotDepth > 0) return;
    const bool owned = state_->snapshotOwned;
    state_->snapshotOwned = false;
    // A COMMIT or ROLLBACK of this connection's own may have ended the transaction already.
    if (!owned || !state_->db || sqlite3_get_autocommit(state_->db)) return;
    ExecScript("COMMIT");
}

sqlite3* SqliteConnection::Native() const
{
    return state_->db;
}

void SqliteConnection::ExecScript(const std::string& sql)
{
    state_->CheckOpen();
    char* err = nullptr;
    const int rc = sqlite3_exec(state_->db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw EDatabaseError(msg, rc);
    }
}

bool IsPureRead(sqlite3_stmt* stmt)
{
    return stmt && sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0;
}

std::unique_ptr<Statement> SqliteConnection::Prepare(const std::string& sql)
{
    return PrepareNative(sql, false);
}

std::unique_ptr<Statement> SqliteConnection::PrepareReadOnly(const std::string& sql)
{
    return PrepareNative(sql, true);
}

std::unique_ptr<Statement> SqliteConnection::PrepareNative(const std::string& sql)
{
    return PrepareNative(sql, false);
}

std::unique_ptr<Statement> SqliteConnection::PrepareNative(const std::string& sql, bool readOnly)
{
    state_->CheckOpen();
    NativeEntry e;
    if (auto idle = state_->idle.Take(sql)) {
        e = std::move(*idle);
    } else {
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(state_->db, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &e.stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(e.stmt);
            ThrowSqliteError(state_->db, rc);
        }
        if (!e.stmt) throw EDatabaseError("Empty SQL statement");
        for (; tail && *tail; ++tail) {
            if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') {
                sqlite3_finalize(e.stmt);
                throw EDatabaseError("Only one statement may be prepared at a time");
            }
        }
        e.info = Describe(e.stmt);
    }
    if (readOnly && !IsPureRead(e.stmt)) {
        // Refused before its first step: nothing of it has run. The statement stays ready for a
        // caller allowed to run it.
        state_->idle.Give(sql, std::move(e));
        throw EDatabaseError("attempt to write a readonly database", SQLITE_READONLY);
    }
    return std::make_unique<SqliteStatement>(state_, sql, std::move(e));
}

std::unique_ptr<Connection> SqliteDriver::Connect(const Strings& params)
{
    std::string path = params.Values("SERVER NAME");
    if (path.empty()) path = params.Values("DATABASE NAME");
    return std::make_unique<SqliteConnection>(path, params.Values("USER NAME"), OpenModeOf(params));
}

void RegisterSqliteDriver()
{
    RegisterDriver("SQLITE", [] { return std::make_unique<SqliteDriver>(); });
}

} // namespace zorva
