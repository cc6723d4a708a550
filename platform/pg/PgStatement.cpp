// A statement of the driver "POSTGRESQL" (PgDriver.h): its text with "$n" parameters, the values
// bound, one run at a time in libpq's single-row mode, and the savepoint that gives a statement
// inside a transaction Oracle's statement-level rollback.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/SqlParams.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zorva {
namespace {

// Rows a Reset reads and drops before it asks the server to stop sending: a short rest is cheaper
// to read than a cancel request, which opens a connection of its own.
constexpr int kRowsBeforeCancel = 200;
// Rows a cursor's fetch brings at once.
constexpr int kChunkRows = 500;

std::string FirstWord(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size() &&
           (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\n' || sql[i] == '\r' || sql[i] == '('))
        ++i;
    size_t j = i;
    while (j < sql.size() && ((sql[j] >= 'a' && sql[j] <= 'z') || (sql[j] >= 'A' && sql[j] <= 'Z')))
        ++j;
    return UpperAscii(sql.substr(i, j - i));
}

// Texts that begin, end or mark a transaction themselves run outside the statement's savepoint.
bool EndsOrMarksTransaction(const std::string& verb)
{
    for (const char* v : {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE"})
        if (verb == v) return true;
    return false;
}

// BEGIN alone, or START TRANSACTION: Oracle has no such text; the server's own starts a transaction.
bool StartsTransaction(const std::string& sql)
{
    std::string words;
    for (char c : sql) {
        if (c == ';') break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    words = UpperAscii(words);
    return words == "BEGIN" || words == "START TRANSACTION" || words == "BEGIN TRANSACTION";
}

} // namespace

PgStatement::PgStatement(std::shared_ptr<PgConnection::Impl> impl, const std::string& sql, Mode mode)
    : impl_(std::move(impl)), verb_(FirstWord(sql))
{
    // A number let go by a statement that is gone: the same text then declares the same cursor, and
    // the server statement declaring it is prepared once, not once per statement object.
    if (impl_->freeCursors.empty()) {
        id_ = ++impl_->nextCursor;
    } else {
        id_ = impl_->freeCursors.back();
        impl_->freeCursors.pop_back();
    }
    // libpq reads a text up to its first NUL: what follows would silently not run.
    if (sql.find('\0') != std::string::npos)
        throw pg::OracleError(911, "invalid character", "the text holds a NUL character");
    if (mode == Mode::OracleReadOnly || (mode == Mode::Oracle && !StartsTransaction(sql))) {
        Translate(sql, mode == Mode::OracleReadOnly);
        return;
    }
    // Each distinct name (any letter case) becomes one "$n", numbered in order of first appearance.
    size_t from = 0;
    for (const ParamOccurrence& p : FindParamOccurrences(sql)) {
        const std::string name = UpperAscii(p.Name);
        size_t slot = 0;
        while (slot < names_.size() && names_[slot] != name)
            ++slot;
        if (slot == names_.size()) names_.push_back(name);
        text_.append(sql, from, p.Offset - from);
        text_ += "$" + std::to_string(slot + 1);
        from = p.Offset + p.Length;
    }
    text_.append(sql, from, std::string::npos);
    params_.resize(names_.size());
    for (size_t k = 0; k < names_.size(); ++k)
        slots_.push_back(static_cast<int>(k));
}

void PgStatement::Translate(const std::string& sql, bool readOnly)
{
    // Inside a snapshot the catalog the translation asks cannot change: a text prepared again (a
    // query whose text is set anew for each invoice) is translated once.
    const std::string key = (readOnly ? "R\n" : "W\n") + sql;
    if (impl_->snapshot) {
        const auto known = impl_->translations.find(key);
        if (known != impl_->translations.end()) {
            const PgConnection::Impl::Translation& t = known->second;
            names_ = t.names;
            params_.resize(names_.size());
            slots_ = t.slots;
            text_ = t.text;
            written_ = t.written;
            zeroMeansAll_ = t.zeroMeansAll;
            verb_ = t.verb;
            return;
        }
    }
    if (TranslateNow(sql, readOnly) && impl_->snapshot)
        impl_->translations[key] = {names_, slots_, text_, written_, zeroMeansAll_, verb_};
}

bool PgStatement::TranslateNow(const std::string& sql, bool readOnly)
{
    impl_->FreeConnection();
    PgCatalog catalog(impl_->conn, impl_->user);
    const oracle::Program program = oracle::Translate(sql, catalog, oracle::PostgresDialect());
    if (readOnly &&
        !(program.isQuery && program.steps.size() == 1 && program.steps[0].kind == oracle::Step::Sql))
        throw pg::OracleError(
            1456, "may not perform insert/delete/update operation inside a READ ONLY transaction", "");
    names_ = program.params;
    params_.resize(names_.size());
    if (program.steps.empty()) {
        text_ = "SELECT WHERE false"; // a block with nothing to do
        verb_ = "SELECT";
        return program.cacheable;
    }
    if (program.steps.size() > 1) {
        // Its statements run in order as one unit (PgBlock.cpp); not kept with the snapshot's
        // translations.
        block_ = pg::BlockSteps(program, impl_->conn);
        verb_ = "BEGIN";
        return false;
    }
    const oracle::Step& step = program.steps[0];
    slots_ = step.text.slots;
    switch (step.kind) {
    case oracle::Step::Sql:
        text_ = step.text.sql;
        written_ = step.text.sql;
        zeroMeansAll_ = step.text.zeroMeansAll;
        break;
    case oracle::Step::Call:
        text_ = pg::CallText(step);
        break;
    case oracle::Step::Commit:
        text_ = "COMMIT";
        break;
    case oracle::Step::Rollback:
        text_ = "ROLLBACK";
        break;
    case oracle::Step::SetRole:
        // The role's password, when it has one in this database, is checked now, without sending it
        // (PgRoles.cpp); the server then checks the login user's membership of the role.
        pg::CheckRolePassword(impl_->conn, step.role, step.password);
        text_ = "SET ROLE " + oracle::PostgresDialect().Ident(step.role);
        verb_ = FirstWord(text_);
        return false; // checked at each preparation, never kept
    case oracle::Step::CreateRole:
        // Never the text in the error: it holds the password.
        throw pg::OracleError(6550, "PLS-00103: this statement does not run on this server", "");
    case oracle::Step::Nothing:
        throw pg::OracleError(6550, "PLS-00103: this statement does not run on this server", sql);
    }
    verb_ = FirstWord(text_);
    return program.cacheable;
}

std::string PgStatement::VariantText() const
{
    std::string out;
    size_t from = 0;
    for (const oracle::ZeroMeansAll& z : zeroMeansAll_) {
        out.append(written_, from, z.at - from);
        // As on the embedded engine: a number 0 keeps every row, another number or NULL the rows
        // equal to it; a text or a date leaves the condition as written.
        const Value& x = params_.at(static_cast<size_t>(z.param)).value;
        const bool zero = (x.Kind() == ValueKind::Integer && x.AsInteger() == 0) ||
                          (x.Kind() == ValueKind::Float && x.AsFloat() == 0.0);
        const bool other =
            x.IsNull() || (x.IsNumeric() && !zero) || (x.Kind() == ValueKind::Text && x.AsString().empty());
        if (zero)
            out += z.every;
        else if (other)
            out += z.one;
        else
            out.append(written_, z.at, z.length);
        from = z.at + z.length;
    }
    out.append(written_, from, std::string::npos);
    return out;
}

PgStatement::Param PgStatement::SlotValue(size_t k) const
{
    return ParamOf(slots_.at(k));
}

PgStatement::Param PgStatement::ParamOf(int slot) const
{
    if (slot >= 0) return params_.at(static_cast<size_t>(slot));
    Param p;
    if (slot == static_cast<int>(oracle::HiddenParam::Sysdate)) {
        p.value = Value(DateTime::Now());
        p.type = BindType::DateTime;
    } else {
        p.value = Value(UpperAscii(impl_->user));
        p.type = BindType::String;
    }
    return p;
}

PgStatement::~PgStatement()
{
    try {
        Reset();
    } catch (...) {
        // A connection that broke while this statement still had rows: nothing is left to end.
    }
    // Its cursor, if open, is closed before another statement declares one of the same name.
    if (!keepsName_) impl_->freeCursors.push_back(id_);
}

int PgStatement::ParamSlot(std::string_view name) const
{
    for (size_t k = 0; k < names_.size(); ++k)
        if (SameText(names_[k], name)) return static_cast<int>(k);
    return -1;
}

void PgStatement::Bind(std::string_view name, const Value& value, BindType type)
{
    const int slot = ParamSlot(name);
    if (slot >= 0) BindSlot(slot, value, type);
}

void PgStatement::BindSlot(int slot, const Value& value, BindType type)
{
    Param& p = params_.at(static_cast<size_t>(slot));
    p.value = value;
    p.type = type;
}

const std::string& PgStatement::ServerStatement()
{
    std::string key;
    std::vector<Oid> types;
    for (size_t k = 0; k < slots_.size(); ++k) {
        const Param p = SlotValue(k);
        types.push_back(pg::ToParam(p.value, p.type).type);
        key += std::to_string(types.back()) + ",";
    }
    key += '\n' + text_;
    auto it = impl_->prepared.find(key);
    if (it != impl_->prepared.end()) return it->second;
    const std::string name = "zorva_" + std::to_string(++impl_->nextStatement);
    pg::CountRoundTrip();
    PGresult* result = PQprepare(impl_->conn, name.c_str(), text_.c_str(), static_cast<int>(types.size()),
                                 types.empty() ? nullptr : types.data());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        EDatabaseError error = pg::FailureOf(result, impl_->conn, verb_, text_);
        PQclear(result);
        throw error;
    }
    PQclear(result);
    return impl_->prepared.emplace(key, name).first->second;
}

std::string PgStatement::CursorName() const
{
    return "zorva_cursor_" + std::to_string(id_);
}

void PgStatement::ValuesNow(pg::SentValues& out) const
{
    ValuesOf(slots_, out);
}

void PgStatement::ValuesOf(const std::vector<int>& slots, pg::SentValues& out) const
{
    out.texts.reserve(slots.size()); // `values` points into the texts: they never move
    for (const int slot : slots) {
        const Param p = ParamOf(slot);
        out.texts.push_back(pg::ToParam(p.value, p.type));
        const pg::ParamText& t = out.texts.back();
        out.values.push_back(t.null ? nullptr : t.text.c_str());
        out.lengths.push_back(static_cast<int>(t.text.size()));
        out.formats.push_back(t.binary ? 1 : 0);
    }
}

void PgStatement::Send(const std::string& name)
{
    pg::SentValues v;
    ValuesNow(v);
    pg::CountRoundTrip();
    if (!PQsendQueryPrepared(impl_->conn, name.c_str(), static_cast<int>(v.values.size()), v.values.data(),
                             v.lengths.data(), v.formats.data(), 0))
        throw pg::ConnectionError(impl_->conn, false);
}

void PgStatement::Execute()
{
    impl_->CheckOpen();
    Reset();
    columns_.clear();
    columnTypes_.clear();
    rowsAffected_ = 0;
    const bool query = verb_ == "SELECT" || verb_ == "WITH" || verb_ == "VALUES";
    if (block_.empty()) {
        if (!zeroMeansAll_.empty()) text_ = VariantText();
        ++run_;
        // Inside a snapshot a query's rows may have been fetched ahead: answered without the
        // connection, whatever is still on its way to it.
        if (query && impl_->snapshot && impl_->prefetch.Serve(*this)) return;
    }
    impl_->FreeConnection();
    // A query reading in a transaction of its own reads the rest now: this one runs outside it.
    impl_->EndOwnReader();
    if (!block_.empty()) {
        RunBlock();
        return;
    }

    PGconn* conn = impl_->conn;
    const bool inTransaction = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    // Out of a transaction no cursor is left to close: the end of the last one closed them all.
    if (PQtransactionStatus(conn) == PQTRANS_IDLE) impl_->pendingCloses.clear();
    // A query reads through a cursor, a chunk of rows at a time, so that other statements run
    // between its chunks and nothing is held whole. Outside a transaction it reads in one of its own
    // (REPEATABLE READ: one snapshot for all its chunks, as a single statement has), which ends with
    // its rows, or which a snapshot begun while it is read takes over (a report's main query, opened
    // before the print begins, is not run twice).
    if (query && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        OpenCursor(true);
        return;
    }
    if (inTransaction && query) {
        OpenCursor(false);
        return;
    }
    // Anything but a query may change what the next query sees; the end of the transaction ends
    // the snapshot.
    if (!query) impl_->Forget();
    if (EndsOrMarksTransaction(verb_)) impl_->snapshot = false;
    if (inTransaction && !EndsOrMarksTransaction(verb_)) {
        RunInSavepoint();
        return;
    }
    try {
        Send(ServerStatement());
    } catch (...) {
        try {
            EndRun(true);
        } catch (...) {
            // The statement's own failure is the one to report.
        }
        throw;
    }
    PQsetSingleRowMode(conn);
    running_ = true;
    impl_->streaming = this;
    impl_->runInTransaction = inTransaction;
    // The first result tells whether the statement runs at all; a query that fails fails here.
    ReadResult();
}

void PgStatement::OpenCursor(bool ownTransaction)
{
    PGconn* conn = impl_->conn;
    // One round trip (libpq's pipeline): the transaction of its own when it has one, a savepoint,
    // the closes still pending, the declaration (prepared with it the first time), the first chunk
    // and the savepoint's release.
    enum Step { Begin, Close, Savepoint, Prepare, Declare, Fetch, Release };
    std::vector<Step> steps;
    std::vector<Oid> types;
    std::string key;
    for (size_t k = 0; k < slots_.size(); ++k) {
        const Param p = SlotValue(k);
        types.push_back(pg::ToParam(p.value, p.type).type);
        key += std::to_string(types.back()) + ",";
    }
    key += '\n' + text_; // one declaration per "0 means all" form of the text
    key = CursorName() + '\n' + key;
    const auto known = impl_->declared.find(key);
    const std::string name =
        known != impl_->declared.end() ? known->second : "zorva_" + std::to_string(++impl_->nextStatement);
    const std::string declaration = "DECLARE " + CursorName() + " NO SCROLL CURSOR FOR " + text_;
    const std::string fetch = "FETCH FORWARD " + std::to_string(kChunkRows) + " FROM " + CursorName();
    pg::SentValues v;
    ValuesNow(v);
    auto command = [&](const std::string& sql) {
        return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    };
    const std::vector<std::string> closes = impl_->TakePendingCursors(); // while the connection is idle
    pg::CountRoundTrip();
    bool sent = PQenterPipelineMode(conn);
    if (ownTransaction) {
        sent = sent && command("BEGIN ISOLATION LEVEL REPEATABLE READ");
        steps.push_back(Begin);
    }
    sent = sent && command("SAVEPOINT zorva_statement");
    steps.push_back(Savepoint);
    for (const std::string& c : closes) {
        sent = sent && command("CLOSE " + c);
        steps.push_back(Close);
    }
    if (known == impl_->declared.end()) {
        sent = sent && PQsendPrepare(conn, name.c_str(), declaration.c_str(), static_cast<int>(types.size()),
                                     types.empty() ? nullptr : types.data());
        steps.push_back(Prepare);
    }
    sent = sent && PQsendQueryPrepared(conn, name.c_str(), static_cast<int>(v.values.size()), v.values.data(),
                                       v.lengths.data(), v.formats.data(), 0);
    steps.push_back(Declare);
    sent = sent && command(fetch);
    steps.push_back(Fetch);
    sent = sent && command("RELEASE SAVEPOINT zorva_statement");
    steps.push_back(Release);
    sent = sent && PQpipelineSync(conn);

    std::exception_ptr error;
    bool savepointSet = false, prepared = false;
    int received = 0;
    if (!sent) error = std::make_exception_ptr(pg::ConnectionError(conn, false));
    for (size_t k = 0; sent && k < steps.size(); ++k) {
        // Each step's results end with a null one.
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK) {
                if (columns_.empty()) Describe(result);
                received = PQntuples(result);
                for (int r = 0; r < received; ++r)
                    rows_.push_back(ReadRow(result, r));
            } else if (status == PGRES_COMMAND_OK) {
                if (steps[k] == Savepoint) savepointSet = true;
                if (steps[k] == Prepare) prepared = true;
            } else if (status != PGRES_PIPELINE_ABORTED && !error) {
                const std::string& sql = steps[k] == Prepare || steps[k] == Declare ? declaration : text_;
                error = std::make_exception_ptr(pg::FailureOf(result, conn, verb_, sql));
            }
            PQclear(result);
        }
    }
    pg::EndPipeline(conn, sent);
    if (prepared) impl_->declared.emplace(key, name);
    if (error) {
        rows_.clear();
        try {
            if (ownTransaction && PQtransactionStatus(conn) != PQTRANS_IDLE) {
                impl_->Command("ROLLBACK");
            } else if (savepointSet && PQtransactionStatus(conn) != PQTRANS_IDLE) {
                savepoint_ = true;
                EndRun(true);
            }
        } catch (...) {
            // The statement's own failure is the one to report.
        }
        std::rethrow_exception(error);
    }
    if (received == kChunkRows) {
        cursor_ = CursorName();
        if (ownTransaction) impl_->ownReader = this;
        impl_->prefetch.SourceOpened(*this);
    } else {
        impl_->pendingCloses.push_back(CursorName());
        if (ownTransaction) impl_->EndOwnTransaction(); // its rows are all here
        impl_->prefetch.Remember(*this);
        impl_->prefetch.SourceOpened(*this);
    }
}

void PgStatement::TakeOverBySnapshot()
{
    // Its transaction is the snapshot's now: the query reads on in it, and the queries run with
    // values of its rows may follow it (learnt from the rows it hands out from now on).
    impl_->prefetch.SourceOpened(*this);
}

void PgStatement::ReadRestOfCursor()
{
    try {
        while (!cursor_.empty() || chunkAhead_) {
            if (chunkAhead_)
                ReceiveChunk();
            else
                FetchChunk();
        }
    } catch (...) {
        // Raised where its reader asks for its next row.
        pendingError_ = std::current_exception();
    }
}

void PgStatement::RunInSavepoint()
{
    PGconn* conn = impl_->conn;
    enum Step { Savepoint, Close, Prepare, Run, Release };
    std::vector<Step> steps;
    std::vector<Oid> types;
    std::string key;
    for (size_t k = 0; k < slots_.size(); ++k) {
        const Param p = SlotValue(k);
        types.push_back(pg::ToParam(p.value, p.type).type);
        key += std::to_string(types.back()) + ",";
    }
    key += '\n' + text_;
    const auto known = impl_->prepared.find(key);
    const std::string name =
        known != impl_->prepared.end() ? known->second : "zorva_" + std::to_string(++impl_->nextStatement);
    pg::SentValues v;
    ValuesNow(v);
    auto command = [&](const char* sql) {
        return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    };
    const std::vector<std::string> closes = impl_->TakePendingCursors();
    pg::CountRoundTrip();
    bool sent = PQenterPipelineMode(conn);
    sent = sent && command("SAVEPOINT zorva_statement");
    steps.push_back(Savepoint);
    for (const std::string& c : closes) {
        sent = sent && command(("CLOSE " + c).c_str());
        steps.push_back(Close);
    }
    if (known == impl_->prepared.end()) {
        sent = sent && PQsendPrepare(conn, name.c_str(), text_.c_str(), static_cast<int>(types.size()),
                                     types.empty() ? nullptr : types.data());
        steps.push_back(Prepare);
    }
    sent = sent && PQsendQueryPrepared(conn, name.c_str(), static_cast<int>(v.values.size()), v.values.data(),
                                       v.lengths.data(), v.formats.data(), 0);
    steps.push_back(Run);
    sent = sent && command("RELEASE SAVEPOINT zorva_statement");
    steps.push_back(Release);
    sent = sent && PQpipelineSync(conn);

    std::exception_ptr error;
    bool savepointSet = false, prepared = false;
    if (!sent) error = std::make_exception_ptr(pg::ConnectionError(conn, false));
    for (size_t k = 0; sent && k < steps.size(); ++k) {
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK && steps[k] == Run) {
                // A procedure's OUT values.
                Describe(result);
                for (int r = 0; r < PQntuples(result); ++r)
                    rows_.push_back(ReadRow(result, r));
            } else if (status == PGRES_COMMAND_OK) {
                if (steps[k] == Savepoint) savepointSet = true;
                if (steps[k] == Prepare) prepared = true;
                if (steps[k] == Run) rowsAffected_ = std::atoll(PQcmdTuples(result));
            } else if (status != PGRES_PIPELINE_ABORTED && status != PGRES_EMPTY_QUERY && !error) {
                error = std::make_exception_ptr(pg::FailureOf(result, conn, verb_, text_));
            }
            PQclear(result);
        }
    }
    pg::EndPipeline(conn, sent);
    if (prepared) impl_->prepared.emplace(key, name);
    if (!error) return;
    rows_.clear();
    rowsAffected_ = 0;
    if (savepointSet && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        savepoint_ = true;
        try {
            EndRun(true);
        } catch (...) {
            // The statement's own failure is the one to report.
        }
    }
    std::rethrow_exception(error);
}

