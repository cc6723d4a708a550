// What the files of the PostgreSQL driver share (PgDriver.h describes the driver): the connection's
// state, the statement, the error map and the conversions between values and libpq's text.
#pragma once

#include "platform/core/Exceptions.h"
#include "platform/db/Driver.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleTranslator.h"

#include <libpq-fe.h>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorva {

class PgStatement;
namespace pg {
struct SentValues;
struct ParamText;

// One statement of a PL/SQL block as the server runs it (PgBlock.cpp).
struct BlockStep {
    std::string text;       // the server's SQL, "$n" for its parameters
    std::vector<int> slots; // per "$k": an index into the block's parameters, or an oracle::HiddenParam
    std::string verb;       // its first word, in capitals
};
} // namespace pg

// A query run again and again with values taken from the current row of another query that is read
// forward (a report's per-invoice query beside its main query), and the rows fetched ahead for it
// (PgPrefetch.cpp). Inside a snapshot nothing can change the rows under us, so when the reading
// query brings its next chunk of rows, the follower runs once for all those rows' values (a LATERAL
// join over an array per value) and its coming runs are answered from those rows.
class PgPrefetch {
public:
    explicit PgPrefetch(PgConnection::Impl& impl) : impl_(impl) {}
    ~PgPrefetch();
    PgPrefetch(const PgPrefetch&) = delete;
    PgPrefetch& operator=(const PgPrefetch&) = delete;
    // A run of `s` inside a snapshot: learns whether its values come from a reading query's row,
    // and answers it from the rows fetched ahead when it can (true: `s` holds its rows).
    bool Serve(PgStatement& s);
    // The reading query `source` has read its next chunk (its rows from `from` on), ahead of its
    // reader: every follower of it is sent to run for the chunk, without waiting.
    void ChunkRead(PgStatement& source, size_t from);
    // The reader of `source` enters that chunk: the runs sent for it are taken in and answer from now.
    void ChunkEntered(PgStatement& source);
    // Moves what the server has sent so far into libpq's buffer (never waits).
    void Pump();
    // Takes in the runs still on their way (anything else that wants the connection calls it first).
    void Complete();
    // A statement that may be a reading query starts or ends a run.
    void SourceOpened(PgStatement& source);
    void SourceClosed(PgStatement& source);
    // A query's run read whole with its first chunk: a run of the same text with the same values
    // is answered from its rows until something changes.
    void Remember(PgStatement& s);
    // Something may have changed (a write, the end of the snapshot): nothing fetched ahead stays.
    void Forget();

    struct Follower;
    struct Rows;

private:
    // A run's values as sent, its kinds and text (what names its follower) and its key (text and
    // values: what names its rows); false for a run like no other (SYSDATE, bytes).
    struct RunValues {
        std::vector<pg::ParamText> values;
        std::vector<Value> raw;
        std::vector<BindType> binds;
        std::string kinds, key;
    };
    bool RunOf(const PgStatement& s, RunValues& run) const;
    // Whether runs of the text with the same values give the same rows (no volatile function, no lock).
    bool Stable(const std::string& text);
    void Keep(const std::string& key, std::shared_ptr<const Rows> rows);
    // The types the server reads the follower's values as, asked once; false when unknown.
    bool Describe(Follower& f);
    // Runs each follower for the keys of `source`'s rows at hand (recent and still to be read), and
    // waits for the rows.
    void Run(PgStatement& source, const std::vector<Follower*>& followers);
    // Sends each follower's run for the keys of `source`'s rows from `from` on (and of its recent rows
    // when `now`): the rows are taken in by Complete, into current_ when `now`, else into ahead_.
    void Send(PgStatement& source, const std::vector<Follower*>& followers, size_t from, bool now);
    PgConnection::Impl& impl_;
    std::map<std::string, std::shared_ptr<Follower>> followers_;         // by the follower's text and kinds
    std::map<std::string, std::shared_ptr<const Rows>> current_, older_; // by text and values of a run
    std::vector<PgStatement*> sources_;                                  // reading queries with rows to come
    std::map<std::string, bool> stable_;                                 // by text: the answers of Stable
    size_t currentRows_ = 0; // rows in current_, each run counting one more
    // Runs read whole with their first chunk, answering the same run again (Remember).
    std::map<std::string, std::shared_ptr<const Rows>> remembered_;
    size_t rememberedRows_ = 0;
    // The runs sent for the chunk a source has read ahead of its reader, and what is on its way.
    std::map<std::string, std::shared_ptr<const Rows>> ahead_;
    size_t aheadRows_ = 0;
    const PgStatement* aheadFor_ = nullptr; // the source whose chunk they are for
    struct Pending;
    std::shared_ptr<Pending> pending_;      // a pipeline of runs sent and not read yet
};

