#include "platform/sqlite/SqliteDriver.h"

#include "platform/core/Exceptions.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

#include <unordered_map>
#include <unordered_set>

namespace zorva {
namespace {

constexpr size_t kIdlePerText = 4;

struct PreparedInfo {
    std::vector<std::string> names;        // distinct parameter names, upper-cased
    std::vector<std::vector<int>> indexes; // SQLite indexes of each name
    std::vector<ColumnInfo> columns;
};

struct Entry {
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const PreparedInfo> info;
};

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

std::shared_ptr<const PreparedInfo> Describe(sqlite3_stmt* stmt)
{
    auto info = std::make_shared<PreparedInfo>();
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
    const int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        info->columns.push_back({name ? name : "", TypeFromDecl(sqlite3_column_decltype(stmt, i))});
    }
    return info;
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

class SqliteStatement;

struct SqliteConnection::State {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, std::vector<Entry>> idle;
    std::unordered_set<SqliteStatement*> live;

    ~State() { CloseAll(); }
    void CloseAll();
};

class SqliteStatement : public Statement {
public:
    SqliteStatement(std::shared_ptr<SqliteConnection::State> state, std::string key, Entry entry)
        : state_(std::move(state)), key_(std::move(key)), entry_(std::move(entry))
    {
        state_->live.insert(this);
    }

    ~SqliteStatement() override
    {
        state_->live.erase(this);
        if (!entry_.stmt) return;
        sqlite3_reset(entry_.stmt);
        auto& pool = state_->idle[key_];
        if (pool.size() < kIdlePerText)
            pool.push_back(std::move(entry_));
        else
            sqlite3_finalize(entry_.stmt);
    }

    // Called when the connection closes under a live statement.
    void Detach()
    {
        sqlite3_finalize(entry_.stmt);
        entry_.stmt = nullptr;
    }

    const std::vector<std::string>& ParamNames() const override { return entry_.info->names; }

    void Bind(std::string_view name, const Value& value, BindType type) override
    {
        sqlite3_stmt* stmt = Check();
        if (running_) Reset();
        const auto& names = entry_.info->names;
        for (size_t k = 0; k < names.size(); ++k) {
            if (!SameText(names[k], name)) continue;
            for (int index : entry_.info->indexes[k])
                BindOne(stmt, index, value, type);
            return;
        }
    }

    void Execute() override
    {
        sqlite3_stmt* stmt = Check();
        sqlite3_reset(stmt);
        running_ = true;
        hasRow_ = false;
        done_ = false;
        Step();
        rowsAffected_ = done_ && sqlite3_column_count(stmt) == 0 ? sqlite3_changes64(state_->db) : 0;
    }

    int ColumnCount() const override { return static_cast<int>(entry_.info->columns.size()); }
    const ColumnInfo& Column(int index) const override
    {
        return entry_.info->columns.at(static_cast<size_t>(index));
    }

    bool Fetch(std::vector<Value>& row) override
    {
        sqlite3_stmt* stmt = Check();
        if (!running_) return false;
        if (!hasRow_ && !done_) Step();
        if (!hasRow_) return false;
        const int n = ColumnCount();
        row.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = Read(stmt, i);
        hasRow_ = false;
        return true;
    }

    std::int64_t RowsAffected() const override { return rowsAffected_; }

    void Reset() override
    {
        if (entry_.stmt) sqlite3_reset(entry_.stmt);
        running_ = hasRow_ = false;
        done_ = true;
    }

private:
    sqlite3_stmt* Check() const
    {
        if (!entry_.stmt) throw EDatabaseError("Database connection is closed");
        return entry_.stmt;
    }

    void Step()
    {
        const int rc = sqlite3_step(entry_.stmt);
        if (rc == SQLITE_ROW) {
            hasRow_ = true;
        } else if (rc == SQLITE_DONE) {
            done_ = true;
        } else {
            running_ = false;
            sqlite3_reset(entry_.stmt);
            ThrowSqliteError(state_->db, rc);
        }
    }

    void BindOne(sqlite3_stmt* stmt, int index, const Value& value, BindType type)
    {
        int rc = SQLITE_OK;
        switch (value.Kind()) {
        case ValueKind::Null:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case ValueKind::Integer:
            rc = sqlite3_bind_int64(stmt, index, value.AsInteger());
            break;
        case ValueKind::Float:
            rc = sqlite3_bind_double(stmt, index, value.AsFloat());
            break;
        case ValueKind::DateTime: {
            const DateTime dt = type == BindType::Date ? value.AsDateTime().DatePart() : value.AsDateTime();
            const std::string text = dt.ToIso();
            rc =
                sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueKind::Text: {
            const std::string text = value.AsString();
            rc =
                sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case ValueKind::Blob: {
            const Bytes bytes = value.AsBytes();
            rc = sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) ThrowSqliteError(state_->db, rc);
    }

    Value Read(sqlite3_stmt* stmt, int i) const
    {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            std::string_view s(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
            if (entry_.info->columns[static_cast<size_t>(i)].Type == FieldType::DateTime)
                if (auto dt = DateTime::ParseIso(s)) return Value(*dt);
            return Value(s);
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
            return Value::FromBytes(Bytes(p, p + sqlite3_column_bytes(stmt, i)));
        }
        default:
            return Value();
        }
    }

    std::shared_ptr<SqliteConnection::State> state_;
    std::string key_;
    Entry entry_;
    bool running_ = false;
    bool hasRow_ = false;
    bool done_ = true;
    std::int64_t rowsAffected_ = 0;
};

void SqliteConnection::State::CloseAll()
{
    for (SqliteStatement* s : live)
        s->Detach();
    for (auto& [text, pool] : idle)
        for (auto& e : pool)
            sqlite3_finalize(e.stmt);
    idle.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
}

OpenMode OpenModeOf(const Strings& params)
{
    return SameText(params.Values("OPEN MODE"), "CREATE") ? OpenMode::Create : OpenMode::Existing;
}

SqliteConnection::SqliteConnection(const std::string& path, std::string userName, OpenMode mode)
    : state_(std::make_shared<State>()), userName_(std::move(userName))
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
    if (!state_->db) throw EDatabaseError("Database connection is closed");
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
    if (!state_->db) throw EDatabaseError("Database connection is closed");
    auto it = state_->idle.find(sql);
    if (it != state_->idle.end() && !it->second.empty()) {
        Entry e = std::move(it->second.back());
        it->second.pop_back();
        return std::make_unique<SqliteStatement>(state_, sql, std::move(e));
    }
    Entry e;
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
