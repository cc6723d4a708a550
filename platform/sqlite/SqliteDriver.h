// The embedded engine's driver: one SQLite file is one database.
//
// Parameters of `Connect`: "SERVER NAME" (or "DATABASE NAME") is the file; "USER NAME" is the user the
// connection reports; "OPEN MODE=CREATE" makes a new database when the file is missing. Without it a
// missing file is an error ("database file not found: PATH"): a mistyped name must never leave an
// empty database behind and hide the typo. A connection keeps the statements it prepared, per distinct text,
// and hands an idle one back on the next `Prepare` of that text; several open queries of one text each get
// their own. A connection and its statements serve one thread at a time (SQLite's own lock around
// each call is off).
//
// A database file of this system (marked with kSystemApplicationId) that can be written is switched
// to write-ahead logging when opened (and stays so), so that a long read (a report) and the writers of
// other connections go on together. Any other file (someone else's database, an empty file) is left
// as it is, as is a file that cannot be switched (read-only, another process busy on it).
#pragma once

#include "platform/db/Driver.h"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zorva {

namespace sqlite {
struct SqliteHandle;
}

// The SQLite application id ("ZORV") that marks a database of this system (the sample database writes
// it when it creates one).
inline constexpr std::uint32_t kSystemApplicationId = 0x5A4F5256;

// What opening does when the file is missing: fail (every user of a database) or create it (only
// what makes a new database).
enum class OpenMode { Existing, Create };

// The open mode the "OPEN MODE" parameter asks for (CREATE, in any letter case; else Existing).
OpenMode OpenModeOf(const Strings& params);

class SqliteConnection : public Connection {
public:
    // Opens the file `path` (creating it when missing only with OpenMode::Create); EDatabaseError
    // when it cannot. ":memory:" and "file:" URIs go to SQLite as they are.
    SqliteConnection(const std::string& path, std::string userName, OpenMode mode = OpenMode::Existing);
    ~SqliteConnection() override;

    std::unique_ptr<Statement> Prepare(const std::string& sql) override;
    // Refuses ("attempt to write a readonly database") a text SQLite would not run as a pure read:
    // one that writes, or that returns no rows (BEGIN, ATTACH ...).
    std::unique_ptr<Statement> PrepareReadOnly(const std::string& sql) override;
    bool IsOpen() const override;
    void Close() override;
    // A read transaction: begun (and its first read made, so the view is fixed now) unless a
    // transaction is already open, which then serves; committed by the outermost `EndSnapshot`.
    void BeginSnapshot() override;
    void EndSnapshot() override;
    std::string UserName() const override { return userName_; }

    sqlite3* Native() const;
    // Runs one or more statements without results (schema scripts, PRAGMAs).
    void ExecScript(const std::string& sql);
    // Prepares the text exactly as SQLite reads it (no translation).
    std::unique_ptr<Statement> PrepareNative(const std::string& sql);

private:
    std::unique_ptr<Statement> PrepareNative(const std::string& sql, bool readOnly);

protected:
    // The handle, the statements alive on it and the idle ones (StatementCore.h); the "ORACLE"
    // connection shares it.
    std::shared_ptr<sqlite::SqliteHandle> state_;
    std::string userName_;
};

class SqliteDriver : public Driver {
public:
    std::string Name() const override { return "SQLITE"; }
    std::unique_ptr<Connection> Connect(const Strings& params) override;
};

// Registers the plain SQLite driver under the name "SQLITE".
void RegisterSqliteDriver();

// The field type a declared column type reads as ("DATE" is a DateTime, "VARCHAR2(60)" a String ...).
FieldType FieldTypeFromDecl(const char* declaredType);

// Whether SQLite runs the prepared `stmt` as a pure read: it changes no database and returns rows
// (transaction control, ATTACH and DETACH write nothing by SQLite's count, yet are no reads).
bool IsPureRead(sqlite3_stmt* stmt);

// Text of the last error of `db`, raised as EDatabaseError.
[[noreturn]] void ThrowSqliteError(sqlite3* db, int code);

} // namespace zorva
