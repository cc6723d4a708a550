// The embedded engine that speaks Oracle: the driver "ORACLE" over one SQLite file.
//
// The module's SQL texts are Oracle's dialect and run here unchanged. Each distinct text is
// translated once per connection (OracleTranslator.h says what the rewrites do), prepared, and
// kept; reopening it costs a re-bind. Errors come out in Oracle's words as EDatabaseError
// ("ORA-00942: table or view does not exist", "ORA-00904: "X": invalid identifier",
// "ORA-01722: invalid number", "ORA-00933: SQL command not properly ended" ...), with the ORA
// number as the native code.
//
// Parameters of Connect: "SERVER NAME" (or "DATABASE NAME") is the SQLite file, which must exist
// unless "OPEN MODE=CREATE" asks for a new one (SqliteDriver.h); "USER NAME" is the user (what USER returns,
// in capitals, and the schema unqualified routine names try first); "PASSWORD" is accepted and ignored: one
// file is one database and has no accounts.
//
// Schemas. The seven schemas (ZORVA, ZORVA_FIS, ZORVA_MAT, ZORVA_GER, ZORVA_VEN, ZORVA_FIN,
// ZORVA_RH; any other name works the same way) live in the one file. A table or view SCHEMA.NAME
// is the SQLite table named "SCHEMA.NAME": one quoted identifier holding the schema, a dot and the
// name, in capitals (PhysicalTableName in OracleTranslator.h). Native SQL names it so:
//   SELECT * FROM "ZORVA_MAT.NOTA_ENTRADA"
// Indexes are named the same way. A table named in the wrong schema fails with ORA-00942. An
// unqualified name resolves like Oracle's public synonyms: a table of that exact name (DUAL, or a
// table created without schema), else the user's own schema's table, else the one schema that has
// a table of that name; none or several: ORA-00942.
//
// DDL runs through the same path: CREATE TABLE (NUMBER → NUMERIC affinity, VARCHAR2/CHAR → TEXT,
// DATE declared "DATE" and stored as 'YYYY-MM-DD HH:MM:SS', which a CHECK enforces, so that dates
// compare as Oracle's do; RAW → BLOB), CREATE [OR REPLACE] VIEW (its query translated), CREATE
// [UNIQUE] INDEX, DROP. Column names are declared as Oracle stores them (unquoted in capitals).
// A view, a CHECK or a DEFAULT that uses Oracle's functions calls the engine's own SQL functions
// (OracleFunctions.h), so only connections of this driver read such a view or write such a table.
//
// Transactions. Each statement commits by itself unless StartTransaction() opened a transaction
// (COMMIT and ROLLBACK texts end it too). A PL/SQL block "BEGIN ... END;" runs in a savepoint:
// when one of its steps fails nothing of it stays.
//
// Session. Each connection keeps a map of session values (the current company, say) that stored
// routines receive in their RoutineContext (StoredRoutines.h), and the role enabled by
// "SET ROLE name IDENTIFIED BY password". Roles are created with CreateRole below; the database
// keeps only a salted, iterated hash (PBKDF2-HMAC-SHA256) in the table "SYS.ROLE$".
//
// SYSDATE is the local time of this machine to the second, unless a clock is injected
// (SetOracleClock for every connection, OracleConnection::SetClock for one); it is fixed for the
// duration of one execution of a statement, as Oracle's is.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Value.h"
#include "platform/sqlite/SqliteDriver.h"
#include "platform/sqlite/StoredRoutines.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zorva {

using SysdateClock = std::function<DateTime()>;

// The clock of SYSDATE for every connection that has none of its own; an empty function restores
// the local time of the machine.
void SetOracleClock(SysdateClock clock);
// The clock SetOracleClock set (empty: the local time of the machine).
const SysdateClock& OracleClock();

class OracleConnection : public SqliteConnection {
public:
    OracleConnection(const std::string& path, std::string userName, OpenMode mode = OpenMode::Existing);
    ~OracleConnection() override;

    // Translates (once per distinct text), prepares and hands back a statement of the text.
    std::unique_ptr<Statement> Prepare(const std::string& sql) override;
    // Refuses with ORA-01456 a text whose translation is not pure reads (SqliteDriver.h's
    // IsPureRead for every statement it expands to): DML, DDL, a PL/SQL block, SET ROLE, COMMIT ...
    std::unique_ptr<Statement> PrepareReadOnly(const std::string& sql) override;
    void Close() override;

    // The session values stored routines see (RoutineContext::Session).
    std::map<std::string, Value>& SessionValues() { return session_; }

    void SetClock(SysdateClock clock);
    // The value SYSDATE has now on this connection.
    DateTime Sysdate() const;
    // The value of USER: the user name in capitals.
    std::string OracleUser() const;
    // The role the last successful SET ROLE enabled ("" before).
    std::string ActiveRole() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // The SQLite text(s) a text translates to, steps separated by ";\n" (tests, diagnostics).
    std::string TranslateText(const std::string& sql);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    std::map<std::string, Value> session_;
};

class OracleDriver : public Driver {
public:
    std::string Name() const override { return "ORACLE"; }
    std::unique_ptr<Connection> Connect(const Strings& params) override;
};

// Registers the driver under the name "ORACLE" (and the plain one under "SQLITE"); calling it
// again changes nothing.
void RegisterOracleEngine();

// Stores (or replaces) a role of the database of `connection` (an engine connection) with a
// salted, iterated hash of its password; the password itself is never stored nor logged.
void CreateRole(Connection& connection, const std::string& role, const std::string& password);

} // namespace zorva
