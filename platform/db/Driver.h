// The contract a database engine implements for the platform: a `Driver` logs in and gives a
// `Connection`; a connection prepares `Statement`s from SQL text with named parameters (":name",
// ":1"); a statement binds values by name, executes, describes its columns and fetches rows.
// Failures are EDatabaseError carrying the engine's own text.
//
// Statements are cheap to ask for again: a connection keeps what it prepared for a text and hands
// it back on the next `Prepare` of the same text, so a query reopened thousands of times is parsed
// once. A statement stays usable until it is destroyed or its connection closes (then any use
// raises EDatabaseError).
#pragma once

#include "platform/core/Strings.h"
#include "platform/core/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorva {

enum class FieldType { Unknown, String, Integer, Float, Date, DateTime, Blob };

// How a bound value is meant, beyond its Value kind (a date binds without its time of day).
enum class BindType { Auto, String, Integer, Float, Date, DateTime, Blob };

struct ColumnInfo {
    std::string Name;
    FieldType Type = FieldType::Unknown;
};

class Statement {
public:
    virtual ~Statement() = default;
    // The distinct parameter names of the text, upper-cased, in order of first appearance.
    virtual const std::vector<std::string>& ParamNames() const = 0;
    // Names match without regard to case; every occurrence of the name takes the value.
    virtual void Bind(std::string_view name, const Value& value, BindType type = BindType::Auto) = 0;
    // The slot of a parameter name (its place in ParamNames, any letter case), -1 when the text
    // has none. A caller that binds the same statement many times resolves each name once and
    // binds by slot; the engine's statements answer from an index built when they are prepared.
    virtual int ParamSlot(std::string_view name) const;
    // Bind by slot (0 <= slot < ParamNames().size()).
    virtual void BindSlot(int slot, const Value& value, BindType type = BindType::Auto);
    // Runs the statement with the values bound since the last run; a query is then ready to fetch.
    virtual void Execute() = 0;
    virtual int ColumnCount() const = 0;
    virtual const ColumnInfo& Column(int index) const = 0;
    // The next row into `row` (resized to ColumnCount); false when there is none.
    virtual bool Fetch(std::vector<Value>& row) = 0;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    virtual std::int64_t RowsAffected() const = 0;
    // Ends the current run early; bound values stay.
    virtual void Reset() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Statement> Prepare(const std::string& sql) = 0;
    // Prepares a text that may only read: one that would change the database (DML, DDL, a block, a
    // transaction, a role, attaching a file ...) is refused with EDatabaseError before anything of
    // it runs. What callers hand over to be listed (a lookup's SELECT) is prepared this way. A
    // connection that cannot tell a read from a write refuses every text.
    virtual std::unique_ptr<Statement> PrepareReadOnly(const std::string& sql);
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // One consistent view of the database for every read of this connection until the matching
    // `EndSnapshot`: what other connections commit meanwhile is not seen (a report reads it from
    // its first page to its last). Pairs nest; only the outermost counts. A write of this
    // connection in between is committed by `EndSnapshot`. The default holds nothing.
    virtual void BeginSnapshot() {}
    virtual void EndSnapshot() {}
    // The database user the connection logged in as.
    virtual std::string UserName() const = 0;
    // The session of the access layer that opened the connection (a database may only adopt a
    // connection of its own session).
    std::string SessionName = "Default";
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual std::string Name() const = 0;
    // Logs in with "KEY=VALUE" parameters; which keys count is the driver's own matter.
    virtual std::unique_ptr<Connection> Connect(const Strings& params) = 0;
};

// Drivers by name, matched without regard to case. The embedded engine registers itself under
// the names it serves.
void RegisterDriver(const std::string& name, std::function<std::unique_ptr<Driver>()> factory);
std::unique_ptr<Driver> CreateDriver(const std::string& name);
bool HasDriver(const std::string& name);

} // namespace zorva
