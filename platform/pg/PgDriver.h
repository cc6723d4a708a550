// The driver "POSTGRESQL": a PostgreSQL server through libpq, behind the platform's driver contract
// (platform/db/Driver.h), so that a database object opens a server as it opens a file.
//
// Parameters of Connect: "SERVER NAME" is libpq's own address, a URI
// ("postgresql://host/db", "postgresql:///db?host=/run/sockets&port=5433") or "key=value" pairs
// ("host=db1 dbname=zorva"); "USER NAME" and "PASSWORD", when given, override the address's user and
// password. A password is best left to libpq's password file (~/.pgpass) or the user's settings,
// never a command line.
//
// Texts are the module's Oracle texts, translated by the translator's PostgreSQL printer (outer joins,
// DECODE, NVL, '' as NULL, ROWNUM, package routines, SYSDATE and USER bound at each run); the
// database must hold the schema of our own functions the printer calls (oracle::PostgresSupportSchema).
// PrepareNative sends the server's own SQL, with named parameters (":name", ":1") rewritten to "$n",
// one number per distinct name. Each text is prepared on the server once per connection and per kind of the
// bound values (integer as int8, float as numeric, date as timestamp, blob as bytea, text untyped so the
// server reads it as whatever it is compared with); an empty text binds as NULL, as on Oracle.
//
// Rows are never held whole. A query reads through a cursor of its own, 500 rows a round trip, so
// any number of queries interleave inside a transaction (a report reads its main query forward
// while its per-row queries run). Outside a transaction a query reads in one of its own at
// REPEATABLE READ (one view for all its chunks, as a single statement has), which its last rows
// end (the COMMIT goes without waiting); another statement that needs the connection meanwhile
// makes it read the rest of its rows first and runs outside it, and a snapshot begun meanwhile (a
// report opens its main query before its print starts) takes it over, so that query runs once and
// the snapshot sees what it saw. A query left early is closed without a round trip of its own (its
// CLOSE goes with the next command). Statements that are not queries send their rows, if any, one
// at a time (libpq's single-row mode).
//
// Inside a report's snapshot (BeginSnapshot, a transaction of our own), a query run again and again
// with values read from the current row of a query read forward is run once for a whole chunk of
// that query's rows, and its runs are answered from those rows (PgPrefetch.cpp): a report pays a
// few round trips per 500 rows of its main query, not one per invoice and per item line. A query
// run again with the same values (a setting read per invoice) is answered from its first run, and
// a text prepared again is translated once. A write or the end of the snapshot drops all of it.
//
// Values: integers and NUMERIC without a fraction as 64-bit integers (exact), other numbers as
// doubles read without the process locale, timestamps and dates as DateTime, bytea as a blob.
//
// Errors are EDatabaseError in Oracle's words, classified by SQLSTATE ("ORA-00942: table or view does
// not exist" for 42P01 ...), the ORA number as the native code, and the server's own message on the
// line after it. A login the server refuses is told by its SQLSTATE too (a database it does not know:
// ORA-12514; a user: ORA-01017); a server that cannot be reached is ORA-12541.
//
// Transactions. Outside a transaction each statement commits by itself. Inside one (a "BEGIN" text or
// StartTransaction) each statement runs in a savepoint of its own, so a failed statement is undone
// alone and the transaction goes on, as Oracle's statement-level rollback does. A PL/SQL block of
// several statements (PgBlock.cpp) is one unit as on Oracle: its statements run in order, each with
// the values it names, in one round trip, in a savepoint inside a transaction and in a transaction of
// its own outside one; the first that fails gives the block's error and undoes the others.
#pragma once

#include "platform/db/Driver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorva {

class PgConnection : public Connection {
public:
    // Logs in with libpq's `conninfo` (URI or key=value); `user` and `password` override it when not
    // empty. Raises EDatabaseError when the server cannot be reached or refuses the login.
    PgConnection(const std::string& conninfo, const std::string& user, const std::string& password);
    ~PgConnection() override;

    // An Oracle text, translated for the server (oracle::PostgresDialect) once per statement.
    std::unique_ptr<Statement> Prepare(const std::string& sql) override;
    // Refuses (ORA-01456) any text but one query, before anything of it runs.
    std::unique_ptr<Statement> PrepareReadOnly(const std::string& sql) override;
    // A text in the server's own SQL, sent as written but for ":name" → "$n".
    std::unique_ptr<Statement> PrepareNative(const std::string& sql);
    // Runs a script of the server's own SQL, several statements, without parameters (a schema).
    void RunScript(const std::string& sql);
    bool IsOpen() const override;
    void Close() override;
    // The login user in capitals, as Oracle names users.
    std::string UserName() const override;
    // A transaction of its own at REPEATABLE READ from the outermost BeginSnapshot to its
    // EndSnapshot, unless the caller's transaction is already open (its view is then the caller's).
    void BeginSnapshot() override;
    void EndSnapshot() override;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    int snapshotDepth_ = 0;
    bool ownSnapshot_ = false;
};

// Stores (or replaces) the password of `role` in the database of `connection` (the table
// zorva_ora.role_keys of oracle::PostgresSupportSchema), for SET ROLE ... IDENTIFIED BY to check: only
// a key derived from it (salted PBKDF2-HMAC-SHA256, then as SCRAM keeps it) is sent and kept.
void StoreRolePassword(PgConnection& connection, const std::string& role, const std::string& password);

class PgDriver : public Driver {
public:
    std::string Name() const override { return "POSTGRESQL"; }
    std::unique_ptr<Connection> Connect(const Strings& params) override;
};

// Registers the driver under the name "POSTGRESQL"; calling it again changes nothing.
void RegisterPgDriver();

// Whether a command's database argument names a server rather than a file: a libpq connection URI
// ("postgresql://..." or "postgres://..."). Anything else is a file name.
bool IsPostgresAddress(std::string_view address);
// A server address as messages show it: without any password its user information or a password=
// parameter carries ("postgresql://ana:secret@db1/zorva" shows as "postgresql://ana@db1/zorva").
// Anything else as it is.
std::string ShownPostgresAddress(const std::string& address);
// Whether a server address carries a password (which a command line must never carry).
bool PostgresAddressHoldsPassword(const std::string& address);

// Requests this process has sent to a server and waited for (one per network round trip, a
// pipeline of several statements counting once), on every connection of the driver.
std::uint64_t PgRoundTrips();

} // namespace zorva
