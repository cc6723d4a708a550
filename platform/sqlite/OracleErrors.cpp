// SQLite's errors and a stored routine's exceptions in Oracle's words (OracleErrors.h).
#include "platform/sqlite/OracleErrors.h"

#include "platform/core/Strings.h"

#include <sqlite3.h>

#include <cstdlib>

namespace zorva::oracle {
namespace {

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string QuoteParts(const std::string& dotted)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t dot = dotted.find('.', start);
        out += "\"" +
               UpperAscii(dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start)) +
               "\"";
        if (dot == std::string::npos) break;
        out += ".";
        start = dot + 1;
    }
    return out;
}

// What follows "...: " in SQLite's text (the constraint's column or name).
std::string Detail(const std::string& msg)
{
    const size_t colon = msg.find(':');
    if (colon == std::string::npos) return "";
    size_t from = colon + 1;
    while (from < msg.size() && msg[from] == ' ')
        ++from;
    return msg.substr(from);
}

} // namespace

// SQLite's error in Oracle's words. The kind comes from SQLite's extended result code (`code`);
// SQLite reports every failure to prepare (a missing table, a syntax error ...) as the one generic
// SQLITE_ERROR, and only those are told apart by the start of its text. The engine's own functions
// report Oracle's text as it stands ("ORA-01722: invalid number"), which SQLite hands back as the
// error text of the statement.
[[noreturn]] void FailFromSqlite(int code, const std::string& msg)
{
    if (StartsWith(msg, "ORA-")) {
        int ora = std::atoi(msg.c_str() + 4);
        throw EDatabaseError(msg, ora);
    }
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        Fail(1, "unique constraint (" + Detail(msg) + ") violated");
    case SQLITE_CONSTRAINT_NOTNULL:
        Fail(1400, "cannot insert NULL into (" + QuoteParts(Detail(msg)) + ")");
    case SQLITE_CONSTRAINT_CHECK: {
        // The CHECK of a DATE column (named ORA_DATE_...) holds the canonical date form.
        const std::string name = Detail(msg);
        if (StartsWith(name, "ORA_DATE_")) Fail(1861, "literal does not match format string");
        Fail(2290, "check constraint (" + name + ") violated");
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        Fail(2291, "integrity constraint violated - parent key not found");
    case SQLITE_MISMATCH:
        Fail(932, "inconsistent datatypes");
    default:
        break;
    }
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        Fail(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    if (StartsWith(msg, "no such table") || StartsWith(msg, "no such view")) FailNoTable();
    if (StartsWith(msg, "no such column: ")) FailInvalidIdentifier(QuoteParts(msg.substr(16)));
    if (StartsWith(msg, "no such function: ")) FailInvalidIdentifier(QuoteParts(msg.substr(18)));
    if (StartsWith(msg, "ambiguous column name")) Fail(918, "column ambiguously defined");
    if (msg.find("already exists") != std::string::npos)
        Fail(955, "name is already used by an existing object");
    if (msg.find("syntax error") != std::string::npos || StartsWith(msg, "incomplete input")) FailNotEnded();
    if (StartsWith(msg, "misuse of aggregate")) Fail(934, "group function is not allowed here");
    if (msg.find("ORDER BY term") != std::string::npos)
        Fail(1785, "ORDER BY item must be the number of a SELECT-list expression");
    if (StartsWith(msg, "wrong number of arguments")) Fail(909, "invalid number of arguments");
    if (msg.find("columns - expected") != std::string::npos) Fail(913, "too many values");
    if (msg.find("do not have the same number of result columns") != std::string::npos)
        Fail(1789, "query block has incorrect number of result columns");
    if (msg.find("GROUP BY clause is required") != std::string::npos) Fail(979, "not a GROUP BY expression");
    if (msg.find("values were supplied") != std::string::npos || msg.find("values for") != std::string::npos)
        Fail(947, "not enough values");
    if (StartsWith(msg, "integer overflow")) Fail(1426, "numeric overflow");
    // SQLite's limits on a statement's shape (the translator keeps ordinary texts well within them).
    if (StartsWith(msg, "Expression tree is too large") || StartsWith(msg, "parser stack overflow"))
        Fail(1436, "statement nested too deeply");
    Fail(600, "internal error code, arguments: [sqlite], [" + msg + "]");
}

// What a stored routine raised, as the caller sees it: database errors and the silent abort as
// they are, anything else as PL/SQL's value error carrying its text.
[[noreturn]] void RethrowRoutineError(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& x) {
        throw EDatabaseError(std::string("ORA-06502: PL/SQL: numeric or value error: ") + x.what(), 6502);
    } catch (...) {
        throw EDatabaseError("ORA-06510: PL/SQL: unhandled user-defined exception", 6510);
    }
}

} // namespace zorva::oracle
