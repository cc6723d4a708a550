// The "ORACLE" driver's connection: translation cache, the catalog the translator asks, stored
// routines as SQL functions, SYSDATE and USER, transactions. Its statements are OracleStatement.cpp;
// handle, pool, binding, row reading and closing are the statement core's (StatementCore.h),
// shared with the "SQLITE" driver.
#include "platform/sqlite/OracleConnectionImpl.h"

#include "platform/sqlite/OracleFunctions.h"

#include <sqlite3.h>

namespace zorva {
namespace oracle {

// Converts the arguments of a stored routine; ToSqliteResult carries its answer back. The trip is
// not symmetric: a DateTime goes out as ISO text and comes in again as plain text.
Value FromSqlite(sqlite3_value* v)
{
    // The type is asked before any accessor runs, because sqlite3_value_text may convert the value
    // and leave its reported type undefined.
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
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as s is gone when this block ends.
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

} // namespace oracle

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
    // SQLite keeps this raw pointer as user data for the two functions below and does not own it,
    // since no destroy callback is given; the Impl must outlive every call to them.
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
    // Not marked deterministic: the clock may give another time at the next call, so SQLite must
    // not reuse an earlier result.
    sqlite3_create_function_v2(db, "ORA_SYSDATE", 0, SQLITE_UTF8, impl, sysdate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ORA_USER", 0, SQLITE_UTF8, impl, user, nullptr, nullptr, nullptr);
    // A temp view belongs to this connection alone and leaves the database file untouched. Refresh
    // also reads sqlite_temp_schema, so ResolveTable finds DUAL like any other table.
    impl_->Exec("CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY");
    impl_->RegisterRoutines();
}

OracleConnection::~OracleConnection()
{
    OracleConnection::Close();
}

void OracleConnection::Close()
{
    // Idle statements are dropped before the base class closes the handle they were prepared on.
    if (impl_) impl_->CloseAll();
    SqliteConnection::Close();
}

// An idle entry for the very same text is reused with whatever statements it holds; otherwise only
// the translation is made here and the statement list stays empty.
std::unique_ptr<Statement> OracleConnection::Prepare(const std::string& sql)
{
    impl_->CheckOpen();
    if (auto p = impl_->idle.Take(sql)) return MakeOracleStatement(impl_, sql, std::move(*p));
    oracle::Prepared p;
    p.compiled = impl_->Compile(sql);
    return MakeOracleStatement(impl_, sql, std::move(p));
}

std::unique_ptr<Statement> OracleConnection::PrepareReadOnly(const std::string& sql)
{
    impl_->CheckOpen();
    oracle::Prepared p;
    if (auto idle = impl_->idle.Take(sql))
        p = std::move(*idle);
    else
        p.compiled = impl_->Compile(sql);
    const oracle::Program& prog = p.compiled->program;
    // Every statement of the translation is prepared and asked before any of them runs.
    bool pure = !prog.block && !prog.ddl && !prog.steps.empty();
    try {
        if (p.stmts.empty()) p.stmts.assign(prog.steps.size(), nullptr);
        for (size_t s = 0; pure && s < prog.steps.size(); ++s) {
            if (prog.steps[s].kind != oracle::Step::Sql) {
                pure = false;
                break;
            }
            if (!p.stmts[s]) p.stmts[s] = impl_->PrepareSql(prog.steps[s].text.sql);
            pure = IsPureRead(p.stmts[s]);
        }
    } catch (...) {
        // Prepared holds raw statement pointers and has no destructor to free them, so those
        // already made are finalized before the error leaves. Slots still null are harmless to
        // sqlite3_finalize.
        p.FinalizeAll();
        throw;
    }
    if (!pure) {
        // Nothing has run, so a cacheable entry can go back to the pool for later use. prog refers
        // into what p owns, so it is read before p is moved and not after.
        if (prog.cacheable)
            impl_->idle.Give(sql, std::move(p));
        else
            p.FinalizeAll();
        oracle::Fail(1456, "may not perform insert/delete/update operation inside a READ ONLY transaction");
    }
    return MakeOracleStatement(impl_, sql, std::move(p));
}

// Also affects texts already translated, since ORA_SYSDATE asks Now at each call. An empty clock
// hands over to the global OracleClock, then to the system time.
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

// SQLite does not nest BEGIN, so calling this inside an open transaction makes Exec raise an
// error.
void OracleConnection::StartTransaction()
{
    impl_->CheckOpen();
    impl_->Exec("BEGIN");
}

void OracleConnection::Commit()
{
    impl_->CheckOpen();
    // Autocommit is off while a transaction is open. Without one, COMMIT would be an SQLite error,
    // so the call does nothing.
    if (!sqlite3_get_autocommit(impl_->handle->db)) impl_->Exec("COMMIT");
}

void OracleConnection::Rollback()
{
    impl_->CheckOpen();
    // SQLite can roll back by itself after some errors; the test then avoids a second ROLLBACK,
    // which would fail.
    if (!sqlite3_get_autocommit(impl_->handle->db)) impl_->Exec("ROLLBACK");
}

bool OracleConnection::InTransaction() const
{
    // Answers false on a closed connection instead of throwing, hence the null test first.
    return impl_->handle->db && !sqlite3_get_autocommit(impl_->handle->db);
}

// Shows a translation without running it, steps joined by a semicolon and a line break. The text
// is translated afresh, neither reading nor filling the programs cache.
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
