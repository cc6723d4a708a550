// What the translator's files share (OracleTranslator.h says what the translator does): the
// Translator class, the state of one query block's names (Scope), the context a piece of SQL is
// printed in (Context, passed by value: what a callee may do is in its arguments, and nothing it
// changes leaks back to its caller), the outer-join planner, and the helpers more than one file
// uses. Prototypes are grouped by the file that defines them:
//
//   OracleTranslator.cpp             steps of a program, binds, "0 means all"
//   OracleTranslatorStatements.cpp   DML and DDL
//   OracleTranslatorQueries.cpp      query blocks: select list, FROM, WHERE, ROWNUM limits,
//                                    ORDER BY, a table DISTINCT only tests for (EXISTS)
//   OracleTranslatorNames.cpp        scopes and names: tables, columns, routines, quoting
//   OracleTranslatorJoins.cpp        outer joins: "(+)" conditions to a planned LEFT JOIN order
//   OracleTranslatorExpressions.cpp  expressions, functions, DECODE, operator chains, kinds
//   OracleTranslatorConversions.cpp            where text converts to a number (and fails with ORA-01722)
//
// Nothing here is part of the engine's interface; tests of the planner include it.
#pragma once

#include "platform/sqlite/OracleAst.h"
#include "platform/sqlite/OracleLexer.h"
#include "platform/sqlite/OracleTranslator.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::oracle::translator {

// What the translator knows of a value's type before running it.
enum class Kind { Unknown, Num, Text, Null, Date };

// The tables of one query block, as its conditions name them.
// clang-format off
struct Scope {
    struct Item {
        std::string alias;                // what qualifies its columns (the alias, or the bare table name)
        bool explicitAlias = false;       // written with an alias
        std::string schema;               // for unaliased tables: the schema and table of a three-part name
        std::string table;
        std::string physical;             // physical table, empty for a derived table
        std::vector<std::string> columns; // a derived table's column names (when known)
        const SelectCore* derived = nullptr; // a derived table's first query block (its columns' kinds)
    };
    std::vector<Item> items;
    Scope* parent = nullptr;              // the enclosing block's, for correlated names
};
// clang-format on

// The stored routine calls of one block's select list that the block's FROM computes, each in an
// item of its own (Dialect::SharedCallItem); the same call written twice shares one.
// clang-format off
struct SharedCalls {
    const Scope* scope = nullptr;   // the block: every argument of a shared call is a column of its FROM items
    std::vector<std::string> calls; // each call as printed; the k-th is item ZORVA$CALL<k+1>
    std::vector<std::string> items; // each call's FROM item, as the dialect writes it
};
// clang-format on

// Where a piece of SQL is printed. Passed by value down the tree: a sub-select or an ON condition
// gets its own copy with what applies there.
// clang-format off
struct Context {
    Scope* scope = nullptr;      // the tables names resolve against (innermost block first)
    bool outerJoinMarks = false; // the ON of a planned outer join: "(+)" allowed
    bool rownum = false;         // a select item of a block without aggregates: ROWNUM allowed
    bool ddl = false;            // DDL: no binds; SYSDATE and USER as the functions of the handle
    bool numbered = false;       // rows whose order counts: a statement's, or those a ROWNUM numbers
    bool sortedAbove = false;    // a block its query sorts: only ties keep the order its rows come in
    int depth = 0;               // expressions around this one, against nesting SQLite refuses
    SharedCalls* sharedCalls = nullptr; // a select item whose routine calls its block may compute in FROM;
                                        // none inside what runs only on a condition (CASE, DECODE, NVL2)

    Context In(Scope* s) const
    {
        Context c = *this;
        c.scope = s;
        return c;
    }
};

// How one block's FROM is written: its outer joins planned, its conditions shared out.
struct JoinPlan {
    std::vector<bool> outer;                  // per FROM item: written as LEFT JOIN ... ON
    std::vector<std::vector<const Expr*>> on; // per outer FROM item: its ON conditions
    std::vector<const Expr*> where;           // what stays in WHERE
    std::vector<size_t> order;                // FROM items in writing order
    bool reordered = false;                   // order differs from FROM's ("*" then names each table)
};

// ---- OracleTranslatorJoins.cpp: the planner, a pure function ----

// The outer joins of one block as its "(+)" conditions link its FROM items.
struct JoinGraph {
    std::vector<bool> outer;            // per FROM item: some condition marks its columns with (+)
    std::vector<std::set<size_t>> deps; // per FROM item: the other items its marked conditions name
};

// The planned writing of a FROM.
struct JoinOrder {
    std::vector<size_t> order;  // the inner items in FROM order, then each outer item once every
                                // item it depends on is written
    std::vector<bool> leftJoin; // per FROM item: written as LEFT JOIN ... ON its marked conditions.
                                // When every item is marked, the first that depends on none is
                                // the base instead, its conditions filtering in WHERE as Oracle
                                // applies them
};
// clang-format on

// Raises ORA-01416 when outer items depend on each other in a circle (no order exists).
JoinOrder PlanJoinOrder(const JoinGraph& graph);

// ---- OracleTranslatorNames.cpp ----

std::string Quote(std::string_view name);
std::string Literal(std::string_view text);
std::string DottedName(const std::vector<Name>& parts);
std::string QuotedDotted(const std::vector<Name>& parts);
bool InScopeAlias(const Scope* scope, const std::string& alias);
const Scope::Item* UnaliasedTable(const Scope* scope, const std::string& schema, const std::string& table);

// ---- OracleTranslatorQueries.cpp ----

