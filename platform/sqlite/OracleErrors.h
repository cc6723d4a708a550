// Oracle's error texts, raised as EDatabaseError with the ORA number as the native code. Every
// failure of the dialect (translation, preparation, execution) reaches callers in these words.
#pragma once

#include "platform/core/Exceptions.h"

#include <cstdio>
#include <exception>
#include <string>

namespace zorva::oracle {

[[noreturn]] inline void Fail(int code, const std::string& text)
{
    char num[16];
    std::snprintf(num, sizeof num, "ORA-%05d", code);
    throw EDatabaseError(std::string(num) + ": " + text, code);
}

[[noreturn]] inline void FailNotEnded()
{
    Fail(933, "SQL command not properly ended");
}
[[noreturn]] inline void FailMissingExpression()
{
    Fail(936, "missing expression");
}
[[noreturn]] inline void FailInvalidStatement()
{
    Fail(900, "invalid SQL statement");
}
[[noreturn]] inline void FailNoTable()
{
    Fail(942, "table or view does not exist");
}
[[noreturn]] inline void FailInvalidIdentifier(const std::string& quotedName)
{
    Fail(904, quotedName + ": invalid identifier");
}
[[noreturn]] inline void FailInvalidNumber()
{
    Fail(1722, "invalid number");
}

// A failure SQLite reported (`extendedCode` its extended result code, `sqliteText` its message) in
// Oracle's words: the kind from the code; SQLite's text only tells apart what the code does not
// (every failure to prepare is the one SQLITE_ERROR).
[[noreturn]] void FailFromSqlite(int extendedCode, const std::string& sqliteText);

// What a stored routine raised, as the caller sees it: database errors and the silent abort as they
// are, anything else as PL/SQL's value error carrying its text.
[[noreturn]] void RethrowRoutineError(std::exception_ptr e);

} // namespace zorva::oracle