// What the Oracle translator asks of the server (PgCatalog.cpp), for one translation: each answer is
// asked once and kept while the text is translated.
class PgCatalog : public oracle::Catalog {
public:
    PgCatalog(PGconn* conn, std::string user) : conn_(conn), user_(std::move(user)) {}
    std::optional<std::string> ResolveTable(const std::string& name) override;
    std::vector<std::string> Columns(const std::string& physical) override;
    std::string ColumnType(const std::string& physical, const std::string& column) override;
    std::optional<oracle::RoutineInfo> FindRoutine(const std::string& dottedName) override;
    std::string CurrentSchema() override;
    bool StoresRows(const std::string& physical) override;

private:
    PGconn* conn_;
    std::string user_;
    std::map<std::string, std::vector<std::string>> columns_; // physical table -> its columns
    std::map<std::string, std::string> types_;                // "physical\ncolumn" -> declared type
};

// clang-format off
struct PgConnection::Impl {
    PGconn* conn = nullptr;                     // none once closed
    std::string user;                           // the login user, as the server names it
    std::map<std::string, std::string> prepared; // text and kinds of its values -> server statement name
    int nextStatement = 0;                      // numbers the server statements
    PgStatement* streaming = nullptr;           // the statement whose rows are still arriving
    PgStatement* ownReader = nullptr;           // a query read in a transaction the driver began for it
    bool commitSent = false;                    // that transaction's COMMIT, sent and not yet read
    bool runInTransaction = false;              // that statement started inside a transaction
    int nextCursor = 0;                         // numbers the statements' cursors
    std::vector<int> freeCursors;               // numbers of statements that are gone, to use again
    std::map<std::string, std::string> declared; // cursor, kinds of values and text -> server statement
    std::vector<std::string> pendingCloses;     // cursors let go, closed with the next command sent
    bool snapshot = false;                      // a snapshot of our own (REPEATABLE READ) is open
    PgPrefetch prefetch{*this};                 // runs of per-row queries fetched ahead in it
    // A text's translation, kept while the snapshot lasts (the catalog it asked cannot change).
    struct Translation {
        std::vector<std::string> names;
        std::vector<int> slots;
        std::string text, written;
        std::vector<oracle::ZeroMeansAll> zeroMeansAll;
        std::string verb;
    };
    std::map<std::string, Translation> translations; // by "R" or "W" (read-only or not) and the text

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl();
    // Raises "Database connection is closed" when it is.
    void CheckOpen() const;
    // Makes the statement that is still reading rows read the rest, and takes in the runs fetched
    // ahead that are still on their way, so the connection is free.
    void FreeConnection();
    // Runs a command without rows and without parameters (SAVEPOINT, BEGIN ...); raises its error.
    void Command(const std::string& sql);
    // Ends the transaction of ownReader (its rows all read, or let go): its COMMIT is sent, and read
    // by the next use of the connection.
    void EndOwnTransaction();
    // Something else wants the connection outside ownReader's transaction: it reads its rest first.
    void EndOwnReader();
    // The pending closes, taken, as commands ("CLOSE c; ") or as cursor names: none when no
    // transaction is open (its end closed the cursors).
    std::string TakePending();
    std::vector<std::string> TakePendingCursors();
    void Disconnect();
    // Something may have changed what a query sees or how a text translates (a write, the end of
    // the snapshot): nothing fetched ahead and no translation stays.
    void Forget();
};
// clang-format on

class PgStatement : public Statement {
public:
    // How a text is taken: Oracle's, translated for the server; Oracle's and refused unless it only
    // reads (one query); or the server's own.
    enum class Mode { Oracle, OracleReadOnly, Native };
    PgStatement(std::shared_ptr<PgConnection::Impl> impl, const std::string& sql, Mode mode);
    ~PgStatement() override;