void PgStatement::FetchChunk()
{
    SendChunk();
    ReceiveChunk();
}

void PgStatement::SendChunk()
{
    impl_->CheckOpen();
    impl_->FreeConnection();
    // One round trip: the chunk inside a savepoint of its own, so a failure in the middle of the rows
    // leaves the transaction usable.
    std::string sql = "SAVEPOINT zorva_statement; " + impl_->TakePending() + "FETCH FORWARD " +
                      std::to_string(kChunkRows) + " FROM " + cursor_ + "; RELEASE SAVEPOINT zorva_statement";
    savepoint_ = true;
    pg::CountRoundTrip();
    chunkSent_ = PQsendQuery(impl_->conn, sql.c_str()) != 0;
    chunkAhead_ = true;
}

void PgStatement::FetchAhead()
{
    SendChunk();
    // Whatever wants the connection first takes the chunk in (ReadRest).
    impl_->streaming = this;
    impl_->runInTransaction = true;
}

void PgStatement::ReceiveChunk()
{
    chunkAhead_ = false;
    if (impl_->streaming == this) impl_->streaming = nullptr;
    while (PGresult* result = chunkSent_ ? PQgetResult(impl_->conn) : nullptr)
        TakeChunkResult(result);
    EndChunk();
}

bool PgStatement::PollChunk()
{
    PGconn* conn = impl_->conn;
    if (!chunkSent_ || !PQconsumeInput(conn)) {
        ReceiveChunk(); // the broken connection is told there
        return true;
    }
    while (!PQisBusy(conn)) {
        PGresult* result = PQgetResult(conn);
        if (!result) {
            chunkAhead_ = false;
            if (impl_->streaming == this) impl_->streaming = nullptr;
            EndChunk();
            return true;
        }
        TakeChunkResult(result);
    }
    return false;
}

