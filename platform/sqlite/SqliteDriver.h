// The embedded engine's driver: one SQLite file is one database.
//
// Parameters of `Connect`: "SERVER NAME" (or "DATABASE NAME") is the file; "USER NAME" is the user the
// connection reports. A connection keeps the statements it prepared, per distinct text, and hands an
// idle one back on the next `Prepare` of that text; several open queries of one text each get their own.
#pragma once

#include "platform/db/Driver.h"

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zorva {

class SqliteConnection : public Connection {
public:
    // Opens (creating when missing) the file `path`; EDatabaseError when it cannot.
    SqliteConnection(const std::string& path, std::string userName);
    ~SqliteConnection() override;

    std::unique_ptr<Statement> Prepare(const std::string& sql) override;
    bool IsOpen() const override;
    void Close() override;
    std::string UserName() const override { return userName_; }

    sqlite3* Native() const;
    // Runs one or more statements without results (schema scripts, PRAGMAs).
    void ExecScript(const std::string& sql);
    // Prepares the text exactly as SQLite reads it (no translation).
    std::unique_ptr<Statement> PrepareNative(const std::string& sql);

    struct State;

protected:
    std::shared_ptr<State> state_;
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

// Text of the last error of `db`, raised as EDatabaseError.
[[noreturn]] void ThrowSqliteError(sqlite3* db, int code);

} // namespace zorva
