// A query on a named database: SQL lines, parameters found in the text, and a result set that is
// navigated row by row, with fields read by name.
//
// Rows are fetched as the cursor moves forward and kept, so `Prior`, `Last` and bookmarks work;
// `RecordCount` and `Last` fetch the rest. A query read once from start to end (a report's main
// query of any length) sets `UniDirectional`: it then holds only the current row and the few before
// it, so its memory stays flat, and a reader that looks one row ahead and steps back (a report's
// group breaks) still can; going further back raises EDatabaseError, and `First` runs the statement
// again when the first row is no longer held. The prepared statement is kept between `Close` and the
// next `Open` of the same text, so reopening with new parameter values costs a re-bind, not a parse.
//
// Cached updates: with `CachedUpdates` on, `Edit`, field assignments and `Post` change the current
// row in a local change cache that reading sees; nothing is ever written to the database, and the
// cache is gone when the query closes.
#pragma once

#include "platform/core/FormatSettings.h"
#include "platform/core/Strings.h"
#include "platform/core/Value.h"
#include "platform/db/Driver.h"
#include "platform/db/Params.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorva {

class Database;
class Query;
class Session;

class Field {
public:
    Field(Query* owner, int index, ColumnInfo info) : owner_(owner), index_(index), info_(std::move(info)) {}

    const std::string& FieldName() const { return info_.Name; }
    FieldType DataType() const { return info_.Type; }
    int Index() const { return index_; }

    // The value of the current row (null when the query is empty or closed).
    const Value& AsValue() const;
    bool IsNull() const { return AsValue().IsNull(); }
    std::string AsString() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;
    DateTime AsDateTime() const;
    bool AsBoolean() const { return AsValue().AsBoolean(); }
    Bytes AsBytes() const { return AsValue().AsBytes(); }

    // `DisplayFormat` applies to numbers (FormatFloat) and dates (FormatDateTime); dates without
    // one show in the short date format, with the time when it is not midnight.
    std::string DisplayFormat;
    std::string DisplayText() const;

    // Only in edit mode (after `Query::Edit`).
    void SetValue(const Value& v);
    void SetAsString(std::string v) { SetValue(Value(std::move(v))); }
    void SetAsInteger(std::int64_t v) { SetValue(Value(v)); }
    void SetAsFloat(double v) { SetValue(Value(v)); }

private:
    friend class Query;
    Query* owner_;
    int index_;
    ColumnInfo info_;
};

using Bookmark = std::int64_t;

// What a query tells its listeners.
enum class QueryEvent { Opened, Closed, Scrolled, Changed, Destroyed };

class Query {
public:
    enum class State { Inactive, Browse, Edit };

    explicit Query(Session* session = nullptr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(std::string name);

    // Changing the text closes the query and re-reads its parameters (values of kept names stay).
    Strings& SQL() { return sql_; }
    const Strings& SQL() const { return sql_; }
    Params& GetParams();
    Param& ParamByName(std::string_view name);

    void Open();
    // The connection the query runs on: its database's, null while that database is not connected.
    Connection* GetConnection() const;
    // Runs a statement that returns no rows (DML, a block). Rows changed: `RowsAffected`.
    void ExecSQL();
    void Close();
    bool Active() const { return state_ != State::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    State GetState() const { return state_; }
    std::int64_t RowsAffected() const { return rowsAffected_; }

    void First();
    void Next();
    void Prior();
    void Last();
    // Moves by `distance` rows; returns how far it got.
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return Fetched() == 0; }
    int RecordCount();
    // 1-based number of the current row, 0 when empty.
    int RecNo() const { return IsEmpty() ? 0 : cursor_ + 1; }

    // The text may only read (Connection::PrepareReadOnly): one that would change the database is
    // refused when the query opens, before anything of it runs. Set for texts a caller hands over to
    // be listed; takes effect at the next preparation of the text.
    bool ReadOnly = false;

    // Forward-only reading with a short look-behind (see above); may be switched at any time, rows
    // already held go as the cursor moves on.
    bool UniDirectional = false;
    // How many rows before the current one a unidirectional query keeps.
    static constexpr int kLookBehind = 16;
    // Rows held in memory now.
    int RowsHeld() const { return static_cast<int>(rows_.size()); }

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index);
    Field* FindField(std::string_view name);
    // EDatabaseError "Field 'X' not found".
    Field& FieldByName(std::string_view name);
    std::vector<std::string> FieldNames() const;

    Bookmark GetBookmark() const { return IsEmpty() ? -1 : cursor_; }
    void GotoBookmark(Bookmark bookmark);
    bool BookmarkValid(Bookmark bookmark);

    bool CachedUpdates = false;
    void Edit();
    void Post();
    void Cancel();
    // Drops every cached change.
    void CancelUpdates();
    bool UpdatesPending() const { return !changes_.empty(); }

    // Conversions of field values to and from text use these settings.
    const FormatSettings* Format = nullptr;

    std::function<void(Query&)> BeforeOpen;
    std::function<void(Query&)> AfterOpen;
    std::function<void(Query&)> BeforeClose;
    std::function<void(Query&)> AfterClose;
    std::function<void(Query&)> AfterScroll;

    // Data-aware controls follow the query through listeners: any number of them (unlike the
    // single event slots above, which belong to the query's owner), told after every open, close,
    // move of the cursor and posted change, and when the query goes away. Returns the id to remove.
    int AddListener(std::function<void(Query&, QueryEvent)> listener);
    void RemoveListener(int id);

private:
    void Notify(QueryEvent event);
    friend class Field;
    friend class Database;
    const FormatSettings& Settings() const { return Format ? *Format : DefaultFormatSettings(); }
    const Value& CurrentValue(int index) const;
    void SqlChanged();
    Statement& PrepareAndBind(Database& db);
    void ReleaseStatement();
    bool FetchOne();
    void FetchAll();
    // Rows fetched so far (held or, when unidirectional, already let go).
    int Fetched() const { return first_ + static_cast<int>(rows_.size()); }
    // Lets go of the rows a unidirectional query no longer needs.
    void DropPassedRows();
    const std::vector<Value>& Row(int index) const { return rows_[static_cast<size_t>(index - first_)]; }
    void Rerun();
    void Scrolled();
    void CheckActive() const;

    Session* session_;
    std::string databaseName_;
    Strings sql_;
    Params params_;
    bool paramsStale_ = true;

    Database* database_ = nullptr; // while a statement is held
    std::unique_ptr<Statement> statement_;
    std::vector<int> slots_; // per parameter: its slot in statement_ (-1: the text has none)
    std::uint64_t statementGeneration_ = 0;
    std::string statementText_;
    bool statementReadOnly_ = false; // statement_ was prepared read-only

    State state_ = State::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::deque<std::vector<Value>> rows_;
    int first_ = 0; // number of the first held row
    std::map<int, std::vector<Value>> changes_;
    std::vector<Value> editBuffer_;
    int cursor_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool fetchedAll_ = true;
    std::int64_t rowsAffected_ = 0;
    std::vector<std::pair<int, std::function<void(Query&, QueryEvent)>>> listeners_;
    int nextListener_ = 1;
};

} // namespace zorva
