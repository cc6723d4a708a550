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

std::unique_ptr<Statement> SqliteConnection::Prepare(const std::string& sql)
{
    return PrepareNative(sql);
}

std::unique_ptr<Statement> SqliteConnection::PrepareNative(const std::string& sql)
{
    state_->CheckOpen();
    if (auto e = state_->idle.Take(sql)) return std::make_unique<SqliteStatement>(state_, sql, std::move(*e));
    NativeEntry e;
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