    const std::vector<std::string>& ParamNames() const override { return names_; }
    void Bind(std::string_view name, const Value& value, BindType type) override;
    int ParamSlot(std::string_view name) const override;
    void BindSlot(int slot, const Value& value, BindType type) override;
    void Execute() override;
    int ColumnCount() const override { return static_cast<int>(columns_.size()); }
    const ColumnInfo& Column(int index) const override { return columns_.at(static_cast<size_t>(index)); }
    bool Fetch(std::vector<Value>& row) override;
    std::int64_t RowsAffected() const override { return rowsAffected_; }
    void Reset() override;

    // Reads every row still to come into the statement's own buffer (the connection is wanted).
    void ReadRest();
    // A query reading in a transaction of its own: a snapshot begun now takes it over.
    void TakeOverBySnapshot();
    // Reads every chunk still to come into the statement's own buffer; a failure is raised at the
    // reader's next row.
    void ReadRestOfCursor();

private:
    friend class PgPrefetch;
    // What Execute sends for one parameter.
    struct Param {
        Value value;
        BindType type = BindType::Auto;
    };
    // The server statement for the text and the kinds of the values bound now, prepared on first use.
    const std::string& ServerStatement();
    std::string CursorName() const;
    // Oracle's text to the server's (PgCatalog answers the translator's questions).
    void Translate(const std::string& sql, bool readOnly);
    // The translation itself; whether it may be kept (false: the text holds a password).
    bool TranslateNow(const std::string& sql, bool readOnly);
    // written_ with each "0 means all" condition in the form its bound value allows (each form keeps
    // one plan on the server that can use the column's index).
    std::string VariantText() const;
    // What "$k" takes.
    Param SlotValue(size_t k) const;
    // What a slot takes: a bound value (an index into params_), or SYSDATE or USER now.
    Param ParamOf(int slot) const;
    // The values bound now, as libpq takes them.
    void ValuesNow(pg::SentValues& out) const;
    // The values of `slots` (one per "$k" of a text), as libpq takes them.
    void ValuesOf(const std::vector<int>& slots, pg::SentValues& out) const;
    // Runs block_ (PgBlock.cpp): its statements in order, in one round trip, all or nothing.
    void RunBlock();
    // Sends the server statement `name` with the values bound now.
    void Send(const std::string& name);
    // Declares the statement's cursor over the text and reads its first chunk.
    void OpenCursor(bool ownTransaction);
    // A statement that is not a query, inside a transaction: its savepoint, the statement and the
    // release in one round trip (libpq's pipeline).
    void RunInSavepoint();
    // Reads the next chunk of the cursor's rows: asks for it, then takes it in.
    void FetchChunk();
    void SendChunk();
    void ReceiveChunk();
    // Takes in what has arrived of the chunk asked for ahead, without waiting; true once all of it.
    bool PollChunk();
    void TakeChunkResult(PGresult* result);
    // The chunk's results are all in: its rows follow the others, its followers are sent.
    void EndChunk();
    // Asks for the next chunk without waiting; the next Fetch that needs it, or the next use of the
    // connection, takes it in.
    void FetchAhead();
    std::vector<Value> ReadRow(const PGresult* result, int row) const;
    // Takes the next result of the running statement; false when the statement ended.
    bool ReadResult();
    // The run has ended (its results all read): lets go of the connection and of its savepoint.
    void EndRun(bool failed);
    [[noreturn]] void FailRun(PGresult* result);
    void Describe(const PGresult* result);