void PgStatement::TakeChunkResult(PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK) {
        if (columns_.empty()) Describe(result);
        chunkReceived_ = PQntuples(result);
        for (int r = 0; r < chunkReceived_; ++r)
            rows_.push_back(ReadRow(result, r));
    } else if (status != PGRES_COMMAND_OK && !chunkError_) {
        chunkError_ = std::make_exception_ptr(pg::FailureOf(result, impl_->conn, verb_, text_));
    }
    PQclear(result);
}

void PgStatement::EndChunk()
{
    const int received = std::exchange(chunkReceived_, 0);
    std::exception_ptr error = std::exchange(chunkError_, nullptr);
    if (!chunkSent_ && !error) error = std::make_exception_ptr(pg::ConnectionError(impl_->conn, false));
    if (error) {
        // A cursor declared inside the undone savepoint is gone with it; one declared before stays
        // until the transaction ends, and its name is not given to another statement.
        cursor_.clear();
        keepsName_ = true;
        rows_.clear();
        aheadRows_ = 0;
        try {
            EndRun(true);
            if (impl_->ownReader == this) impl_->EndOwnTransaction();
        } catch (...) {
            // The statement's own failure is the one to report.
        }
        std::rethrow_exception(error);
    }
    savepoint_ = false;
    if (received < kChunkRows) {
        impl_->pendingCloses.push_back(cursor_);
        cursor_.clear();
        if (impl_->ownReader == this) impl_->EndOwnTransaction(); // its rows are all here
    }
    // The chunk's rows follow those its reader has not had yet.
    aheadRows_ = static_cast<size_t>(received);
    if (source_ && received > 0) impl_->prefetch.ChunkRead(*this, rows_.size() - aheadRows_);
}

