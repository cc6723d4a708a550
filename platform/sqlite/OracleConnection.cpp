// The "ORACLE" driver's connection and statements: translation cache, preparation, hidden binds
// (SYSDATE and USER), execution of single statements and of PL/SQL blocks in a savepoint, roles,
// stored routines as SQL functions, and Oracle's error texts. Handle, pool, binding, row reading
// and closing are the statement core's (StatementCore.h), shared with the "SQLITE" driver.
#include "platform/sqlite/OracleEngine.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/sqlite/OracleErrors.h"
#include "platform/sqlite/OracleFunctions.h"
#include "platform/sqlite/OracleRoles.h"
#include "platform/sqlite/OracleTranslator.h"
#include "platform/sqlite/StatementCore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <set>
#include <unordered_map>

namespace zorva {
namespace {

// Texts composed at run time (a lookup's search with the typed word in it) are all distinct: past
// this many the cache starts again rather than grow without end.
constexpr size_t kMaxCachedTexts = 512;

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string QuoteParts(const std::string& dotted)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t dot = dotted.find('.', start);
        out += "\"" +
               UpperAscii(dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start)) +
               "\"";
        if (dot == std::string::npos) break;
        out += ".";
        start = dot + 1;
    }
    return out;
}

// What follows "...: " in SQLite's text (the constraint's column or name).
std::string Detail(const std::string& msg)
{
    const size_t colon = msg.find(':');
    if (colon == std::string::npos) return "";
    size_t from = colon + 1;
    while (from < msg.size() && msg[from] == ' ')
        ++from;
    return msg.substr(from);
}

// SQLite's error in Oracle's words. The kind comes from SQLite's extended result code (`code`);
// SQLite reports every failure to prepare (a missing table, a syntax error ...) as the one generic
// SQLITE_ERROR, and only those are told apart by the start of its text. The engine's own functions
// report Oracle's text as it stands ("ORA-01722: invalid number"), which SQLite hands back as the
// error text of the statement.
[[noreturn]] void ThrowMapped(int code, const std::string& msg)
{
    using oracle::Fail;
    if (StartsWith(msg, "ORA-")) {
        int ora = std::atoi(msg.c_str() + 4);
        throw EDatabaseError(msg, ora);
    }
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        Fail(1, "unique constraint (" + Detail(msg) + ") violated");
    case SQLITE_CONSTRAINT_NOTNULL:
        Fail(1400, "cannot insert NULL into (" + QuoteParts(Detail(msg)) + ")");
    case SQLITE_CONSTRAINT_CHECK: {
        // The CHECK of a DATE column (named ORA_DATE_...) holds the canonical date form.
        const std::string name = Detail(msg);
        if (StartsWith(name, "ORA_DATE_")) Fail(1861, "literal does not match format string");
        Fail(2290, "check constraint (" + name + ") violated");
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        Fail(2291, "integrity constraint violated - parent key not found");
    case SQLITE_MISMATCH:
        Fail(932, "inconsistent datatypes");
    default:
        break;
    }
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        Fail(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    if (StartsWith(msg, "no such table") || StartsWith(msg, "no such view")) oracle::FailNoTable();
    if (StartsWith(msg, "no such column: ")) oracle::FailInvalidIdentifier(QuoteParts(msg.substr(16)));
    if (StartsWith(msg, "no such function: ")) oracle::FailInvalidIdentifier(QuoteParts(msg.substr(18)));
    if (StartsWith(msg, "ambiguous column name")) Fail(918, "column ambiguously defined");
    if (msg.find("already exists") != std::string::npos)
        Fail(955, "name is already used by an existing object");
    if (msg.find("syntax error") != std::string::npos || StartsWith(msg, "incomplete input"))
        oracle::FailNotEnded();
    if (StartsWith(msg, "misuse of aggregate")) Fail(934, "group function is not allowed here");
    if (msg.find("ORDER BY term") != std::string::npos)
        Fail(1785, "ORDER BY item must be the number of a SELECT-list expression");
    if (StartsWith(msg, "wrong number of arguments")) Fail(909, "invalid number of arguments");
    if (msg.find("columns - expected") != std::string::npos) Fail(913, "too many values");
    if (msg.find("do not have the same number of result columns") != std::string::npos)
        Fail(1789, "query block has incorrect number of result columns");
    if (msg.find("GROUP BY clause is required") != std::string::npos) Fail(979, "not a GROUP BY expression");
    if (msg.find("values were supplied") != std::string::npos || msg.find("values for") != std::string::npos)
        Fail(947, "not enough values");
    if (StartsWith(msg, "integer overflow")) Fail(1426, "numeric overflow");
    // SQLite's limits on a statement's shape (the translator keeps ordinary texts well within them).
    if (StartsWith(msg, "Expression tree is too large") || StartsWith(msg, "parser stack overflow"))
        Fail(1436, "statement nested too deeply");
    Fail(600, "internal error code, arguments: [sqlite], [" + msg + "]");
}

// What a stored routine raised, as the caller sees it: database errors and the silent abort as
// they are, anything else as PL/SQL's value error carrying its text.
[[noreturn]] void RethrowRoutineError(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& x) {
        throw EDatabaseError(std::string("ORA-06502: PL/SQL: numeric or value error: ") + x.what(), 6502);
    } catch (...) {
        throw EDatabaseError("ORA-06510: PL/SQL: unhandled user-defined exception", 6510);
    }
}