    std::shared_ptr<PgConnection::Impl> impl_;
    std::string text_;    // the text with "$n" for its parameters, as it runs now
    std::string written_; // the translated text, "0 means all" conditions as written
    std::vector<oracle::ZeroMeansAll> zeroMeansAll_; // their places in written_ and their other forms
    std::string verb_;                               // the text's first word, in capitals
    std::vector<std::string> names_;                 // distinct parameter names, upper-cased, "$1" first
    std::vector<Param> params_;                      // one per name
    std::vector<int> slots_;                         // per "$k" of the text: an index into params_, or an
                                                     // oracle::HiddenParam (SYSDATE, USER)
    int id_ = 0;                                     // names the statement's cursor
    bool chunkAhead_ = false;                        // a chunk was asked for and not yet taken in
    bool chunkSent_ = false;                         // that request reached libpq
    int chunkReceived_ = 0;                          // rows of that chunk taken in so far
    std::exception_ptr chunkError_;                  // its first failure
    size_t aheadRows_ = 0;                           // rows at the end of rows_ from the chunk read ahead
    bool keepsName_ = false;                         // a cursor of that name may stay open: never reused
    std::string cursor_;                             // the open cursor the rows come from ("" when none)
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> columnTypes_;
    std::deque<std::vector<Value>> rows_; // rows read and not yet fetched
    std::exception_ptr pendingError_;     // a failure met while reading ahead, raised when fetched
    bool running_ = false;                // rows may still arrive from the server
    bool savepoint_ = false;              // the run is inside a savepoint of its own
    std::int64_t rowsAffected_ = 0;
    std::uint64_t run_ = 0;                      // counts the runs (a follower's source is one run)
    bool source_ = false;                        // this run is a reading query others may follow
    std::deque<std::vector<Value>> recent_;      // a source's last rows handed out, newest last
    std::vector<pg::BlockStep> block_;           // a PL/SQL block of several statements: its statements
};

namespace pg {

// The Oracle error for a failed result (its SQLSTATE decides), with the server's text on the line
// after it. `verb` is the statement's first word (a foreign key fails one way on DELETE); `text` is
// what was sent (the server points into it at the name it did not know).
EDatabaseError ErrorOf(const PGresult* result, const std::string& verb, const std::string& text);
// The Oracle error for a connection that failed or broke (no result to read). A login the server
// refused with a SQLSTATE (a database that does not exist, a role unknown) is told by it.
EDatabaseError ConnectionError(const PGconn* conn, bool connecting);
// Logs in as PQconnectdbParams does (expanding the address), so that a refused login's SQLSTATE
// reaches ConnectionError (PgErrors.cpp).
PGconn* Login(const char* const* keys, const char* const* values);
// ErrorOf for a result that carries a SQLSTATE, else (no result, the connection broke) ConnectionError.
EDatabaseError FailureOf(const PGresult* result, const PGconn* conn, const std::string& verb,
                         const std::string& text);
// Ends a pipeline: when anything was sent, reads what is left up to its sync; then leaves pipeline
// mode.
void EndPipeline(PGconn* conn, bool sent);
// "ORA-nnnnn: text", the technical text on the next line when there is one.
EDatabaseError OracleError(int ora, const std::string& text, const std::string& technical);

// Checks the password of `role` on the server before SET ROLE (PgRoles.cpp): nothing to check for a
// role without a password there when none is given; ORA-01919 when one is given for such a role,
// ORA-01979 when it is missing or wrong. No error holds the password.
void CheckRolePassword(PGconn* conn, const std::string& role, const std::string& password);

// The statements of `program`, a PL/SQL block of several, as the server runs them (PgBlock.cpp). A
// SET ROLE's password is checked now, as for a SET ROLE alone; a statement the server cannot run
// in a block is refused (ORA-06550) without showing the text.
std::vector<BlockStep> BlockSteps(const oracle::Program& program, PGconn* conn);
// A routine call of a translated program (the translator gives its arguments as "SELECT a, b"):
// SELECT for a function, CALL for a procedure.
std::string CallText(const oracle::Step& call);

// A value as libpq's text for a parameter of the given kind; `binary` says whether it goes as bytes.
struct ParamText {
    Oid type = 0; // 0: the server decides
    bool null = false;
    bool binary = false;
    std::string text;
};
ParamText ToParam(const Value& value, BindType type);

// A statement's values as PQsendQueryPrepared takes them; `values` points into `texts`.
struct SentValues {
    std::vector<ParamText> texts;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
};

FieldType FieldTypeOf(Oid type, int modifier);
// Counts a request sent to the server and waited for (PgRoundTrips).
void CountRoundTrip();
// A value of a row in libpq's text form.
Value FromText(const char* text, int length, Oid type);

} // namespace pg
} // namespace zorva
