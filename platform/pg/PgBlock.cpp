// A PL/SQL block of several statements on the server (PgDriver.h), as Oracle runs it: its statements
// in order, each with its own parameters taken from the block's values, as one unit. Inside the
// caller's transaction the block runs in a savepoint of its own; outside one, in one transaction of
// its own (what a pipeline without BEGIN runs in, up to its sync). Either way it is one round trip
// (libpq's pipeline: each statement prepared with it the first time), and a failing statement
// gives its error in Oracle's words and leaves nothing of the statements before it. A query in a
// block runs and gives no rows, as on the embedded engine.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <cstdlib>
#include <exception>
#include <map>

namespace zorva {
namespace {

constexpr const char* kSavepoint = "SAVEPOINT zorva_block";
constexpr const char* kRelease = "RELEASE SAVEPOINT zorva_block";

std::string Verb(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '('))
        ++i;
    size_t j = i;
    while (j < sql.size() && ((sql[j] >= 'a' && sql[j] <= 'z') || (sql[j] >= 'A' && sql[j] <= 'Z')))
        ++j;
    return UpperAscii(sql.substr(i, j - i));
}

} // namespace

std::string pg::CallText(const oracle::Step& call)
{
    const std::string args = call.text.sql.size() > 7 ? call.text.sql.substr(7) : std::string();
    return (call.routine.isFunction ? "SELECT " : "CALL ") +
           oracle::PostgresDialect().Routine(call.routine.name, args);
}

std::vector<pg::BlockStep> pg::BlockSteps(const oracle::Program& program, PGconn* conn)
{
    std::vector<BlockStep> steps;
    for (const oracle::Step& step : program.steps) {
        BlockStep s;
        switch (step.kind) {
        case oracle::Step::Sql:
            // "0 means all" conditions as written: right for any value.
            s.text = step.text.sql;
            s.slots = step.text.slots;
            break;
        case oracle::Step::Call:
            s.text = CallText(step);
            s.slots = step.text.slots;
            break;
        case oracle::Step::SetRole:
            CheckRolePassword(conn, step.role, step.password);
            s.text = "SET ROLE " + oracle::PostgresDialect().Ident(step.role);
            break;
        case oracle::Step::Nothing:
            continue;
        default:
            // Never the text in the error: a CREATE ROLE holds a password.
            throw OracleError(6550, "PLS-00103: this statement does not run on this server", "");
        }
        s.verb = Verb(s.text);
        steps.push_back(std::move(s));
    }
    return steps;
}

void PgStatement::RunBlock()
{
    PGconn* conn = impl_->conn;
    // What the block writes may change what the next query sees.
    impl_->Forget();
    const bool inTransaction = PQtransactionStatus(conn) != PQTRANS_IDLE;
    // Out of a transaction no cursor is left to close: the end of the last one closed them all.
    if (!inTransaction) impl_->pendingCloses.clear();
    const std::vector<std::string> closes = impl_->TakePendingCursors();

    // What was sent, in order: each gives its results, then a null one.
    struct Sent {
        enum Kind { Command, Prepare, Run } kind;
        std::string command; // Command: its text
        size_t step = 0;     // Prepare, Run: which statement
        std::string key;     // Prepare: the statement's text and kinds of values (Impl::prepared)
        std::string name;    // Prepare: the server statement
    };
    std::vector<Sent> sent;
    std::map<std::string, std::string> preparing; // key -> name, prepared by this pipeline
    auto command = [&](const std::string& sql) {
        sent.push_back({Sent::Command, sql, 0, "", ""});
        return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    pg::CountRoundTrip();
    bool ok = PQenterPipelineMode(conn) == 1;
    if (inTransaction) ok = ok && command(kSavepoint);
    for (const std::string& c : closes)
        ok = ok && command("CLOSE " + c);
    for (size_t s = 0; ok && s < block_.size(); ++s) {
        const pg::BlockStep& step = block_[s];
        pg::SentValues v;
        ValuesOf(step.slots, v);
        std::vector<Oid> types;
        std::string key;
        for (const pg::ParamText& t : v.texts) {
            types.push_back(t.type);
            key += std::to_string(t.type) + ",";
        }
        key += '\n' + step.text;
        std::string name;
        if (const auto known = impl_->prepared.find(key); known != impl_->prepared.end()) {
            name = known->second;
        } else if (const auto now = preparing.find(key); now != preparing.end()) {
            name = now->second;
        } else {
            name = "zorva_" + std::to_string(++impl_->nextStatement);
            preparing.emplace(key, name);
            sent.push_back({Sent::Prepare, "", s, key, name});
            ok = PQsendPrepare(conn, name.c_str(), step.text.c_str(), static_cast<int>(types.size()),
                               types.empty() ? nullptr : types.data()) == 1;
        }
        sent.push_back({Sent::Run, "", s, "", ""});
        ok = ok && PQsendQueryPrepared(conn, name.c_str(), static_cast<int>(v.values.size()), v.values.data(),
                                       v.lengths.data(), v.formats.data(), 0) == 1;
    }
    if (inTransaction) ok = ok && command(kRelease);
    ok = ok && PQpipelineSync(conn) == 1;

    std::exception_ptr error;
    std::int64_t affected = 0;
    if (!ok) error = std::make_exception_ptr(pg::ConnectionError(conn, false));
    for (size_t k = 0; ok && k < sent.size(); ++k) {
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            const Sent& what = sent[k];
            if (status == PGRES_COMMAND_OK) {
                // A statement the server keeps even when the block is undone.
                if (what.kind == Sent::Prepare) impl_->prepared.emplace(what.key, what.name);
                if (what.kind == Sent::Run) affected += std::atoll(PQcmdTuples(result));
            } else if (status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED &&
                       status != PGRES_EMPTY_QUERY && !error) {
                // The first failure is the block's; what follows it did not run.
                const bool statement = what.kind != Sent::Command;
                const std::string& text = statement ? block_[what.step].text : what.command;
                error = std::make_exception_ptr(
                    pg::FailureOf(result, conn, statement ? block_[what.step].verb : std::string(), text));
            }
            PQclear(result);
        }
    }
    pg::EndPipeline(conn, ok);
    if (!error) {
        rowsAffected_ = affected;
        return;
    }
    // Outside a transaction the sync undid the block. Inside the caller's, the failure left the
    // transaction failed: back to before the block, and the transaction goes on.
    if (inTransaction && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_INERROR) {
        try {
            impl_->Command(std::string("ROLLBACK TO ") + kSavepoint + "; " + kRelease);
        } catch (...) {
            // The block's own failure is the one to report.
        }
    }
    std::rethrow_exception(error);
}

} // namespace zorva
