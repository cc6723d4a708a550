// The engine's own SQL functions, which give Oracle's results where SQLite's built-ins differ, and
// the one table that names them (kOracleFunctions in OracleFunctions.cpp): for each Oracle function
// the name SQLite runs, the argument counts Oracle accepts and the kind of value it gives; for each
// function of ours its implementation. The translator (OracleTranslator.h) reads the table to check
// and rename calls; RegisterOracleFunctions registers every implementation in it on a handle. Adding
// a function is one line of the table and one implementation.
//
// Rules every function keeps: text is UTF-8 and positions count characters (Utf8Text.h); a NULL or
// empty text argument counts as NULL; an empty result is NULL; numbers turn into text as Oracle's
// TO_CHAR prints them (no trailing zeros, ".5", up to 15 significant digits for doubles); a text
// that is not a number where one is needed raises "ORA-01722: invalid number". All are
// deterministic. Besides Oracle's named functions the table holds what the translator writes for
// operators and conversions: like(p, x[, e]) (case-sensitive LIKE with ESCAPE, replacing SQLite's,
// which ignores case), ORA_CONCAT (||), ORA_ADD ORA_SUB ORA_MUL ORA_DIV (+ - * / with Oracle's
// conversions and date arithmetic), ORA_NUM and ORA_TEXT (conversions).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace zorva::oracle {

// What a function gives, as far as the translator can tell without running it.
enum class ResultKind { Unknown, Number, Text, Date };

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// One line of the table.
// clang-format off
struct OracleFunction {
    const char* oracleName; // as Oracle's SQL calls it; nullptr: written by the translator only
    const char* sqlName;    // the function SQLite runs
    int minArgs;            // the argument counts Oracle accepts (the translator checks them)
    int maxArgs;
    ResultKind result;      // for DECODE's comparisons and the result columns' hints
    SqlFunction impl;       // ours; nullptr: SQLite's own function of that name
    int sqliteArgs;         // the count it is registered for; -1: any
};
// clang-format on

// Every line of the table.
std::span<const OracleFunction> OracleFunctionTable();
// The table entry Oracle's SQL calls by `oracleName` (in capitals), or nullptr.
const OracleFunction* FindOracleFunction(std::string_view oracleName);

// Registers every function of the table that is ours on `db`; raises EDatabaseError when SQLite
// refuses.
void RegisterOracleFunctions(sqlite3* db);

// The pieces, exposed for tests.
std::string NumberText(double value);
std::string NumberText(std::int64_t value);
// TO_CHAR(number, format) for the number format models 9 0 . , D G S MI PR $ FM.
std::string FormatNumberModel(double value, std::string_view format);
bool OracleLike(std::string_view text, std::string_view pattern, std::u32string_view escape);

} // namespace zorva::oracle