Value FromSqlite(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        if (!p || n == 0) return Value();
        return Value(std::string_view(p, static_cast<size_t>(n)));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        return Value::FromBytes(Bytes(p, p + n));
    }
    default:
        return Value();
    }
}

void ToSqliteResult(sqlite3_context* ctx, const Value& v)
{
    switch (v.Kind()) {
    case ValueKind::Null:
        sqlite3_result_null(ctx);
        break;
    case ValueKind::Integer:
        sqlite3_result_int64(ctx, v.AsInteger());
        break;
    case ValueKind::Float:
        sqlite3_result_double(ctx, v.AsFloat());
        break;
    case ValueKind::DateTime: {
        const std::string s = v.AsDateTime().ToIso();
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueKind::Text: {
        const std::string s = v.AsString();
        if (s.empty())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueKind::Blob: {
        const Bytes b = v.AsBytes();
        sqlite3_result_blob64(ctx, b.data(), b.size(), SQLITE_TRANSIENT);
        break;
    }
    }
}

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

// A statement's other texts, for the values of its "0 means all" binds (ZeroMeansAll in
// OracleTranslator.h): at most this many per prepared text; past them the text as written runs.
constexpr size_t kMaxVariants = 8;

struct Prepared {
    std::shared_ptr<Compiled> compiled;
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

// Which form a "0 means all" condition takes for X's value: 0 as written (a text, a date: what
// Oracle makes of it is for the condition as written to say), 1 every row (a number equal to 0),
// 2 the rows equal to X (any other number, or NULL).
int ZeroMeansAllForm(const Value& x)
{
    switch (x.Kind()) {
    case ValueKind::Null:
        return 2;
    case ValueKind::Integer:
        return x.AsInteger() == 0 ? 1 : 2;
    case ValueKind::Float:
        return x.AsFloat() == 0.0 ? 1 : 2;
    case ValueKind::Text:
        // A text of length zero binds as NULL.
        return x.AsString().empty() ? 2 : 0;
    default:
        return 0;
    }
}

// The text of one step with each "0 means all" condition in the form `key` gives it.
std::string VariantSql(const oracle::SqlText& text, const std::vector<int>& forms)
{
    std::string out;
    size_t from = 0;
    for (size_t i = 0; i < text.zeroMeansAll.size(); ++i) {
        const auto& z = text.zeroMeansAll[i];
        out.append(text.sql, from, z.at - from);
        if (forms[i] == 1)
            out += z.every;
        else if (forms[i] == 2)
            out += z.one;
        else
            out.append(text.sql, z.at, z.length);
        from = z.at + z.length;
    }
    out.append(text.sql, from, std::string::npos);
    return out;
}

} // namespace

class OracleStatement;

struct OracleConnection::Impl : oracle::Catalog {
    OracleConnection* owner = nullptr;
    std::shared_ptr<sqlite::SqliteHandle> handle; // the connection's one handle (SqliteConnection's)
    std::unordered_map<std::string, std::shared_ptr<Compiled>> programs;
    sqlite::IdlePool<Prepared> idle;
    std::set<std::string> registeredRoutines;
    std::exception_ptr pending; // what a stored routine threw inside SQLite
    SysdateClock clock;
    std::string user;
    std::string activeRole;

    // Catalog cache, valid for one schema version.
    int schemaVersion = -1;
    std::unordered_map<std::string, std::string> tables; // upper-case name → physical name
    std::unordered_map<std::string, std::vector<std::string>> columns;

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
                args.push_back(FromSqlite(argv[i]));
            RoutineContext rc{*b->impl->owner, b->impl->owner->session_};
            ToSqliteResult(ctx, r->Body(rc, args));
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
            ThrowMapped(rc, msg);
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
            RethrowRoutineError(e);
        }
        ThrowMapped(code, msg);
    }

    void Exec(const char* sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(handle->db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            ThrowMapped(rc, msg);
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

    std::shared_ptr<Compiled> Compile(const std::string& sql)
    {
        if (auto it = programs.find(sql); it != programs.end()) return it->second;
        RegisterRoutines();
        auto c = std::make_shared<Compiled>();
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

// A statement of the "ORACLE" driver: a translated program of one or more steps over the core.
class OracleStatement final : public sqlite::CoreStatement {
public:
    OracleStatement(std::shared_ptr<OracleConnection::Impl> impl, std::string key, Prepared prepared)
        : CoreStatement(impl->handle, sqlite::EmptyText::AsNull), impl_(std::move(impl)),
          key_(std::move(key)), p_(std::move(prepared))
    {
        index_ = &p_.compiled->index;
        columns_ = &described_;
        const auto& prog = p_.compiled->program;
        if (p_.stmts.empty()) p_.stmts.assign(prog.steps.size(), nullptr);
        values_.resize(prog.params.size());
        types_.resize(prog.params.size(), BindType::Auto);
        bound_.assign(prog.params.size(), false);
        // A single statement is prepared at once, so that its errors and columns are known before
        // it runs; the steps of a block are prepared when they first run (a step may create what
        // the next one names).
        if (prog.steps.size() == 1 && prog.steps[0].kind == oracle::Step::Sql) {
            Stmt(0);
            Describe();
            single_ = true;
            // 3^40 keys fit in 64 bits.
            variable_ = !prog.block && !prog.steps[0].text.zeroMeansAll.empty() &&
                        prog.steps[0].text.zeroMeansAll.size() <= 40;
        }
    }

    ~OracleStatement() override
    {
        if (detached_ || !handle_->db) return;
        for (sqlite3_stmt* st : p_.stmts)
            if (st) sqlite3_reset(st);
        for (auto& v : p_.variants)
            if (v.second) sqlite3_reset(v.second);
        if (!p_.compiled->program.cacheable) {
            p_.FinalizeAll();
            return;
        }
        for (sqlite3_stmt* st : p_.stmts)
            if (st) sqlite3_clear_bindings(st);
        for (auto& v : p_.variants)
            if (v.second) sqlite3_clear_bindings(v.second);
        impl_->idle.Give(key_, std::move(p_));
    }

    const std::vector<std::string>& ParamNames() const override { return p_.compiled->program.params; }

    void BindSlot(int slot, const Value& value, BindType type) override
    {
        CheckUsable();
        if (running_) Reset();
        const auto k = static_cast<size_t>(slot);
        bound_.at(k) = true;
        // A statement prepared whole binds at once; the steps of a block may be prepared later
        // and take the value then.
        if (!single_ || variable_) {
            values_[k] = value;
            types_[k] = type;
        }
        for (const auto& [step, index] : p_.compiled->positions[k])
            if (p_.stmts[static_cast<size_t>(step)])
                sqlite::BindValue(handle_->db, p_.stmts[static_cast<size_t>(step)], index, value, type,
                                  empty_);
    }

    void Execute() override
    {
        CheckUsable();
        const auto& prog = p_.compiled->program;
        for (size_t k = 0; k < bound_.size(); ++k)
            if (!bound_[k]) oracle::Fail(1008, "not all variables bound");
        EndRun();
        active_ = nullptr;
        rowsAffected_ = 0;
        impl_->pending = nullptr;
        if (prog.steps.size() == 1 && prog.steps[0].kind == oracle::Step::Sql && !prog.block) {
            sqlite3_stmt* st = Stmt(0);
            sqlite3_reset(st);
            // A variant left mid-way by the last execution would keep its read open.
            for (auto& v : p_.variants)
                if (v.second) sqlite3_reset(v.second);
            if (variable_) st = Variant(st);
            BindHidden(0, st);
            StartRun(st);
            if (sqlite3_column_count(st) != static_cast<int>(described_.size())) Describe();
            if (done_ && sqlite3_column_count(st) == 0) rowsAffected_ = sqlite3_changes64(handle_->db);
            if (prog.ddl) impl_->SchemaChanged();
            return;
        }
        if (!prog.block) {
            for (size_t s = 0; s < prog.steps.size(); ++s)
                RunStep(s);
            if (prog.ddl) impl_->SchemaChanged();
            return;
        }
        impl_->Exec("SAVEPOINT ORA_BLOCK");
        try {
            for (size_t s = 0; s < prog.steps.size(); ++s)
                RunStep(s);
        } catch (...) {
            try {
                impl_->Exec("ROLLBACK TO ORA_BLOCK");
                impl_->Exec("RELEASE ORA_BLOCK");
            } catch (...) {
            }
            throw;
        }
        impl_->Exec("RELEASE ORA_BLOCK");
        if (prog.ddl) impl_->SchemaChanged();
    }

    void Reset() override
    {
        for (sqlite3_stmt* st : p_.stmts)
            if (st) sqlite3_reset(st);
        for (auto& v : p_.variants)
            if (v.second) sqlite3_reset(v.second);
        EndRun();
    }

private:
    void FinalizeAll() override { p_.FinalizeAll(); }

    [[noreturn]] void FailStep(sqlite3_stmt* st, int) override { impl_->ThrowStepError(st); }

    sqlite3_stmt* Stmt(size_t step)
    {
        sqlite3_stmt*& st = p_.stmts[step];
        if (!st) {
            st = impl_->PrepareSql(p_.compiled->program.steps[step].text.sql);
            // Values bound before this step was prepared.
            for (size_t k = 0; k < bound_.size(); ++k) {
                if (!bound_[k]) continue;
                for (const auto& [s, index] : p_.compiled->positions[k])
                    if (static_cast<size_t>(s) == step)
                        sqlite::BindValue(handle_->db, st, index, values_[k], types_[k], empty_);
            }
        }
        return st;
    }

    // The statement to run for the values bound now: the text as written (`asWritten`), or the
    // variant whose "0 means all" conditions take the forms these values call for, prepared the
    // first time it is needed and bound with every value.
    sqlite3_stmt* Variant(sqlite3_stmt* asWritten)
    {
        const oracle::SqlText& text = p_.compiled->program.steps[0].text;
        std::vector<int> forms;
        forms.reserve(text.zeroMeansAll.size());
        std::uint64_t key = 0;
        for (const auto& z : text.zeroMeansAll) {
            forms.push_back(ZeroMeansAllForm(values_[static_cast<size_t>(z.param)]));
            key = key * 3 + static_cast<std::uint64_t>(forms.back());
        }
        if (key == 0) return asWritten;
        sqlite3_stmt* st = nullptr;
        auto it =
            std::find_if(p_.variants.begin(), p_.variants.end(), [&](auto& v) { return v.first == key; });
        if (it != p_.variants.end()) {
            st = it->second;
            if (!st) return asWritten;
            sqlite3_reset(st);
        } else {
            if (p_.variants.size() >= kMaxVariants) return asWritten;
            try {
                st = impl_->PrepareSql(VariantSql(text, forms));
            } catch (const EDatabaseError&) {
                // The text as written gives the same rows; never fail over a faster form.
                p_.variants.emplace_back(key, nullptr);
                return asWritten;
            }
            p_.variants.emplace_back(key, st);
        }
        for (size_t k = 0; k < values_.size(); ++k)
            for (const auto& [step, index] : p_.compiled->positions[k])
                if (step == 0) sqlite::BindValue(handle_->db, st, index, values_[k], types_[k], empty_);
        return st;
    }

    // The columns as SQLite describes them now (a change of schema re-prepares the statement),
    // typed by the declared types and the translator's hints.
    void Describe()
    {
        const Compiled& c = *p_.compiled;
        sqlite3_stmt* st = p_.stmts[0];
        const int n = sqlite3_column_count(st);
        described_.clear();
        for (int i = 0; i < n; ++i) {
            ColumnInfo info;
            const char* name = sqlite3_column_name(st, i);
            info.Name = name ? name : "";
            info.Type = FieldTypeFromDecl(sqlite3_column_decltype(st, i));
            if (static_cast<size_t>(i) < c.program.columnHints.size() &&
                c.program.columnHints[static_cast<size_t>(i)] == oracle::ColumnHint::DateTime)
                info.Type = FieldType::DateTime;
            described_.push_back(std::move(info));
        }
    }

    void BindHidden(size_t step, sqlite3_stmt* st)
    {
        for (const auto& [index, kind] : p_.compiled->hidden[step]) {
            const std::string v =
                kind == oracle::HiddenParam::Sysdate ? impl_->Now().ToIso() : impl_->UserValue();
            sqlite3_bind_text(st, index, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
    }

    void RunStep(size_t s)
    {
        const oracle::Step& step = p_.compiled->program.steps[s];
        switch (step.kind) {
        case oracle::Step::Sql: {
            sqlite3_stmt* st = Stmt(s);
            sqlite3_reset(st);
            BindHidden(s, st);
            for (;;) {
                const int rc = sqlite3_step(st);
                if (rc == SQLITE_ROW) continue;
                if (rc == SQLITE_DONE) break;
                impl_->ThrowStepError(st);
            }
            if (sqlite3_column_count(st) == 0) rowsAffected_ += sqlite3_changes64(impl_->handle->db);
            sqlite3_reset(st);
            break;
        }
        case oracle::Step::Call: {
            std::vector<Value> args;
            if (!step.text.sql.empty()) {
                sqlite3_stmt* st = Stmt(s);
                sqlite3_reset(st);
                BindHidden(s, st);
                const int rc = sqlite3_step(st);
                if (rc != SQLITE_ROW) impl_->ThrowStepError(st);
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    args.push_back(FromSqlite(sqlite3_column_value(st, i)));
                sqlite3_reset(st);
            }
            const StoredRoutine* r = GlobalRoutines().Find(step.routine.name);
            if (!r || !r->Body) oracle::Fail(6508, "PL/SQL: could not find program unit being called");
            RoutineContext rc{*impl_->owner, impl_->owner->SessionValues()};
            try {
                r->Body(rc, args);
            } catch (...) {
                RethrowRoutineError(std::current_exception());
            }
            break;
        }
        case oracle::Step::SetRole:
            oracle::CheckRole(impl_->handle->db, step.role, step.password);
            impl_->activeRole = step.role;
            break;
        case oracle::Step::CreateRole:
            oracle::StoreRole(impl_->handle->db, step.role, step.password);
            break;
        case oracle::Step::Commit:
            if (!sqlite3_get_autocommit(impl_->handle->db)) impl_->Exec("COMMIT");
            break;
        case oracle::Step::Rollback:
            if (!sqlite3_get_autocommit(impl_->handle->db)) impl_->Exec("ROLLBACK");
            break;
        case oracle::Step::Nothing:
            break;
        }
    }

    std::shared_ptr<OracleConnection::Impl> impl_;
    std::string key_;
    Prepared p_;
    std::vector<ColumnInfo> described_; // the columns as last described
    std::vector<Value> values_;         // per parameter: its value, for steps prepared later
    std::vector<BindType> types_;       // per parameter: how it was bound
    std::vector<bool> bound_;           // per parameter: bound since preparation
    bool single_ = false;               // one SQL statement, prepared whole
    bool variable_ = false;             // a single statement with "0 means all" conditions
};

void OracleConnection::Impl::CloseAll()
{
    idle.Clear();
    programs.clear();
}

// ---- OracleConnection ----

OracleConnection::OracleConnection(const std::string& path, std::string userName, OpenMode mode)
    : SqliteConnection(path, userName, mode), impl_(std::make_shared<Impl>())
{
    impl_->owner = this;
    impl_->handle = state_;
    impl_->user = std::move(userName);
    sqlite3* db = Native();
    // Double quotes name things; never let an unknown quoted name pass as a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    oracle::RegisterOracleFunctions(db);
    Impl* impl = impl_.get();
    auto sysdate = [](sqlite3_context* ctx, int, sqlite3_value**) {
        auto* i = static_cast<Impl*>(sqlite3_user_data(ctx));
        const std::string s = i->Now().ToIso();
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    };
    auto user = [](sqlite3_context* ctx, int, sqlite3_value**) {
        auto* i = static_cast<Impl*>(sqlite3_user_data(ctx));
        const std::string s = i->UserValue();
        if (s.empty())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    };
    sqlite3_create_function_v2(db, "ORA_SYSDATE", 0, SQLITE_UTF8, impl, sysdate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ORA_USER", 0, SQLITE_UTF8, impl, user, nullptr, nullptr, nullptr);
    impl_->Exec("CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY");
    impl_->RegisterRoutines();
}

OracleConnection::~OracleConnection()
{
    OracleConnection::Close();
}

void OracleConnection::Close()
{
    if (impl_) impl_->CloseAll();
    SqliteConnection::Close();
}

std::unique_ptr<Statement> OracleConnection::Prepare(const std::string& sql)
{
    impl_->CheckOpen();
    if (auto p = impl_->idle.Take(sql)) return std::make_unique<OracleStatement>(impl_, sql, std::move(*p));
    Prepared p;
    p.compiled = impl_->Compile(sql);
    return std::make_unique<OracleStatement>(impl_, sql, std::move(p));
}

void OracleConnection::SetClock(SysdateClock clock)
{
    impl_->clock = std::move(clock);
}

DateTime OracleConnection::Sysdate() const
{
    return impl_->Now();
}

std::string OracleConnection::OracleUser() const
{
    return impl_->UserValue();
}

std::string OracleConnection::ActiveRole() const
{
    return impl_->activeRole;
}

void OracleConnection::StartTransaction()
{
    impl_->CheckOpen();
    impl_->Exec("BEGIN");
}

void OracleConnection::Commit()
{
    impl_->CheckOpen();
    if (!sqlite3_get_autocommit(impl_->handle->db)) impl_->Exec("COMMIT");
}

void OracleConnection::Rollback()
{
    impl_->CheckOpen();
    if (!sqlite3_get_autocommit(impl_->handle->db)) impl_->Exec("ROLLBACK");
}

bool OracleConnection::InTransaction() const
{
    return impl_->handle->db && !sqlite3_get_autocommit(impl_->handle->db);
}

std::string OracleConnection::TranslateText(const std::string& sql)
{
    impl_->CheckOpen();
    impl_->RegisterRoutines();
    const oracle::Program p = oracle::Translate(sql, *impl_);
    std::string out;
    for (const auto& s : p.steps) {
        if (!out.empty()) out += ";\n";
        switch (s.kind) {
        case oracle::Step::Sql:
            out += s.text.sql;
            break;
        case oracle::Step::Call:
            out += "CALL " + s.routine.name + (s.text.sql.empty() ? "" : " WITH " + s.text.sql);
            break;
        case oracle::Step::SetRole:
            out += "SET ROLE " + s.role;
            break;
        case oracle::Step::CreateRole:
            out += "CREATE ROLE " + s.role;
            break;
        case oracle::Step::Commit:
            out += "COMMIT";
            break;
        case oracle::Step::Rollback:
            out += "ROLLBACK";
            break;
        case oracle::Step::Nothing:
            break;
        }
    }
    return out;
}

} // namespace zorva
