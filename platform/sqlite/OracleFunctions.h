// The engine's own SQL functions, which give Oracle's results where SQLite's built-ins differ.
// The translator (OracleTranslator.h) maps Oracle's functions and operators onto them; the
// connection registers them on its SQLite handle.
//
// Rules every function keeps: text is UTF-8 and positions count characters; a NULL or empty text
// argument counts as NULL; an empty result is NULL; numbers turn into text as Oracle's TO_CHAR
// prints them (no trailing zeros, ".5", up to 15 significant digits for doubles); a text that is
// not a number where one is needed raises "ORA-01722: invalid number". All are deterministic.
//
//   like(p, x[, e])   case-sensitive LIKE with ESCAPE (replaces SQLite's, which ignores case)
//   ORA_CONCAT(a, ...) Oracle's ||       ORA_NUM(x)  TO_NUMBER / conversion to a number
//   ORA_TEXT(x)        conversion to text ORA_DIV(a, b) Oracle's division (7/2 = 3.5)
//   ORA_ADD ORA_SUB ORA_MUL: + - * with Oracle's conversions and date arithmetic (date + days)
//   ORA_SUBSTR ORA_INSTR ORA_LENGTH ORA_TO_CHAR ORA_TO_DATE ORA_TRUNC ORA_ROUND ORA_TRIM ORA_LTRIM
//   ORA_RTRIM ORA_UPPER ORA_LOWER ORA_INITCAP ORA_REPLACE ORA_LPAD ORA_RPAD ORA_MOD ORA_CEIL
//   ORA_FLOOR ORA_SIGN ORA_CHR ORA_ADD_MONTHS ORA_LAST_DAY
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace zorva::oracle {

// Registers every function above on `db`; raises EDatabaseError when SQLite refuses.
void RegisterOracleFunctions(sqlite3* db);

// The pieces, exposed for tests.
std::string NumberText(double value);
std::string NumberText(std::int64_t value);
// TO_CHAR(number, format) for the number format models 9 0 . , D G S MI PR $ FM.
std::string FormatNumberModel(double value, std::string_view format);
bool OracleLike(std::string_view text, std::string_view pattern, std::u32string_view escape);
std::string UpperText(std::string_view s);
std::string LowerText(std::string_view s);

} // namespace zorva::oracle
