// Translation of one Oracle text into what an engine runs: lexer (OracleLexer.h) → parser
// (OracleParser.h) → rewrites and printer (here; its files share OracleTranslatorPrivate.h, which
// lists them by concern). The printer writes for a Dialect (OracleDialect.h): SQLite, the embedded
// engine, unless told; PostgreSQL for the driver POSTGRESQL. The rules below are the same for both;
// where they name SQLite's functions (ORA_CONCAT ...) or SQLite's spelling, the dialect says how
// each engine writes it. The connection (OracleEngine.h, or the PostgreSQL driver) translates each
// distinct text once, prepares the result and keeps both.
//
// Rewrites, applied to every query block (sub-selects, UNION ALL branches, derived tables,
// EXISTS), each small and tested on its own (tests/sqlite):
//  - names: unquoted names and binds in capitals, quoted ones exactly as written; every select
//    item without an alias gets the name Oracle reports for it (the column's name, or the
//    expression's text in capitals without blanks), so SQLite reports the same;
//  - schema-qualified tables: `ZORVA_MAT.NOTA_ENTRADA` is the physical table
//    "ZORVA_MAT.NOTA_ENTRADA" (one quoted name holding schema, dot and table: see
//    PhysicalTableName); an unaliased table gets its bare name as alias, so `NOTA_ENTRADA.X` and
//    `ZORVA_MAT.NOTA_ENTRADA.X` both work; an unqualified name resolves through the Catalog;
//  - outer joins: "(+)" markers become LEFT JOIN ... ON in dependency order (the tables of the
//    inner join first, in FROM order, then each outer table once every table its conditions name
//    is written); unmarked conditions stay in WHERE; a bare `SELECT *` keeps Oracle's column
//    order; OR or IN around a marker, a marker against a subquery, two tables joined to each
//    other, a marker left anywhere else: Oracle's errors;
//  - '' is NULL; `||` is ORA_CONCAT (NULL parts count as empty, numbers print as Oracle prints
//    them, an empty result is NULL) at the precedence of + and -; + - * / compute as Oracle does
//    (7/2 is 3.5, a text that is no number fails, a date plus a number of days is a date);
//  - chains of one precedence level (OR, AND, + - ||, * /) are one flat node and print without
//    recursion within SQLite's limits: long condition lists in balanced groups, concatenations
//    and arithmetic runs as calls of at most 100 operands; a text of more than 50,000 expressions
//    (ORA-01795) or with nesting SQLite cannot take (ORA-01436) is refused at once;
//  - a number meeting text (comparisons, IN, BETWEEN, NVL, NULLIF, GREATEST, LEAST, signs) converts
//    the text as Oracle does, failing with ORA-01722 when it is no number: columns are typed by
//    their declarations (Catalog::ColumnType), a derived table's by its select items; the rule is
//    in OracleTranslatorConversions.cpp;
//  - DECODE as a CASE whose comparisons match NULL with NULL and convert to the first search
//    value's type; `column = DECODE(:X, 0, column, :X)` ("0 means all") also in the two forms
//    the connection picks from by X's value (ZeroMeansAll below); NVL, SUBSTR, TO_CHAR, TRIM, UPPER, LOWER
//    ... as the engine's own functions (OracleFunctions.h); LIKE is case-sensitive (the connection's like());
//  - ROWNUM as row_number() OVER () in a select list (in WHERE, `ROWNUM <= n` as LIMIT);
//    SYSDATE and USER as hidden parameters set at each execution; DUAL;
//  - package routines (GlobalRoutines()) called with or without parentheses, as SQL functions
//    named by their full dotted name; where the dialect computes them in FROM (PostgreSQL: a LATERAL
//    item the server memoizes), a select list's call (not under CASE or DECODE) that the catalog
//    says is not volatile, on columns of the block's own tables, in a block that neither groups nor
//    numbers its rows, is computed there once per distinct arguments;
//  - ORDER BY keys get Oracle's NULL ordering (NULLS LAST ascending, NULLS FIRST descending);
//  - DELETE without FROM; PL/SQL blocks split into steps; SET ROLE; DDL with Oracle's types.
#pragma once

