// A statement of the driver "POSTGRESQL" (PgDriver.h): its text with "$n" parameters, the values
// bound, one run at a time in libpq's single-row mode, and the savepoint that gives a statement
// inside a transaction Oracle's statement-level rollback.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/SqlParams.h"

#include <cstdlib>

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

} // namespace

PgStatement::PgStatement(std::shared_ptr<PgConnection::Impl> impl, const std::string& sql)
    : impl_(std::move(impl)), verb_(FirstWord(sql))
{
    id_ = ++impl_->nextCursor;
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
}

PgStatement::~PgStatement()
{
    try {
        Reset();
    } catch (...) {
        // A connection that broke while this statement still had rows: nothing is left to end.
    }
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

const std::string& PgStatement::ServerStatement(bool cursor)
{
    std::string key;
    std::vector<Oid> types;
    for (const Param& p : params_) {
        types.push_back(pg::ToParam(p.value, p.type).type);
        key += std::to_string(types.back()) + ",";
    }
    // A cursor's declaration names the cursor, which is this statement's own.
    auto& cache = cursor ? declared_ : impl_->prepared;
    if (!cursor) key += '\n' + text_;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const std::string name = "zorva_" + std::to_string(++impl_->nextStatement);
    const std::string text = cursor ? "DECLARE " + CursorName() + " NO SCROLL CURSOR FOR " + text_ : text_;
    PGresult* result = PQprepare(impl_->conn, name.c_str(), text.c_str(), static_cast<int>(types.size()),
                                 types.empty() ? nullptr : types.data());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        EDatabaseError error = result && PQresultErrorField(result, PG_DIAG_SQLSTATE)
                                   ? pg::ErrorOf(result, verb_, text)
                                   : pg::ConnectionError(impl_->conn, false);
        PQclear(result);
        throw error;
    }
    PQclear(result);
    return cache.emplace(key, name).first->second;
}

std::string PgStatement::CursorName() const
{
    return "zorva_cursor_" + std::to_string(id_);
}

void PgStatement::Send(const std::string& name)
{
    std::vector<pg::ParamText> texts;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    texts.reserve(params_.size());
    for (const Param& p : params_) {
        texts.push_back(pg::ToParam(p.value, p.type));
        const pg::ParamText& t = texts.back();
        values.push_back(t.null ? nullptr : t.text.c_str());
        lengths.push_back(static_cast<int>(t.text.size()));
        formats.push_back(t.binary ? 1 : 0);
    }
    if (!PQsendQueryPrepared(impl_->conn, name.c_str(), static_cast<int>(values.size()), values.data(),
                             lengths.data(), formats.data(), 0))
        throw pg::ConnectionError(impl_->conn, false);
}

void PgStatement::Execute()
{
    impl_->CheckOpen();
    Reset();
    impl_->FreeConnection();
    columns_.clear();
    columnTypes_.clear();
    rowsAffected_ = 0;

    PGconn* conn = impl_->conn;
    const bool inTransaction = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    if (inTransaction && !EndsOrMarksTransaction(verb_)) {
        impl_->Command("SAVEPOINT zorva_statement");
        savepoint_ = true;
    }
    // Inside a transaction a query reads through a cursor, a chunk of rows at a time, so that other
    // statements run between its chunks and nothing is held whole.
    const bool cursor = inTransaction && (verb_ == "SELECT" || verb_ == "WITH" || verb_ == "VALUES");
    try {
        const std::string& name = ServerStatement(cursor);
        Send(name);
        if (cursor) {
            PGresult* result = PQgetResult(conn);
            if (PQresultStatus(result) != PGRES_COMMAND_OK) {
                EDatabaseError error = result && PQresultErrorField(result, PG_DIAG_SQLSTATE)
                                           ? pg::ErrorOf(result, verb_, text_)
                                           : pg::ConnectionError(conn, false);
                PQclear(result);
                while ((result = PQgetResult(conn)) != nullptr)
                    PQclear(result);
                throw error;
            }
            PQclear(result);
            while ((result = PQgetResult(conn)) != nullptr)
                PQclear(result);
        }
    } catch (...) {
        try {
            EndRun(true);
        } catch (...) {
            // The statement's own failure is the one to report.
        }
        throw;
    }
    if (cursor) {
        cursor_ = CursorName();
        FetchChunk(true);
        return;
    }
    PQsetSingleRowMode(conn);
    running_ = true;
    impl_->streaming = this;
    impl_->runInTransaction = inTransaction;
    // The first result tells whether the statement runs at all; a query that fails fails here.
    ReadResult();
}

void PgStatement::FetchChunk(bool first)
{
    impl_->CheckOpen();
    impl_->FreeConnection();
    PGconn* conn = impl_->conn;
    // One round trip: the chunk inside a savepoint of its own (the first one's was set before the
    // cursor was declared), so a failure in the middle of the rows leaves the transaction usable.
    std::string sql = impl_->TakePending();
    if (!first) sql += "SAVEPOINT zorva_statement; ";
    sql += "FETCH FORWARD " + std::to_string(kChunkRows) + " FROM " + cursor_ +
           "; RELEASE SAVEPOINT zorva_statement";
    savepoint_ = true;
    int received = 0;
    std::exception_ptr error;
    const bool sent = PQsendQuery(conn, sql.c_str());
    if (!sent) error = std::make_exception_ptr(pg::ConnectionError(conn, false));
    while (PGresult* result = sent ? PQgetResult(conn) : nullptr) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK) {
            if (columns_.empty()) Describe(result);
            received = PQntuples(result);
            for (int r = 0; r < received; ++r)
                rows_.push_back(ReadRow(result, r));
        } else if (status != PGRES_COMMAND_OK && !error) {
            error = std::make_exception_ptr(PQresultErrorField(result, PG_DIAG_SQLSTATE)
                                                ? pg::ErrorOf(result, verb_, text_)
                                                : pg::ConnectionError(conn, false));
        }
        PQclear(result);
    }
    if (error) {
        // A cursor declared inside the undone savepoint is gone with it; one declared before stays
        // until the transaction ends.
        cursor_.clear();
        rows_.clear();
        try {
            EndRun(true);
        } catch (...) {
            // The statement's own failure is the one to report.
        }
        std::rethrow_exception(error);
    }
    savepoint_ = false;
    if (received < kChunkRows) {
        impl_->pendingCloses += "CLOSE " + cursor_ + "; ";
        cursor_.clear();
    }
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
    EDatabaseError error = result && PQresultErrorField(result, PG_DIAG_SQLSTATE)
                               ? pg::ErrorOf(result, verb_, text_)
                               : pg::ConnectionError(conn, false);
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
    if (rows_.empty()) {
        if (pendingError_) {
            const std::exception_ptr error = pendingError_;
            pendingError_ = nullptr;
            std::rethrow_exception(error);
        }
        if (!cursor_.empty()) {
            FetchChunk(false);
            if (rows_.empty()) return false;
        } else if (!running_ || !ReadResult()) {
            return false;
        }
    }
    row = std::move(rows_.front());
    rows_.pop_front();
    return true;
}

void PgStatement::ReadRest()
{
    try {
        while (running_)
            ReadResult();
    } catch (...) {
        pendingError_ = std::current_exception();
    }
}

void PgStatement::Reset()
{
    rows_.clear();
    pendingError_ = nullptr;
    if (!cursor_.empty()) {
        // Closed with the next command the connection sends: no round trip of its own.
        impl_->pendingCloses += "CLOSE " + cursor_ + "; ";
        cursor_.clear();
    }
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
