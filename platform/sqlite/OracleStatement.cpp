// The statements of the "ORACLE" driver: a translated program of one or more steps (a single
// statement, with the variants of its "0 means all" conditions; or a PL/SQL block run in a
// savepoint: SQL, routine calls, SET ROLE, COMMIT ...) on the statement core of StatementCore.h.
#include "platform/sqlite/OracleConnectionImpl.h"

#include "platform/sqlite/OracleRoles.h"

#include <sqlite3.h>

#include <algorithm>

namespace zorva {
namespace {

using oracle::Compiled;
using oracle::Prepared;

// A statement's other texts, for the values of its "0 means all" binds (ZeroMeansAll in
// OracleTranslator.h): at most this many per prepared text; past them the text as written runs.
constexpr size_t kMaxVariants = 8;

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
                    args.push_back(oracle::FromSqlite(sqlite3_column_value(st, i)));
                sqlite3_reset(st);
            }
            const StoredRoutine* r = GlobalRoutines().Find(step.routine.name);
            if (!r || !r->Body) oracle::Fail(6508, "PL/SQL: could not find program unit being called");
            RoutineContext rc{*impl_->owner, impl_->owner->SessionValues()};
            try {
                r->Body(rc, args);
            } catch (...) {
                oracle::RethrowRoutineError(std::current_exception());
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

} // namespace

std::unique_ptr<Statement> MakeOracleStatement(std::shared_ptr<OracleConnection::Impl> impl, std::string key,
                                               Prepared prepared)
{
    return std::make_unique<OracleStatement>(std::move(impl), std::move(key), std::move(prepared));
}

} // namespace zorva