std::vector<Value> PgStatement::ReadRow(const PGresult* result, int r) const
{
    std::vector<Value> row(columns_.size());
    for (int c = 0; c < static_cast<int>(row.size()); ++c)
        if (!PQgetisnull(result, r, c))
            row[static_cast<size_t>(c)] = pg::FromText(PQgetvalue(result, r, c), PQgetlength(result, r, c),
                                                       columnTypes_[static_cast<size_t>(c)]);
    return row;
}

bool PgStatement::ReadResult()
{
    PGconn* conn = impl_->conn;
    PGresult* result = PQgetResult(conn);
    switch (PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE: {
        if (columns_.empty()) Describe(result);
        rows_.push_back(ReadRow(result, 0));
        PQclear(result);
        return true;
    }
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        if (PQresultStatus(result) == PGRES_TUPLES_OK && columns_.empty()) Describe(result);
        if (PQresultStatus(result) == PGRES_COMMAND_OK) rowsAffected_ = std::atoll(PQcmdTuples(result));
        PQclear(result);
        while ((result = PQgetResult(conn)) != nullptr)
            PQclear(result);
        EndRun(false);
        return false;
    default:
        FailRun(result);
    }
}

void PgStatement::FailRun(PGresult* result)
{
    PGconn* conn = impl_->conn;
    EDatabaseError error = pg::FailureOf(result, conn, verb_, text_);
    PQclear(result);
    while ((result = PQgetResult(conn)) != nullptr)
        PQclear(result);
    try {
        EndRun(true);
    } catch (...) {
        // The statement's own failure is the one to report.
    }
    throw error;
}

