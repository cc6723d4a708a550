// The parser of the Oracle SQL subset (OracleAst.h), second stage of the translation. It reads
// Oracle's precedence (unary; * /; + - ||; comparisons, LIKE ... ESCAPE, BETWEEN, IN, IS NULL;
// NOT; AND; OR), keeps the outer-join marker on the column it follows, and classifies the
// statement: query, DML, DDL, PL/SQL block, SET ROLE, CREATE ROLE, COMMIT, ROLLBACK.
//
// Anything it does not know fails loudly with Oracle's words ("ORA-00933: SQL command not
// properly ended", "ORA-00936: missing expression" ...); it never crashes on malformed text and
// refuses nesting deeper than a fixed limit instead of exhausting the stack.
#pragma once

#include "platform/sqlite/OracleAst.h"
#include "platform/sqlite/OracleLexer.h"

#include <string_view>
#include <vector>

namespace zorva::oracle {

// `tokens` must come from Tokenize(`sql`).
StatementPtr ParseStatement(std::string_view sql, const std::vector<Token>& tokens);

} // namespace zorva::oracle
