// The connection of the driver "POSTGRESQL" (PgDriver.h): login, the session's settings, the
// transaction, and the driver's registration.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <atomic>
#include <utility>

namespace zorva {

PgConnection::Impl::~Impl()
{
    Disconnect();
}

void PgConnection::Impl::CheckOpen() const
{
    if (!conn) throw EDatabaseError("Database connection is closed");
}

void PgConnection::Impl::FreeConnection()
{
    if (streaming) streaming->ReadRest();
    if (commitSent) {
        commitSent = false;
        runInTransaction = false;
        // The end of a query's own transaction: a failure here is the connection's, which the next
        // statement meets.
        while (PGresult* result = PQgetResult(conn))
            PQclear(result);
    }
    prefetch.Complete();
}

void PgConnection::Impl::EndOwnTransaction()
{
    ownReader = nullptr;
    FreeConnection();
    if (!conn || PQtransactionStatus(conn) == PQTRANS_IDLE) return;
    pendingCloses.clear(); // the COMMIT closes them
    pg::CountRoundTrip();
    commitSent = PQsendQuery(conn, "COMMIT") == 1;
    runInTransaction = false;
}

void PgConnection::Impl::EndOwnReader()
{
    if (!ownReader) return;
    ownReader->ReadRestOfCursor(); // ends the transaction with its last chunk (or its failure)
    if (ownReader) EndOwnTransaction();
    FreeConnection();
}

std::vector<std::string> PgConnection::Impl::TakePendingCursors()
{
    std::vector<std::string> names;
    names.swap(pendingCloses);
    if (!conn || PQtransactionStatus(conn) != PQTRANS_INTRANS) names.clear();
    return names;
}

std::string PgConnection::Impl::TakePending()
{
    std::string sql;
    for (const std::string& name : TakePendingCursors())
        sql += "CLOSE " + name + "; ";
    return sql;
}

void PgConnection::Impl::Command(const std::string& sql)
{
    CheckOpen();
    FreeConnection();
    // Out of a transaction no cursor is left to close: the end of the last one closed them all.
    if (PQtransactionStatus(conn) == PQTRANS_IDLE) pendingCloses.clear();
    pg::CountRoundTrip();
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        PQclear(result);
        return;
    }
    EDatabaseError error = pg::FailureOf(result, conn, "", sql);
    PQclear(result);
    throw error;
}

void PgConnection::Impl::Forget()
{
    prefetch.Forget();
    translations.clear();
}

void PgConnection::Impl::Disconnect()
{
    if (conn) PQfinish(conn);
    conn = nullptr;
    streaming = nullptr;
    ownReader = nullptr;
    commitSent = false;
    prepared.clear();
    declared.clear();
    pendingCloses.clear();
    Forget();
    snapshot = false;
}

PgConnection::PgConnection(const std::string& conninfo, const std::string& user, const std::string& password)
    : impl_(std::make_shared<Impl>())
{
    // The address comes first and is expanded (URI or key=value); what follows overrides it.
    std::vector<const char*> keys{"dbname", "fallback_application_name", "client_encoding"};
    std::vector<const char*> values{conninfo.c_str(), "zorva", "UTF8"};
    if (!user.empty()) {
        keys.push_back("user");
        values.push_back(user.c_str());
    }
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = pg::Login(keys.data(), values.data());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        EDatabaseError error = pg::ConnectionError(conn, true);
        if (conn) PQfinish(conn);
        throw error;
    }
    impl_->conn = conn;
    // The server's notices ("drop cascades to ...") are not errors and are nobody's output.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    impl_->user = PQuser(conn);
    // The forms this driver reads values in, whatever the server's defaults (floats exact to the last
    // bit: the shortest exact text from PostgreSQL 12, 17 digits before).
    impl_->Command("SET datestyle TO ISO; SET bytea_output TO hex; SET extra_float_digits TO 3");
}

PgConnection::~PgConnection()
{
    Close();
}