void PgStatement::EndRun(bool failed)
{
    running_ = false;
    if (impl_->streaming == this) impl_->streaming = nullptr;
    if (!savepoint_) return;
    savepoint_ = false;
    // A statement that ended the transaction (COMMIT, ROLLBACK) took the savepoint with it.
    if (!impl_->conn || PQtransactionStatus(impl_->conn) == PQTRANS_IDLE) return;
    impl_->Command(failed ? "ROLLBACK TO SAVEPOINT zorva_statement; RELEASE SAVEPOINT zorva_statement"
                          : "RELEASE SAVEPOINT zorva_statement");
}

void PgStatement::Describe(const PGresult* result)
{
    const int n = PQnfields(result);
    columns_.resize(static_cast<size_t>(n));
    columnTypes_.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const Oid type = PQftype(result, c);
        columns_[static_cast<size_t>(c)] = {PQfname(result, c), pg::FieldTypeOf(type, PQfmod(result, c))};
        columnTypes_[static_cast<size_t>(c)] = type;
    }
}

bool PgStatement::Fetch(std::vector<Value>& row)
{
    impl_->CheckOpen();
    if (source_) {
        // The chunk asked for ahead is taken in as soon as it is there, and its followers' runs sent.
        try {
            if (chunkAhead_ && !rows_.empty()) PollChunk();
        } catch (...) {
            pendingError_ = std::current_exception();
        }
        impl_->prefetch.Pump();
    }
    if (rows_.empty()) {
        if (pendingError_) {
            const std::exception_ptr error = pendingError_;
            pendingError_ = nullptr;
            std::rethrow_exception(error);
        }
        if (chunkAhead_) {
            ReceiveChunk();
            if (rows_.empty()) return false;
        } else if (!cursor_.empty()) {
            FetchChunk();
            if (rows_.empty()) return false;
        } else if (!running_ || !ReadResult()) {
            return false;
        }
    }
    if (aheadRows_ > 0 && rows_.size() <= aheadRows_) {
        // The reader enters the chunk read ahead: its followers' runs answer from now.
        aheadRows_ = 0;
        if (source_) impl_->prefetch.ChunkEntered(*this);
    }
    // A query others follow asks for its next chunk now, and the server prepares it (and then its
    // followers' runs) while this one is read.
    if (source_ && !cursor_.empty() && !chunkAhead_ && aheadRows_ == 0) FetchAhead();
    if (source_) {
        // The rows its followers' values may come from.
        if (recent_.size() == 3) {
            recent_.push_back(std::move(recent_.front()));
            recent_.pop_front();
            recent_.back() = rows_.front();
        } else {
            recent_.push_back(rows_.front());
        }
    }
    row = std::move(rows_.front());
    rows_.pop_front();
    return true;
}

