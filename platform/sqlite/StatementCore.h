// The statement core both drivers of the embedded engine share: the one holder of a connection's
// SQLite handle, the statements alive on it (detached when the connection closes), the pool of
// idle prepared statements per text, binding a Value, reading a column, and each statement's
// parameter names resolved to their slots once, when it is prepared.
//
// The "SQLITE" driver (SqliteDriver.cpp) runs a text as SQLite reads it; the "ORACLE" driver
// (OracleConnection.cpp) adds translation, hidden binds, blocks and roles on top of the same core.
// Private to platform/sqlite.
#pragma once

#include "platform/db/Driver.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zorva::sqlite {

// What a text of length zero is: itself (SQLite) or NULL (Oracle), when bound and when read.
enum class EmptyText { AsText, AsNull };

// A statement's distinct parameter names (upper-case) sorted once, so that a name in any letter
// case finds its slot (its place in the names) by a binary search instead of a scan per bind.
class ParamIndex {
public:
    ParamIndex() = default;
    explicit ParamIndex(const std::vector<std::string>& upperNames);
    // The slot of `name` (any letter case), or -1 when the text has no such parameter.
    int Find(std::string_view name) const;

private:
    std::vector<std::pair<std::string, int>> sorted_; // upper-case name, slot
};

// A statement in use on a handle; the handle detaches it (finalizes its SQLite statements) when
// the connection closes under it, and any later use raises "Database connection is closed".
class LiveStatement {
public:
    virtual void Detach() = 0;

protected:
    ~LiveStatement() = default;
};

// Prepared statements of a text kept for its next `Prepare`, a few per text (several open queries
// of one text each hold their own). `Entry` has FinalizeAll().
template <class Entry> class IdlePool {
public:
    static constexpr std::size_t kPerText = 4;

    std::optional<Entry> Take(const std::string& text)
    {
        auto it = byText_.find(text);
        if (it == byText_.end() || it->second.empty()) return std::nullopt;
        Entry e = std::move(it->second.back());
        it->second.pop_back();
        return e;
    }

    void Give(const std::string& text, Entry&& entry)
    {
        auto& pool = byText_[text];
        if (pool.size() < kPerText)
            pool.push_back(std::move(entry));
        else
            entry.FinalizeAll();
    }

    void Clear()
    {
        for (auto& [text, pool] : byText_)
            for (auto& e : pool)
                e.FinalizeAll();
        byText_.clear();
    }

private:
    std::unordered_map<std::string, std::vector<Entry>> byText_;
};

// One SQLite statement with what it needs to run: its parameters by name and its columns.
struct NativeEntry {
    struct Info {
        std::vector<std::string> names;        // distinct parameter names, upper-cased
        std::vector<std::vector<int>> indexes; // SQLite indexes of each name
        ParamIndex index;                      // names → slots
        std::vector<ColumnInfo> columns;
    };
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const Info> info;

    void FinalizeAll();
};

// The one holder of a connection's SQLite handle, shared by the connection and its statements.
struct SqliteHandle {
    sqlite3* db = nullptr;
    std::unordered_set<LiveStatement*> live; // statements in use, of either driver
    IdlePool<NativeEntry> idle;              // native statements ready for reuse
    int snapshotDepth = 0;                   // BeginSnapshot calls not yet ended
    bool snapshotOwned = false;              // the outermost BeginSnapshot began the transaction

    ~SqliteHandle() { CloseAll(); }
    // "Database connection is closed" once closed.
    void CheckOpen() const;
    // Detaches every live statement, finalizes the idle ones and closes the handle.
    void CloseAll();
};

// Binds `value` to SQLite parameter `index` of `st` (a date without its time for BindType::Date).
void BindValue(sqlite3* db, sqlite3_stmt* st, int index, const Value& value, BindType type, EmptyText empty);
// Column `i` of the current row of `st`; text of a DateTime column reads as a DateTime.
Value ReadValue(sqlite3_stmt* st, int i, FieldType type, EmptyText empty);

// What both drivers' statements share: the handle, the run of the statement that executes (step,
// fetch, rows affected), binding by name through the per-statement index, and detaching.
class CoreStatement : public Statement, public LiveStatement {
public:
    int ParamSlot(std::string_view name) const override { return index_->Find(name); }
    void Bind(std::string_view name, const Value& value, BindType type) override;
    int ColumnCount() const override { return static_cast<int>(columns_->size()); }
    const ColumnInfo& Column(int index) const override
    {
        return columns_->at(static_cast<std::size_t>(index));
    }
    bool Fetch(std::vector<Value>& row) override;
    std::int64_t RowsAffected() const override { return rowsAffected_; }
    void Detach() override;

protected:
    CoreStatement(std::shared_ptr<SqliteHandle> handle, EmptyText empty);
    ~CoreStatement();

    // "Database connection is closed" once detached or closed.
    void CheckUsable() const;
    // Starts a run of `st` (already reset and bound) and steps to its first row.
    void StartRun(sqlite3_stmt* st);
    // Forgets the current run (the SQLite statements are reset by the caller).
    void EndRun();
    // Finalizes every SQLite statement the statement holds.
    virtual void FinalizeAll() = 0;
    // Raises the error of a failed step of `st` (`rc` its result) in the driver's words.
    [[noreturn]] virtual void FailStep(sqlite3_stmt* st, int rc) = 0;

    std::shared_ptr<SqliteHandle> handle_;
    const ParamIndex* index_ = nullptr;                // set by the driver's statement
    const std::vector<ColumnInfo>* columns_ = nullptr; // idem
    EmptyText empty_;
    sqlite3_stmt* active_ = nullptr; // the SQLite statement of the current run
    bool running_ = false;           // a run is under way (rows may be fetched)
    bool hasRow_ = false;            // a stepped row not yet fetched
    bool done_ = true;               // the run has no more rows
    bool detached_ = false;          // the connection closed under it
    std::int64_t rowsAffected_ = 0;

private:
    void StepRow();
};

} // namespace zorva::sqlite
