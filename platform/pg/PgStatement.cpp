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

} // namespace

PgStatement::PgStatement(std::shared_ptr<PgConnection::Impl> impl, const std::string& sql)
    : impl_(std::move(impl)), verb_(FirstWord(sql))
{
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

const std::string& PgStatement::ServerStatement()
{
    std::string key;
    std::vector<Oid> types;
    for (const Param& p : params_) {
        types.push_back(pg::ToParam(p.value, p.type).type);
        key += std::to_string(types.back()) + ",";
    }
    key += '\n' + text_;
    auto it = impl_->prepared.find(key);
    if (it != impl_->prepared.end()) return it->second;
    const std::string name = "zorva_" + std::to_string(++impl_->nextStatement);
    PGresult* result = PQprepare(impl_->conn, name.c_str(), text_.c_str(), static_cast<int>(types.size()),
                                 types.empty() ? nullptr : types.data());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        EDatabaseError error = result && PQresultErrorField(result, PG_DIAG_SQLSTATE)
                                   ? pg::ErrorOf(result, verb_, text_)
                                   : pg::ConnectionError(impl_->conn, false);
        PQclear(result);
        throw error;
    }
    PQclear(result);
    return impl_->prepared.emplace(key, name).first->second;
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
    if (inTransaction) {
        impl_->Command("SAVEPOINT zorva_statement");
        savepoint_ = true;
    }
    std::vector<pg::ParamText> texts;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    try {
        const std::string& name = ServerStatement();
        texts.reserve(params_.size());
        for (const Param& p : params_) {
            texts.push_back(pg::ToParam(p.value, p.type));
            const pg::ParamText& t = texts.back();
            values.push_back(t.null ? nullptr : t.text.c_str());
            lengths.push_back(static_cast<int>(t.text.size()));
            formats.push_back(t.binary ? 1 : 0);
        }
        if (!PQsendQueryPrepared(conn, name.c_str(), static_cast<int>(values.size()), values.data(),
                                 lengths.data(), formats.data(), 0))
            throw pg::ConnectionError(conn, false);
    } catch (...) {
        EndRun(true);
        throw;
    }
    PQsetSingleRowMode(conn);
    running_ = true;
    impl_->streaming = this;
    impl_->runInTransaction = inTransaction;
    // The first result tells whether the statement runs at all; a query that fails fails here.
    ReadResult();
}

bool PgStatement::ReadResult()
{
    PGconn* conn = impl_->conn;
    PGresult* result = PQgetResult(conn);
    switch (PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE: {
        if (columns_.empty()) Describe(result);
        std::vector<Value> row(columns_.size());
        for (int c = 0; c < static_cast<int>(row.size()); ++c)
            if (!PQgetisnull(result, 0, c))
                row[static_cast<size_t>(c)] =
                    pg::FromText(PQgetvalue(result, 0, c), PQgetlength(result, 0, c),
                                 columnTypes_[static_cast<size_t>(c)]);
        PQclear(result);
        rows_.push_back(std::move(row));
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
    if (!impl_->conn) return;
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
        if (!running_ || !ReadResult()) return false;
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