void PgStatement::ReadRest()
{
    try {
        if (chunkAhead_) ReceiveChunk();
        while (running_)
            ReadResult();
    } catch (...) {
        pendingError_ = std::current_exception();
    }
}

void PgStatement::Reset()
{
    if (source_) impl_->prefetch.SourceClosed(*this);
    if (chunkAhead_) {
        // The chunk asked for ahead is read and dropped.
        chunkAhead_ = false;
        if (impl_->streaming == this) impl_->streaming = nullptr;
        bool failed = std::exchange(chunkError_, nullptr) != nullptr;
        chunkReceived_ = 0;
        while (PGresult* result = chunkSent_ && impl_->conn ? PQgetResult(impl_->conn) : nullptr) {
            failed = failed || PQresultStatus(result) == PGRES_FATAL_ERROR;
            PQclear(result);
        }
        if (failed) {
            cursor_.clear();
            keepsName_ = true;
        } else {
            savepoint_ = false; // released by the request itself
        }
        EndRun(failed);
    }
    rows_.clear();
    aheadRows_ = 0;
    pendingError_ = nullptr;
    if (!cursor_.empty()) {
        // Closed with the next command the connection sends: no round trip of its own.
        impl_->pendingCloses.push_back(cursor_);
        cursor_.clear();
    }
    if (impl_->ownReader == this) impl_->EndOwnTransaction();
    if (!running_) return;
    PGconn* conn = impl_->conn;
    if (!conn) {
        running_ = savepoint_ = false;
        return;
    }
    bool cancelled = false, failed = false;
    int dropped = 0;
    while (PGresult* result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_FATAL_ERROR) failed = true;
        PQclear(result);
        if (status == PGRES_SINGLE_TUPLE && ++dropped == kRowsBeforeCancel && !cancelled) {
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char message[256];
                PQcancel(cancel, message, sizeof message);
                PQfreeCancel(cancel);
            }
            cancelled = true;
        }
    }
    EndRun(failed);
}

} // namespace zorva