#include "platform/sqlite/OracleDialect.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::oracle {

// What a database promises of a routine's calls: the same arguments give the same result within a
// statement (Stable) or always (Immutable); Volatile promises nothing, and is what an unknown counts as.
enum class Volatility { Volatile, Stable, Immutable };

struct RoutineInfo {
    std::string name; // the registered name, in capitals
    int minArgs = 0;
    int maxArgs = 0;
    bool isFunction = true;
    Volatility volatility = Volatility::Volatile;
};

// What the translator asks of the database it translates for.
class Catalog {
public:
    virtual ~Catalog() = default;
    // The physical name of an unqualified table or view (`name` as Oracle reads it), if any.
    virtual std::optional<std::string> ResolveTable(const std::string& name) = 0;
    // The column names of a physical table or view; empty when unknown.
    virtual std::vector<std::string> Columns(const std::string& physical) = 0;
    // The declared type of one of those columns (`column` as Columns gives it), empty when unknown:
    // a comparison converts text to a number against a column declared as a number.
    virtual std::string ColumnType(const std::string& /*physical*/, const std::string& /*column*/)
    {
        return {};
    }
    virtual std::optional<RoutineInfo> FindRoutine(const std::string& dottedName) = 0;
    // Whether a physical name is a table that keeps rows (not a view): only a table has an order of
    // storage a dialect may read its rows in.
    virtual bool StoresRows(const std::string& /*physical*/) { return true; }
    // The schema of the connection's user (USER's value), which unqualified routine names try first.
    virtual std::string CurrentSchema() = 0;
};

// The physical name of a schema's table in the one database file: "SCHEMA.TABLE".
std::string PhysicalTableName(std::string_view schema, std::string_view table);

enum class HiddenParam { Sysdate = -1, User = -2 };

// `column = DECODE(:X, 0, column, :X)`: X = 0 keeps every row whose column is not null, any other
// X the rows whose column equals X. As written, the right side names the column itself, so SQLite
// reads every row even when an index on the column would find the one wanted. `sql` holds the
// condition as written (right for any value); the connection may run the text with the condition
// in the form that suits the value X holds at that execution (and that lets SQLite use an index).
struct ZeroMeansAll {
    size_t at = 0; // the condition as written: sql.substr(at, length)
    size_t length = 0;
    int param = 0;     // X: an index into Program::params
    std::string every; // for X = 0 (a number): the same rows as written, column NULL → NULL
    std::string one;   // for any other number, or NULL: `column = X`, compared as written
};

// One statement of the engine. Its parameters are ?1..?n ($1..$n on PostgreSQL); slots[k] is what
// the k+1-th takes: an index into Program::params, or a HiddenParam.
struct SqlText {
    std::string sql;
    std::vector<int> slots;
    std::vector<ZeroMeansAll> zeroMeansAll; // in order of `at`
};

struct Step {
    enum Kind { Sql, Call, SetRole, CreateRole, Commit, Rollback, Nothing };
    Kind kind = Sql;
    SqlText text;        // Sql: the statement; Call: "SELECT arg, ..." (empty without arguments)
    RoutineInfo routine; // Call
    std::string role;    // SetRole, CreateRole
    std::string password;
};

enum class ColumnHint { None, DateTime };

struct Program {
    std::vector<std::string> params; // Oracle bind names, in capitals, in order of first use
    std::vector<Step> steps;
    bool block = false;    // a PL/SQL block: runs in a savepoint, all or nothing
    bool cacheable = true; // false for texts holding a password
    bool isQuery = false;
    bool ddl = false; // changes the schema: the connection translates every text again after it
    std::vector<ColumnHint> columnHints; // per result column of a query, where known
    std::vector<std::string> routines;   // routines the SQL calls as functions
};

// The text printed for `dialect` (the embedded engine unless told). Raises EDatabaseError with
// Oracle's message for anything it cannot translate.
Program Translate(std::string_view sql, Catalog& catalog, const Dialect& dialect = SqliteDialect());

} // namespace zorva::oracle