std::unique_ptr<Statement> PgConnection::Prepare(const std::string& sql)
{
    impl_->CheckOpen();
    return std::make_unique<PgStatement>(impl_, sql, PgStatement::Mode::Oracle);
}

std::unique_ptr<Statement> PgConnection::PrepareReadOnly(const std::string& sql)
{
    impl_->CheckOpen();
    return std::make_unique<PgStatement>(impl_, sql, PgStatement::Mode::OracleReadOnly);
}

std::unique_ptr<Statement> PgConnection::PrepareNative(const std::string& sql)
{
    impl_->CheckOpen();
    return std::make_unique<PgStatement>(impl_, sql, PgStatement::Mode::Native);
}

void PgConnection::RunScript(const std::string& sql)
{
    impl_->EndOwnReader();
    impl_->Forget();
    impl_->Command(sql);
}

bool PgConnection::IsOpen() const
{
    return impl_->conn != nullptr;
}

void PgConnection::Close()
{
    impl_->Disconnect();
}

std::string PgConnection::UserName() const
{
    return UpperAscii(impl_->user);
}

void PgConnection::StartTransaction()
{
    impl_->EndOwnReader();
    impl_->Forget();
    impl_->snapshot = false;
    impl_->Command("BEGIN");
}

void PgConnection::Commit()
{
    impl_->EndOwnReader();
    impl_->Forget();
    impl_->snapshot = false;
    impl_->Command("COMMIT");
}

void PgConnection::Rollback()
{
    impl_->EndOwnReader();
    impl_->Forget();
    impl_->snapshot = false;
    impl_->Command("ROLLBACK");
}

void PgConnection::BeginSnapshot()
{
    if (snapshotDepth_++ > 0) return;
    ownSnapshot_ = !InTransaction();
    if (!ownSnapshot_) return;
    try {
        impl_->Forget();
        if (PgStatement* reading = impl_->ownReader) {
            // A query opened before the snapshot (a report's main query, opened before the print
            // begins) reads in a transaction of its own at REPEATABLE READ: that transaction is the
            // snapshot, and the query reads on in it.
            impl_->ownReader = nullptr;
            impl_->snapshot = true;
            reading->TakeOverBySnapshot();
            return;
        }
        impl_->Command("BEGIN ISOLATION LEVEL REPEATABLE READ");
        impl_->snapshot = true;
    } catch (...) {
        snapshotDepth_ = 0;
        ownSnapshot_ = false;
        throw;
    }
}

void PgConnection::EndSnapshot()
{
    if (snapshotDepth_ == 0 || --snapshotDepth_ > 0) return;
    const bool own = std::exchange(ownSnapshot_, false);
    impl_->Forget();
    impl_->snapshot = false;
    if (own && InTransaction()) impl_->Command("COMMIT");
}

bool PgConnection::InTransaction() const
{
    if (!impl_->conn) return false;
    // A query's transaction of its own is none of the caller's.
    if (impl_->ownReader || impl_->commitSent) return false;
    const PGTransactionStatusType status = PQtransactionStatus(impl_->conn);
    if (status == PQTRANS_ACTIVE) return impl_->runInTransaction;
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

std::unique_ptr<Connection> PgDriver::Connect(const Strings& params)
{
    const std::string address = params.Values("SERVER NAME");
    if (address.empty()) throw EDatabaseError("No server address (SERVER NAME) for the driver POSTGRESQL");
    return std::make_unique<PgConnection>(address, params.Values("USER NAME"), params.Values("PASSWORD"));
}

void RegisterPgDriver()
{
    RegisterDriver("POSTGRESQL", [] { return std::make_unique<PgDriver>(); });
}

namespace {
std::atomic<std::uint64_t> roundTrips{0};
}

void pg::EndPipeline(PGconn* conn, bool sent)
{
    while (PGresult* result = sent ? PQgetResult(conn) : nullptr) {
        const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (sync) break;
    }
    PQexitPipelineMode(conn);
}

void pg::CountRoundTrip()
{
    roundTrips.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t PgRoundTrips()
{
    return roundTrips.load(std::memory_order_relaxed);
}

} // namespace zorva
