/*
 * Runs a statement and walks its result with a cursor. Open binds the parameters, executes and
 * fetches one row; later moves pull further rows through FetchOne, and fields read whatever
 * CurrentValue picks for the cursor's row. Rows are numbered from the start of the result, and row
 * n sits at n - first_ in rows_, so letting go of early rows shifts neither the cursor nor the
 * keys of the change cache. The statement outlives Close and goes only when the text, database,
 * connection or read-only mode changes, or the query is destroyed.
 */
#include "platform/db/Query.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/SqlParams.h"

namespace zorva {
namespace {

// CurrentValue returns a reference, so the null it gives when there is no row needs an object that
// outlives the call.
const Value kNull;

[[noreturn]] void ThrowRowGone()
{
    throw EDatabaseError("Record no longer held: the query reads forward only");
}

} // namespace

// ---- Field ----

const Value& Field::AsValue() const
{
    // The reference points into a held row, a cached change or the edit buffer. Copy the value if
    // it is needed after the query moves, posts or closes.
    return owner_->CurrentValue(index_);
}

std::string Field::AsString() const
{
    return AsValue().AsString(owner_->Settings());
}

std::int64_t Field::AsInteger() const
{
    return AsValue().AsInteger(owner_->Settings());
}

double Field::AsFloat() const
{
    return AsValue().AsFloat(owner_->Settings());
}

DateTime Field::AsDateTime() const
{
    return AsValue().AsDateTime(owner_->Settings());
}

std::string Field::DisplayText() const
{
    const Value& v = AsValue();
    const FormatSettings& fs = owner_->Settings();
    switch (v.Kind()) {
    case ValueKind::Integer:
    case ValueKind::Float:
        return DisplayFormat.empty() ? v.AsString(fs) : FormatFloat(DisplayFormat, v.AsFloat(), fs);
    case ValueKind::DateTime:
        return DisplayFormat.empty() ? DateTimeToStr(v.AsDateTime(), fs)
                                     : FormatDateTime(DisplayFormat, v.AsDateTime(), fs);
    default:
        return v.AsString(fs);
    }
}

void Field::SetValue(const Value& v)
{
    if (owner_->state_ != Query::State::Edit) throw EDatabaseError("Dataset not in edit or insert mode");
    owner_->editBuffer_.at(static_cast<size_t>(index_)) = v;
}

// ---- Query ----

Query::Query(Session* session) : session_(session ? session : &Session::Default())
{
    // Every edit of the SQL lines lands in SqlChanged, so touching the text of an open query
    // closes it.
    sql_.OnChange = [this] { SqlChanged(); };
}

Query::~Query()
{
    // Listeners of an open query hear Closed before Destroyed, and both while the members still
    // exist.
    Close();
    ReleaseStatement();
    Notify(QueryEvent::Destroyed);
}

int Query::AddListener(std::function<void(Query&, QueryEvent)> listener)
{
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void Query::RemoveListener(int id)
{
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void Query::Notify(QueryEvent event)
{
    // A copy: a listener may remove itself (or others) while being told.
    const auto listeners = listeners_;
    // A listener removed during this round still gets this event; one added hears only later ones.
    for (const auto& l : listeners)
        l.second(*this, event);
}

void Query::SetDatabaseName(std::string name)
{
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    // The statement belongs to the old database; a change of letter case alone keeps it.
    if (!SameText(name, databaseName_)) ReleaseStatement();
    databaseName_ = std::move(name);
}

void Query::SqlChanged()
{
    // Close needs the statement to end its run, so it comes before the release. The parameters are
    // only marked stale: a text built line by line is parsed once, when they are next asked for.
    Close();
    ReleaseStatement();
    paramsStale_ = true;
}

Params& Query::GetParams()
{
    if (paramsStale_) {
        params_.Rebuild(ParseParamNames(sql_.Joined()));
        paramsStale_ = false;
    }
    return params_;
}

Param& Query::ParamByName(std::string_view name)
{
    return GetParams().ParamByName(name);
}

void Query::ReleaseStatement()
{
    statement_.reset();
    slots_.clear();
    // Leaves the database's client list, so the database will not call back into this query later.
    // Calling this with no statement held does no harm.
    if (database_) database_->RemoveClient(this);
    database_ = nullptr;
}

Statement& Query::PrepareAndBind(Database& db)
{
    Params& params = GetParams();
    // This may log in and so change the generation, which is why it comes before the comparison
    // below.
    Connection& connection = db.GetConnection();
    if (!statement_ || database_ != &db || statementGeneration_ != db.ConnectionGeneration() ||
        statementReadOnly_ != ReadOnly) {
        ReleaseStatement();
        statementText_ = sql_.Joined();
        statement_ =
            ReadOnly ? connection.PrepareReadOnly(statementText_) : connection.Prepare(statementText_);
        statementReadOnly_ = ReadOnly;
        database_ = &db;
        statementGeneration_ = db.ConnectionGeneration();
        db.AddClient(this);
        slots_.clear();
    }
    // Each parameter's slot in the statement is looked up once per prepared statement.
    if (slots_.size() != static_cast<size_t>(params.Count())) {
        slots_.clear();
        for (int i = 0; i < params.Count(); ++i)
            slots_.push_back(statement_->ParamSlot(params[i].Name()));
    }
    for (int i = 0; i < params.Count(); ++i) {
        const Param& p = params[i];
        // Raised before anything executes, so a forgotten parameter is never sent as null by
        // accident.
        if (!p.Bound()) throw EDatabaseError("No value for parameter '" + p.Name() + "'");
        const int slot = slots_[static_cast<size_t>(i)];
        if (slot >= 0) statement_->BindSlot(slot, p.GetValue(), p.DataType());
    }
    return *statement_;
}

void Query::Open()
{
    if (Active()) return;
    if (sql_.Count() == 0) throw EDatabaseError("No SQL statement available");
    // Runs before the database lookup and the binding, so the handler can still set parameters or
    // the database name.
    if (BeforeOpen) BeforeOpen(*this);
    Database& db = session_->DatabaseByName(databaseName_);
    Statement& stmt = PrepareAndBind(db);
    stmt.Execute();

    // Keep the fields (and their display formats) when the columns are the same as last time.
    const int columns = stmt.ColumnCount();
    // Names and types must match in order. Otherwise the fields are rebuilt, and Field pointers
    // taken earlier no longer hold.
    bool same = static_cast<int>(fields_.size()) == columns;
    for (int i = 0; same && i < columns; ++i)
        same = fields_[static_cast<size_t>(i)]->info_.Name == stmt.Column(i).Name &&
               fields_[static_cast<size_t>(i)]->info_.Type == stmt.Column(i).Type;
    if (!same) {
        fields_.clear();
        for (int i = 0; i < columns; ++i)
            fields_.push_back(std::make_unique<Field>(this, i, stmt.Column(i)));
    }
    rows_.clear();
    first_ = 0;
    changes_.clear();
    fetchedAll_ = false;
    // The query counts as open before its first fetch, because Close does nothing on an inactive
    // query and could not clean up if that fetch throws.
    state_ = State::Browse;
    db.QueryOpened(this);
    try {
        FetchOne();
    } catch (...) {
        Close();
        throw;
    }
    cursor_ = 0;
    bof_ = true;
    // Thanks to the row fetched above, an empty result is at both ends from the start.
    eof_ = IsEmpty();
    if (AfterOpen) AfterOpen(*this);
    Notify(QueryEvent::Opened);
    Scrolled();
}

Connection* Query::GetConnection() const
{
    // Only looks the database up and never logs in, unlike running the query.
    const Database* db = session_->FindDatabase(databaseName_);
    return db ? db->Handle() : nullptr;
}

void Query::ExecSQL()
{
    Close();
    if (sql_.Count() == 0) throw EDatabaseError("No SQL statement available");
    Database& db = session_->DatabaseByName(databaseName_);
    Statement& stmt = PrepareAndBind(db);
    stmt.Execute();
    std::vector<Value> discard;
    // Rows a statement happens to return are read and thrown away, so that it runs to its end
    // before the count is taken.
    while (stmt.ColumnCount() > 0 && stmt.Fetch(discard)) {
    }
    rowsAffected_ = stmt.RowsAffected();
    stmt.Reset();
}

void Query::Close()
{
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    // Only ends the run: the prepared statement and the fields stay for the next Open. An edit not
    // yet posted is dropped with the cached changes.
    if (statement_) statement_->Reset();
    if (database_) database_->QueryClosed(this);
    // Set before AfterClose and the listeners run, so they see a closed query.
    state_ = State::Inactive;
    rows_.clear();
    rows_.shrink_to_fit();
    first_ = 0;
    changes_.clear();
    editBuffer_.clear();
    cursor_ = 0;
    eof_ = bof_ = true;
    fetchedAll_ = true;
    if (AfterClose) AfterClose(*this);
    Notify(QueryEvent::Closed);
}

bool Query::FetchOne()
{
    if (fetchedAll_) return false;
    std::vector<Value> row;
    if (statement_ && statement_->Fetch(row)) {
        rows_.push_back(std::move(row));
        return true;
    }
    fetchedAll_ = true;
    // Ends the run once the rows are used up; bound values survive this, which Rerun relies on.
    if (statement_) statement_->Reset();
    return false;
}

void Query::FetchAll()
{
    while (FetchOne()) {
    }
}

void Query::DropPassedRows()
{
    if (!UniDirectional) return;
    // At cursor 20 rows 0 to 3 go and first_ becomes 4, leaving rows 4 to 20: the current one and
    // 16 before it.
    while (first_ < cursor_ - kLookBehind && !rows_.empty()) {
        rows_.pop_front();
        ++first_;
    }
}

void Query::Rerun()
{
    // The first rows are gone: read the result again from its start, with the values bound.
    statement_->Reset();
    rows_.clear();
    // Numbering starts over, while cached changes stay and apply to the rows that now carry their
    // numbers.
    first_ = 0;
    fetchedAll_ = false;
    try {
        statement_->Execute();
        FetchOne();
    } catch (...) {
        Close();
        throw;
    }
}

void Query::CheckActive() const
{
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void Query::Scrolled()
{
    if (AfterScroll) AfterScroll(*this);
    Notify(QueryEvent::Scrolled);
}

void Query::First()
{
    CheckActive();
    // Post files the edit under the current cursor, so it has to happen before the cursor moves;
    // the other moves do the same.
    if (state_ == State::Edit) Post();
    if (first_ > 0) Rerun();
    cursor_ = 0;
    bof_ = true;
    eof_ = IsEmpty();
    Scrolled();
}

void Query::Next()
{
    CheckActive();
    if (state_ == State::Edit) Post();
    // A row already held is used before a new one is fetched. At the end the cursor stays on the
    // last row and only Eof is set: with 3 rows, the third Next leaves it on row 2.
    if (cursor_ + 1 < Fetched() || FetchOne()) {
        ++cursor_;
        DropPassedRows();
        bof_ = false;
        Scrolled();
    } else {
        eof_ = true;
    }
}

void Query::Prior()
{
    CheckActive();
    if (state_ == State::Edit) Post();
    if (cursor_ > 0) {
        // With first_ at 4, stepping back from row 4 raises and leaves the cursor in place.
        if (cursor_ - 1 < first_) ThrowRowGone();
        --cursor_;
        eof_ = false;
        Scrolled();
    } else {
        bof_ = true;
    }
}

void Query::Last()
{
    CheckActive();
    if (state_ == State::Edit) Post();
    while (FetchOne()) {
        if (UniDirectional) {
            // Pulls the cursor along during the fetch, so passed rows are let go as they come
            // instead of piling up.
            cursor_ = Fetched() - 1;
            DropPassedRows();
        }
    }
    cursor_ = IsEmpty() ? 0 : Fetched() - 1;
    // Needed when all rows were fetched earlier and the loop above never ran.
    DropPassedRows();
    eof_ = true;
    bof_ = IsEmpty();
    Scrolled();
}

int Query::MoveBy(int distance)
{
    int moved = 0;
    while (distance > 0 && !Eof()) {
        const int before = cursor_;
        Next();
        // Counts real moves, since the step that reaches an end only sets its flag. From row 0 of
        // 3, MoveBy(5) returns 2; backward moves count as negative.
        if (cursor_ != before) ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        const int before = cursor_;
        Prior();
        if (cursor_ != before) --moved;
        ++distance;
    }
    return moved;
}

int Query::RecordCount()
{
    if (!Active()) return 0;
    // Holds all remaining rows even when unidirectional. The cursor stays where it is, and the
    // count includes rows already let go.
    FetchAll();
    return Fetched();
}

Field& Query::Fields(int index)
{
    if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range");
    return *fields_[static_cast<size_t>(index)];
}

Field* Query::FindField(std::string_view name)
{
    for (auto& f : fields_)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

Field& Query::FieldByName(std::string_view name)
{
    Field* f = FindField(name);
    if (!f) throw EDatabaseError("Field '" + std::string(name) + "' not found");
    return *f;
}

std::vector<std::string> Query::FieldNames() const
{
    std::vector<std::string> names;
    for (const auto& f : fields_)
        names.push_back(f->FieldName());
    return names;
}

const Value& Query::CurrentValue(int index) const
{
    if (state_ == State::Inactive || IsEmpty()) return kNull;
    const size_t i = static_cast<size_t>(index);
    // An open edit hides a posted change, which in turn hides the fetched row.
    if (state_ == State::Edit) return editBuffer_.at(i);
    const auto change = changes_.find(cursor_);
    if (change != changes_.end()) return change->second.at(i);
    return Row(cursor_).at(i);
}

bool Query::BookmarkValid(Bookmark bookmark)
{
    // Also rejects -1, the bookmark of an empty query. A row further on is fetched to find out
    // whether it exists, without moving the cursor.
    if (!Active() || bookmark < first_) return false;
    while (bookmark >= Fetched() && FetchOne()) {
    }
    return bookmark < Fetched();
}

void Query::GotoBookmark(Bookmark bookmark)
{
    CheckActive();
    if (bookmark >= 0 && bookmark < first_) ThrowRowGone();
    // Checked before the post, so a bad bookmark leaves an open edit untouched.
    if (!BookmarkValid(bookmark)) throw EDatabaseError("Record not found");
    if (state_ == State::Edit) Post();
    cursor_ = static_cast<int>(bookmark);
    DropPassedRows();
    // Both flags are cleared even on the first or last row; the next step past that end sets one.
    eof_ = bof_ = false;
    Scrolled();
}

void Query::Edit()
{
    CheckActive();
    if (state_ == State::Edit) return;
    if (!CachedUpdates) throw EDatabaseError("Cannot modify a read-only dataset");
    if (IsEmpty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    const auto change = changes_.find(cursor_);
    // Starts from the row's posted change if there is one, so a second edit builds on the first.
    editBuffer_ = change != changes_.end() ? change->second : Row(cursor_);
    state_ = State::Edit;
}

void Query::Post()
{
    if (state_ != State::Edit) return;
    // Stores the whole row, so posting without any assignment still counts as a pending update.
    changes_[cursor_] = std::move(editBuffer_);
    editBuffer_.clear();
    state_ = State::Browse;
    Notify(QueryEvent::Changed);
}

void Query::Cancel()
{
    if (state_ != State::Edit) return;
    editBuffer_.clear();
    state_ = State::Browse;
}

void Query::CancelUpdates()
{
    // Ends an open edit first; otherwise its buffer could be posted into the emptied cache.
    Cancel();
    changes_.clear();
    Notify(QueryEvent::Changed);
}

} // namespace zorva
