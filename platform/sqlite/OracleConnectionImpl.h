// Private to the "ORACLE" driver: the connection's state (translations, idle programs, catalog,
// stored routines, clock, role) shared by OracleConnection.cpp and OracleStatement.cpp, and the
// prepared form of a translated text.
#pragma once

#include "platform/sqlite/OracleEngine.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleErrors.h"
#include "platform/sqlite/OracleTranslator.h"
#include "platform/sqlite/StatementCore.h"

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorva {
namespace oracle {

// A value SQLite hands to a function, as a Value (a text of length zero is NULL).
Value FromSqlite(sqlite3_value* v);
// A Value as the result of a SQL function.
void ToSqliteResult(sqlite3_context* ctx, const Value& v);

// A translated text, with what its statements need at run time.
struct Compiled {
    oracle::Program program;
    // For each Oracle parameter: the (step, SQLite index) pairs it binds.
    std::vector<std::vector<std::pair<int, int>>> positions;
    // For each step: its hidden parameters (SQLite index, kind).
    std::vector<std::vector<std::pair<int, oracle::HiddenParam>>> hidden;
    // The Oracle parameter names → their slots.
    sqlite::ParamIndex index;
};

struct Prepared {
    std::shared_ptr<oracle::Compiled> compiled;
    std::vector<sqlite3_stmt*> stmts; // per step; null until first needed
    // A single statement's variants by key (VariantKey); a null statement: that variant failed to
    // prepare, the text as written runs instead.
    std::vector<std::pair<std::uint64_t, sqlite3_stmt*>> variants;

    void FinalizeAll()
    {
        for (sqlite3_stmt*& st : stmts) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        for (auto& v : variants)
            sqlite3_finalize(v.second);
        variants.clear();
    }
};

} // namespace oracle

struct OracleConnection::Impl : oracle::Catalog {
    // Texts composed at run time (a lookup's search with the typed word in it) are all distinct: past
    // this many the cache starts again rather than grow without end.
    static constexpr size_t kMaxCachedTexts = 512;

    OracleConnection* owner = nullptr;
    std::shared_ptr<sqlite::SqliteHandle> handle; // the connection's one handle (SqliteConnection's)
    std::unordered_map<std::string, std::shared_ptr<oracle::Compiled>> programs;
    sqlite::IdlePool<oracle::Prepared> idle;
    std::set<std::string> registeredRoutines;
    std::exception_ptr pending; // what a stored routine threw inside SQLite
    SysdateClock clock;
    std::string user;
    std::string activeRole;

    // Catalog cache, valid for one schema version.
    int schemaVersion = -1;
    std::unordered_map<std::string, std::string> tables; // upper-case name → physical name
    std::unordered_map<std::string, std::vector<std::string>> columns;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> columnTypes;

    ~Impl() override { CloseAll(); }
    void CloseAll();

    // ---- Catalog ----
    void Refresh()
    {
        sqlite3_stmt* st = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(handle->db, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (version == schemaVersion) return;
        schemaVersion = version;
        tables.clear();
        columns.clear();
        columnTypes.clear();
        const char* sql = "SELECT name FROM sqlite_schema WHERE type IN ('table','view') "
                          "UNION ALL SELECT name FROM sqlite_temp_schema WHERE type IN ('table','view')";
        if (sqlite3_prepare_v2(handle->db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                if (name) tables.emplace(UpperAscii(name), name);
            }
        }
        sqlite3_finalize(st);
    }

    std::optional<std::string> ResolveTable(const std::string& name) override
    {
        Refresh();
        const std::string upper = UpperAscii(name);
        if (auto it = tables.find(upper); it != tables.end()) return it->second;
        const std::string own = UpperAscii(user) + "." + upper;
        if (auto it = tables.find(own); it != tables.end()) return it->second;
        std::optional<std::string> found;
        const std::string suffix = "." + upper;
        for (const auto& [key, physical] : tables) {
            if (key.size() > suffix.size() &&
                key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                key.find('.') == key.size() - suffix.size()) {
                if (found) return std::nullopt; // in several schemas: no public synonym
                found = physical;
            }
        }
        return found;
    }

    std::vector<std::string> Columns(const std::string& physical) override
    {
        Refresh();
        auto it = columns.find(physical);
        if (it != columns.end()) return it->second;
        std::vector<std::string> names;
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT name FROM pragma_table_info(" + std::string("'") + [&] {
            std::string s;
            for (char c : physical)
                s += c == '\'' ? std::string("''") : std::string(1, c);
            return s;
        }() + "')";
        if (sqlite3_prepare_v2(handle->db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                if (n) names.emplace_back(n);
            }
        }
        sqlite3_finalize(st);
        columns.emplace(physical, names);
        return names;
    }

    std::string ColumnType(const std::string& physical, const std::string& column) override
    {
        Refresh();
        auto it = columnTypes.find(physical);
        if (it == columnTypes.end()) {
            std::unordered_map<std::string, std::string> types;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(handle->db, "SELECT name, type FROM pragma_table_info(?1)", -1, &st,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, physical.data(), static_cast<int>(physical.size()),
                                  SQLITE_TRANSIENT);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    if (n) types.emplace(n, t ? t : "");
                }
            }
            sqlite3_finalize(st);
            it = columnTypes.emplace(physical, std::move(types)).first;
        }
        const auto found = it->second.find(column);
        return found == it->second.end() ? std::string() : found->second;
    }

    std::optional<oracle::RoutineInfo> FindRoutine(const std::string& dottedName) override
    {
        const StoredRoutine* r = GlobalRoutines().Find(dottedName);
        if (!r) return std::nullopt;
        return oracle::RoutineInfo{UpperAscii(r->Name), r->MinArgs, r->MaxArgs, r->IsFunction};
    }

    std::string CurrentSchema() override { return UpperAscii(user); }

    // ---- stored routines as SQL functions ----
    struct RoutineBinding {
        Impl* impl;
        std::string name;
    };

    static void CallRoutine(sqlite3_context* ctx, int argc, sqlite3_value** argv)
    {
        auto* b = static_cast<RoutineBinding*>(sqlite3_user_data(ctx));
        try {
            const StoredRoutine* r = GlobalRoutines().Find(b->name);
            if (!r || !r->Body)
                throw EDatabaseError("ORA-06508: PL/SQL: could not find program unit being called", 6508);
            std::vector<Value> args;
            args.reserve(static_cast<size_t>(argc));
            for (int i = 0; i < argc; ++i)
                args.push_back(oracle::FromSqlite(argv[i]));
            RoutineContext rc{*b->impl->owner, b->impl->owner->session_};
            oracle::ToSqliteResult(ctx, r->Body(rc, args));
        } catch (const std::exception& e) {
            b->impl->pending = std::current_exception();
            sqlite3_result_error(ctx, e.what(), -1);
        } catch (...) {
            b->impl->pending = std::current_exception();
            sqlite3_result_error(ctx, "ORA-06510: PL/SQL: unhandled user-defined exception", -1);
        }
    }

    // Every routine of the registry becomes a SQL function of its full dotted name (views may call
    // them too); new registrations are picked up at the next translation.
    void RegisterRoutines()
    {
        for (const std::string& name : GlobalRoutines().Names()) {
            if (registeredRoutines.count(name)) continue;
            auto* binding = new RoutineBinding{this, name};
            const int rc = sqlite3_create_function_v2(
                handle->db, name.c_str(), -1, SQLITE_UTF8, binding, CallRoutine, nullptr, nullptr,
                [](void* p) { delete static_cast<RoutineBinding*>(p); });
            if (rc != SQLITE_OK) ThrowSqliteError(handle->db, rc);
            registeredRoutines.insert(name);
        }
    }

    DateTime Now() const
    {
        if (clock) return clock();
        if (const SysdateClock& global = OracleClock()) return global();
        const DateTime now = DateTime::Now();
        // Oracle's DATE keeps whole seconds.
        const DateParts p = now.Decode();
        return DateTime::Encode(p.year, p.month, p.day, p.hour, p.minute, p.second);
    }

    std::string UserValue() const { return UpperAscii(user); }

    // ---- running SQL ----
    void CheckOpen() const { handle->CheckOpen(); }

    sqlite3_stmt* PrepareSql(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v3(handle->db, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            const std::string msg = sqlite3_errmsg(handle->db);
            sqlite3_finalize(st);
            oracle::FailFromSqlite(rc, msg);
        }
        if (!st) oracle::FailInvalidStatement();
        return st;
    }

    // Raises the error of a failed step: a routine's own exception as it was thrown, else SQLite's
    // text in Oracle's words.
    [[noreturn]] void ThrowStepError(sqlite3_stmt* st)
    {
        const int code = sqlite3_extended_errcode(handle->db);
        std::string msg = sqlite3_errmsg(handle->db);
        sqlite3_reset(st);
        if (pending) {
            std::exception_ptr e = pending;
            pending = nullptr;
            oracle::RethrowRoutineError(e);
        }
        oracle::FailFromSqlite(code, msg);
    }

    void Exec(const char* sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(handle->db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            oracle::FailFromSqlite(rc, msg);
        }
    }

    // After DDL of this connection: translations may name tables differently now (an unqualified
    // name that has become ambiguous, a view replaced), so every text is translated again.
    void SchemaChanged()
    {
        DropCache();
        schemaVersion = -1;
    }

    // Forgets every translation and idle statement (statements in use keep theirs).
    void DropCache()
    {
        programs.clear();
        idle.Clear();
    }

    std::shared_ptr<oracle::Compiled> Compile(const std::string& sql)
    {
        if (auto it = programs.find(sql); it != programs.end()) return it->second;
        RegisterRoutines();
        auto c = std::make_shared<oracle::Compiled>();
        c->program = oracle::Translate(sql, *this);
        const auto& prog = c->program;
        c->positions.resize(prog.params.size());
        c->hidden.resize(prog.steps.size());
        for (size_t s = 0; s < prog.steps.size(); ++s) {
            const auto& slots = prog.steps[s].text.slots;
            for (size_t k = 0; k < slots.size(); ++k) {
                const int slot = slots[k];
                const int index = static_cast<int>(k) + 1;
                if (slot >= 0)
                    c->positions[static_cast<size_t>(slot)].emplace_back(static_cast<int>(s), index);
                else
                    c->hidden[s].emplace_back(index, static_cast<oracle::HiddenParam>(slot));
            }
        }
        c->index = sqlite::ParamIndex(prog.params);
        if (prog.cacheable) {
            if (programs.size() >= kMaxCachedTexts) DropCache();
            programs.emplace(sql, c);
        }
        return c;
    }
};

// A statement of `impl`'s connection for the text `key`, over `prepared` (from the idle pool, or
// with only its translation).
std::unique_ptr<Statement> MakeOracleStatement(std::shared_ptr<OracleConnection::Impl> impl, std::string key,
                                               oracle::Prepared prepared);

} // namespace zorva
