// The syntax tree of the Oracle SQL subset the embedded engine understands: queries (select
// blocks joined by UNION [ALL] / INTERSECT / MINUS, sub-selects, derived tables, EXISTS), DML
// (INSERT, UPDATE, DELETE with or without FROM), DDL (CREATE TABLE / VIEW / INDEX, DROP), PL/SQL
// anonymous blocks of procedure calls and DML, SET ROLE, CREATE ROLE, COMMIT and ROLLBACK.
//
// The parser (OracleParser.h) builds it; the translator (OracleTranslator.h) rewrites and prints
// it as SQLite's SQL. Names are kept as Oracle reads them: unquoted ones in capitals, quoted ones
// exactly as written, with the flag that tells them apart.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorva::oracle {

struct Name {
    std::string text;
    bool quoted = false;
};

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

enum class EK {
    Number, // text: the literal
    String, // text: the content ('' is kept as an empty text; the printer makes it NULL)
    Null,
    Bind,     // text: the name in capitals
    Column,   // parts: [schema.][table.]column, or a name the translator resolves (ROWNUM, SYSDATE,
              // USER, a routine called without parentheses); mark: written with (+)
    Func,     // parts: the (possibly dotted) name; args; distinct; star: COUNT(*)
    Unary,    // text: "-", "+" or "NOT"; args[0]
    Binary,   // text: "=", "<>", "<", ">", "<=", ">="; args[0], args[1]
    Chain,    // args[0] ops[0] args[1] ops[1] ... args[n]: operators of one precedence level, kept
              // flat so that a long chain needs no recursion to build, print or free: all "OR";
              // all "AND"; "+", "-" and "||"; "*" and "/"
    Paren,    // args[0] in parentheses
    Case,     // args[0]: operand or null; then WHEN/THEN pairs; elseExpr
    Subquery, // sub
    Exists,   // sub
    InList,   // args[0] IN (args[1..]); negated
    InSelect, // args[0] IN (sub); negated
    Between,  // args[0] BETWEEN args[1] AND args[2]; negated
    Like,     // args[0] LIKE args[1] [ESCAPE args[2]]; negated
    IsNull,   // args[0] IS [NOT] NULL; negated
};

struct Expr {
    EK kind = EK::Null;
    std::string text;
    std::vector<Name> parts;
    std::vector<ExprPtr> args;
    std::vector<std::string> ops; // Chain
    ExprPtr elseExpr;
    SelectPtr sub;
    bool mark = false;
    bool negated = false;
    bool distinct = false;
    bool star = false;
    size_t tokBegin = 0; // token range in the source, for Oracle's naming of select items
    size_t tokEnd = 0;
};

struct TableRef {
    std::optional<Name> schema;
    Name name;
};

enum class JoinKind { Comma, Inner, Left, Right, Full, Cross };

struct FromItem {
    TableRef table; // when sub is null
    SelectPtr sub;  // a derived table
    std::optional<Name> alias;
    JoinKind join = JoinKind::Comma; // how it joins what stands before it
    ExprPtr on;
};

struct SelectItem {
    ExprPtr expr; // null for "*" and "q.*"
    std::vector<Name> starQualifier;
    std::optional<Name> alias;
    size_t tokBegin = 0;
    size_t tokEnd = 0;
};

struct SelectCore {
    SelectPtr paren; // a parenthesised query standing as this branch
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<FromItem> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
    int nulls = 0; // 0: Oracle's default, 1: NULLS FIRST, 2: NULLS LAST
};

struct Select {
    std::vector<SelectCore> cores;
    std::vector<std::string> setOps; // between cores: "UNION", "UNION ALL", "INTERSECT", "EXCEPT"
    std::vector<OrderItem> orderBy;
};

struct ColumnDef {
    Name name;
    std::string type;                  // in capitals: NUMBER, VARCHAR2, DATE ...
    std::vector<std::string> typeArgs; // "10", "2", "*"
    bool notNull = false;
    bool primaryKey = false;
    bool unique = false;
    ExprPtr defaultExpr;
    std::vector<ExprPtr> checks;
    std::optional<TableRef> references;
    std::vector<Name> refColumns;
};

struct TableConstraint {
    std::optional<Name> name;
    std::string kind; // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "CHECK"
    std::vector<Name> columns;
    ExprPtr check;
    TableRef references;
    std::vector<Name> refColumns;
};

struct IndexColumn {
    Name name;
    bool desc = false;
};

enum class StmtKind {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateView,
    CreateIndex,
    Drop,
    Block,
    Call, // a procedure call inside a block
    Null, // "NULL;" inside a block
    SetRole,
    CreateRole,
    Commit,
    Rollback,
};

struct Statement {
    StmtKind kind = StmtKind::Select;
    SelectPtr select; // SELECT; INSERT ... SELECT; CREATE VIEW ... AS; CREATE TABLE ... AS
    TableRef table;   // the target of DML and DDL, or the routine of a call (parts in callName)
    std::optional<Name> alias;
    std::vector<Name> columns;   // INSERT column list; CREATE VIEW column list
    std::vector<ExprPtr> values; // INSERT VALUES; call arguments
    std::vector<std::pair<Name, ExprPtr>> sets;
    ExprPtr where;
    std::vector<ColumnDef> columnDefs;
    std::vector<TableConstraint> constraints;
    std::vector<IndexColumn> indexColumns;
    bool unique = false;
    bool orReplace = false;
    std::string dropKind; // TABLE, VIEW, INDEX
    std::vector<Name> callName;
    bool callHasParens = false;
    std::vector<std::unique_ptr<Statement>> body; // a block's statements
    std::string role;
    std::string password;
};

using StatementPtr = std::unique_ptr<Statement>;

} // namespace zorva::oracle
