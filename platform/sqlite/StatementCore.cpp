/*
 * Ties prepared SQLite statements to the one handle they run on, and moves values in and out of
 * them. A statement joins the handle's live set when built and leaves it when destroyed; closing
 * the handle detaches those still in the set. A run begins in StartRun, which already takes the
 * first step, so Fetch reads the waiting row and steps only when none waits. Later steps go
 * through the same StepRow, which hands failures to the driver's FailStep.
 */
#include "platform/sqlite/StatementCore.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/SqliteDriver.h"

#include <sqlite3.h>

#include <algorithm>

namespace zorva::sqlite {
namespace {

// `a` (upper-case) against `b` in any letter case, ASCII only: <0, 0, >0.
int CompareUpper(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char c = b[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        // Bytes compare as unsigned, the order std::string uses in the constructor's sort; a
        // signed compare would misplace non-ASCII names and mislead the binary search.
        if (a[i] != c) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(c) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

ParamIndex::ParamIndex(const std::vector<std::string>& upperNames)
{
    sorted_.reserve(upperNames.size());
    for (std::size_t k = 0; k < upperNames.size(); ++k)
        sorted_.emplace_back(upperNames[k], static_cast<int>(k));
    // Sorting moves names but keeps their slots: {"P2", "P1"} becomes ("P1", 1), ("P2", 0), so
    // Find("p1") gives 1.
    std::sort(sorted_.begin(), sorted_.end());
}

int ParamIndex::Find(std::string_view name) const
{
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name, [](const auto& e, std::string_view n) {
        return CompareUpper(e.first, n) < 0;
    });
    // The search stops at the first name not below the wanted one, which may be a different,
    // larger name.
    if (it == sorted_.end() || CompareUpper(it->first, name) != 0) return -1;
    return it->second;
}

void NativeEntry::FinalizeAll()
{
    sqlite3_finalize(stmt);
    // A null `stmt` makes a second call harmless, since sqlite3_finalize ignores null.
    stmt = nullptr;
}

void SqliteHandle::CheckOpen() const
{
    if (!db) throw EDatabaseError("Database connection is closed");
}

void SqliteHandle::CloseAll()
{
    // Detach must not erase from `live`, as that would upset this loop; the statements'
    // destructors erase themselves later.
    for (LiveStatement* s : live)
        s->Detach();
    live.clear();
    idle.Clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    snapshotDepth = 0;
    snapshotOwned = false;
}

void BindValue(sqlite3* db, sqlite3_stmt* st, int index, const Value& value, BindType type, EmptyText empty)
{
    int rc = SQLITE_OK;
    switch (value.Kind()) {
    case ValueKind::Null:
        rc = sqlite3_bind_null(st, index);
        break;
    case ValueKind::Integer:
        rc = sqlite3_bind_int64(st, index, value.AsInteger());
        break;
    case ValueKind::Float:
        rc = sqlite3_bind_double(st, index, value.AsFloat());
        break;
    case ValueKind::DateTime: {
        const DateTime dt = type == BindType::Date ? value.AsDateTime().DatePart() : value.AsDateTime();
        const std::string text = dt.ToIso();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string
        // dies at the end of this case.
        rc = sqlite3_bind_text(st, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueKind::Text: {
        const std::string text = value.AsString();
        if (text.empty() && empty == EmptyText::AsNull)
            rc = sqlite3_bind_null(st, index);
        else
            rc = sqlite3_bind_text(st, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueKind::Blob: {
        const Bytes bytes = value.AsBytes();
        rc = sqlite3_bind_blob64(st, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK) ThrowSqliteError(db, rc);
}

Value ReadValue(sqlite3_stmt* st, int i, FieldType type, EmptyText empty)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The length is asked after the text, so it counts the bytes of the UTF-8 form just
        // fetched.
        std::string_view s(text, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        // Text that does not parse as a date falls through and is returned as text, so nothing
        // stored is lost.
        if (type == FieldType::DateTime)
            if (auto dt = DateTime::ParseIso(s)) return Value(*dt);
        if (s.empty() && empty == EmptyText::AsNull) return Value();
        return Value(s);
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
        return Value::FromBytes(Bytes(p, p + sqlite3_column_bytes(st, i)));
    }
    default:
        return Value();
    }
}

CoreStatement::CoreStatement(std::shared_ptr<SqliteHandle> handle, EmptyText empty)
    : handle_(std::move(handle)), empty_(empty)
{
    handle_->live.insert(this);
}

CoreStatement::~CoreStatement()
{
    // The shared `handle_` keeps the set alive here even when the connection object is already
    // gone.
    handle_->live.erase(this);
}

void CoreStatement::Bind(std::string_view name, const Value& value, BindType type)
{
    const int slot = index_->Find(name);
    // A name the statement does not have is passed over without an error.
    if (slot >= 0) BindSlot(slot, value, type);
}

void CoreStatement::Detach()
{
    FinalizeAll();
    // The pointer refers to a statement just finalized, so it must not be stepped or read again.
    active_ = nullptr;
    running_ = hasRow_ = false;
    done_ = true;
    detached_ = true;
}

void CoreStatement::CheckUsable() const
{
    if (detached_ || !handle_->db) throw EDatabaseError("Database connection is closed");
}

void CoreStatement::StartRun(sqlite3_stmt* st)
{
    active_ = st;
    running_ = true;
    hasRow_ = false;
    done_ = false;
    // Stepping at once means a statement that returns no rows has done its work, and set `done_`,
    // before StartRun returns.
    StepRow();
}

void CoreStatement::EndRun()
{
    running_ = hasRow_ = false;
    done_ = true;
}

void CoreStatement::StepRow()
{
    const int rc = sqlite3_step(active_);
    if (rc == SQLITE_ROW) {
        hasRow_ = true;
    } else if (rc == SQLITE_DONE) {
        done_ = true;
    } else {
        // Cleared before FailStep throws, so a later Fetch returns false instead of stepping the
        // failed statement.
        running_ = false;
        FailStep(active_, rc);
    }
}

bool CoreStatement::Fetch(std::vector<Value>& row)
{
    CheckUsable();
    if (!running_ || !active_) return false;
    // With two rows, the first Fetch reads the row StartRun stepped to, the second steps and
    // reads, and the third steps to the end and returns false. The `done_` test matters because
    // stepping a finished statement would start it over.
    if (!hasRow_ && !done_) StepRow();
    if (!hasRow_) return false;
    const std::size_t n = columns_->size();
    row.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        row[i] = ReadValue(active_, static_cast<int>(i), (*columns_)[i].Type, empty_);
    hasRow_ = false;
    return true;
}

} // namespace zorva::sqlite