bool HasAggregate(const Expr* e);

// ---- OracleTranslatorExpressions.cpp ----

bool IsWordColumn(const Expr& e, std::string_view word);
bool IsChainOf(const Expr& e, std::string_view op);
bool IsSysdate(const Expr& e);
bool IsAggregateName(const std::string& n, size_t args);
// `items` joined by `op`; a long list in balanced groups SQLite's depth limit takes.
std::string JoinBalanced(std::vector<std::string> items, const std::string& op, const Dialect& dialect);

// One text's translation. Holds what the whole program gathers (binds, steps, routines, the
// derived tables' names) and the SQL text being written; everything else is in the arguments.
class Translator {
public:
    Translator(std::string_view sql, std::vector<Token> tokens, Catalog& catalog, const Dialect& dialect);
    Program Run(Statement& st);

private:
    // A name as the target engine reads it (Dialect::Ident).
    std::string Ident(const Name& n) const { return dialect_.Ident(n.text); }

    // ---- OracleTranslator.cpp: steps and binds ----
    void AddStep(Statement& st, bool inBlock);
    void Begin(SqlText& text);
    void End();
    std::string Placeholder(int slot);
    std::string BindParam(const std::string& name, Context ctx);
    std::string MarkZeroMeansAll(const Expr& e, Context ctx, std::string asWritten);
    void TakeZeroMeansAllMarks(SqlText& text);

    // ---- OracleTranslatorStatements.cpp ----
    std::string PrintStatement(Statement& st);
    std::string PrintInsert(Statement& st);
    Scope SingleTableScope(const Statement& st, std::string& physical);
    std::string PrintUpdate(Statement& st);
    std::string PrintDelete(Statement& st);
    std::string PrintCreateTable(Statement& st);
    std::string PrintCreateView(Statement& st);
    std::string PrintCreateIndex(Statement& st);

    // ---- OracleTranslatorQueries.cpp ----
    std::string PrintSelect(Select& q, Context ctx, bool topLevel);
    std::string PrintCore(SelectCore& core, Scope& scope, Context ctx, bool topLevel, bool limitAllowed,
                          std::optional<std::string>& limitOut);
    std::string FromItemText(FromItem& f, const Scope::Item& item, Context ctx);
    std::string PrintStar(const SelectItem& item, Scope& scope, const JoinPlan& plan);
    std::optional<size_t> ExistsOnlyTable(SelectCore& core, Scope& scope, const JoinPlan& plan,
                                          std::vector<const Expr*>& conditions);

    // ---- OracleTranslatorNames.cpp ----
    std::string PhysicalOf(const TableRef& t, bool mustExist);
    std::string OracleItemName(const SelectItem& item);
    void BuildScope(const SelectCore& core, Scope& scope);
    int ResolveInBlock(const Scope& scope, const Expr& col);
    std::string PrintColumn(const Expr& e, Context ctx);
    std::optional<RoutineInfo> FindRoutine(const std::vector<Name>& parts);
    std::string CallRoutine(const RoutineInfo& r, const Expr& e, Context ctx, const std::string& written);
    std::string ShareCall(const std::string& call, SharedCalls& shared);

    // ---- OracleTranslatorJoins.cpp ----
    JoinPlan PlanJoins(SelectCore& core, Scope& scope);

    // ---- OracleTranslatorExpressions.cpp ----
    std::string PrintExpr(const Expr& e, Context ctx);
    std::string PrintCondition(const Expr& e, Context ctx);
    std::string PrintArgs(const Expr& e, Context ctx, size_t from = 0);
    std::vector<std::string> ArgList(const Expr& e, Context ctx, size_t from = 0);
    std::string PrintChain(const Expr& e, Context ctx);
    std::string PrintFunc(const Expr& e, Context ctx);
    std::string PrintDecode(const Expr& e, Context ctx);
    std::string Result(const Expr& r, Kind kind, Context ctx, bool first);
    std::string Convert(const Expr& e, Kind to, Context ctx);
    Kind StaticKind(const Expr& e, Context ctx);
    Kind ColumnKind(const Expr& col, Context ctx);
    std::optional<Kind> KindIn(const Scope::Item& item, const Name& name, Context ctx);
    Kind DerivedColumnKind(const SelectCore& core, size_t index, Context ctx);

    // ---- OracleTranslatorConversions.cpp: Oracle's implicit conversions where values meet ----
    std::string PrintComparison(const Expr& e, Context ctx);
    std::string PrintInList(const Expr& e, Context ctx);
    std::string PrintBetween(const Expr& e, Context ctx);
    std::string PrintFirstKindCall(const Expr& e, const char* sqlName, Context ctx);
    std::string PrintSign(const Expr& e, Context ctx);
    std::string Assigned(const Expr& value, const std::string& physical, const Name& column, Context ctx);
    std::string Operand(const Expr& e, Kind own, Kind other, Context ctx);

    std::string_view sql_;      // the text as written
    std::vector<Token> tokens_; // its tokens, for Oracle's names of select items
    Catalog& catalog_;
    const Dialect& dialect_; // the engine printed for
    Program program_;        // what Run returns
    int derivedCounter_ = 0; // derived tables named so far (ORA_V1, ORA_V2 ...)
    // The SQL text being written (between Begin and End):
    SqlText* cur_ = nullptr;
    std::map<int, int> local_;              // Program::params index or HiddenParam → its ?n in cur_
    std::vector<ZeroMeansAll> pendingZero_; // "0 means all" conditions marked in it so far
};

} // namespace zorva::oracle::translator
