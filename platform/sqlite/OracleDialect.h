// The engines the translator (OracleTranslator.h) prints the module's Oracle texts for, and every
// point where their SQL differs. The parser, the tree, the rewrites ("0 means all", EXISTS for a
// table DISTINCT only tests, outer joins in dependency order, DECODE as CASE, ROWNUM) and Oracle's
// conversion rules are shared; a Dialect only says how a name, a table, a parameter, a function of
// Oracle's or of ours, a stored routine and a column type are written on its engine. Each target is
// one file: OracleDialectSqlite.cpp (the embedded engine, whose missing functions are C functions
// registered on each handle, OracleFunctions.h) and OracleDialectPostgres.cpp (a PostgreSQL server,
// whose missing functions are SQL functions of the schema it creates with a database:
// PostgresSupportSchema). A third engine is a third file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorva::oracle {

class Dialect {
public:
    virtual ~Dialect() = default;
    // A column, alias or table alias as the translator folded it (unquoted Oracle names already
    // in capitals); the engine must report it exactly so.
    virtual std::string Ident(std::string_view name) const = 0;
    // A table or view by its physical name ("SCHEMA.TABLE", PhysicalTableName).
    virtual std::string Table(std::string_view physical) const = 0;
    // The name an index of `physicalTable` is created under ("SCHEMA.INDEX" or "INDEX").
    virtual std::string IndexName(std::string_view physicalIndex) const = 0;
    // The statement's parameter `number` (from 1).
    virtual std::string Placeholder(int number) const = 0;
    // A call of `function`: a name of OracleFunctions' table as the embedded engine runs it
    // (COALESCE, ORA_SUBSTR ...) or one the translator writes for operators and conversions
    // (ORA_CONCAT, ORA_ADD, ORA_SUB, ORA_MUL, ORA_DIV, ORA_NUM, ORA_TEXT, ORA_SYSDATE, ORA_USER).
    virtual std::string Call(std::string_view function, const std::vector<std::string>& args) const = 0;
    // A stored routine called as a function, by its full dotted name in capitals.
    virtual std::string Routine(std::string_view dottedName, const std::string& args) const = 0;
    // A FROM item named `name` that computes `call`, a stored routine's call in a block's select list,
    // as its column `column`, for each row of the FROM items before it (it is written after a comma
    // behind them), so that the engine may compute it once per distinct arguments. Empty where the
    // engine gains nothing by it: the call stays in the select list.
    virtual std::string SharedCallItem(const std::string& call, const std::string& column,
                                       const std::string& name) const = 0;
    // `a` equals `b`, or both are NULL (DECODE's comparison).
    virtual std::string SameOrBothNull(const std::string& a, const std::string& b) const = 0;
    // What stands between two tables of a FROM written with a comma; `outerJoinsFollow` when the
    // block's planned LEFT JOINs come after them and their ON conditions may name any earlier table.
    virtual std::string CommaJoin(bool outerJoinsFollow) const = 0;
    // A group of conditions joined by AND or OR, written so the engine keeps it whole.
    virtual std::string ConditionGroup(const std::string& conditions) const = 0;
    // The column type for Oracle's `type` (NUMBER, VARCHAR2, DATE, BLOB ...; LONG, RAW and
    // TIMESTAMP already read as CLOB, BLOB and DATE) with its arguments as written ("(15,2)" or "").
    virtual std::string ColumnType(std::string_view type, const std::string& args) const = 0;
    // What a grouped block adds after its GROUP BY (`keys`, as printed) when its rows' order counts
    // and no ORDER BY decides it (a statement's rows, or rows a ROWNUM around it numbers), so that
    // the groups come in the order the embedded engine gives them: by the keys, NULL first. Empty
    // when the engine's groups already come out so.
    virtual std::string GroupOrder(const std::vector<std::string>& keys) const = 0;
    // The ORDER BY that keeps a DISTINCT block's rows where each first came, given the column that
    // numbers its rows in the embedded engine's order; empty when the engine's DISTINCT keeps that
    // order by itself.
    virtual std::string FirstOccurrenceOrder(const std::string& numberColumn) const = 0;
    // The order a table's rows are stored in, for reading a block's rows as the embedded engine reads
    // them (by rowid); `table` as the block names it. Empty when the engine reads them so by itself.
    virtual std::string StorageOrder(const std::string& table) const = 0;
    // What an ORDER BY ends with so that rows it leaves tied keep the order they came in; empty when
    // the engine's sort keeps it by itself.
    virtual std::string ArrivalOrder() const = 0;
    // A column's DEFAULT SYSDATE.
    virtual std::string SysdateDefault() const = 0;
    // What a DATE column adds to its definition so its values compare as Oracle's dates (empty: none).
    virtual std::string DateColumnCheck(const std::string& column,
                                        const std::string& constraintName) const = 0;
};

const Dialect& SqliteDialect();
const Dialect& PostgresDialect();

// The schema of our own functions the PostgreSQL dialect calls (Oracle's meaning where PostgreSQL's
// built-ins differ), as a script that creates or replaces it; runs without superuser rights. It also
// holds the table zorva_ora.system, one row whose application_id is kSystemApplicationId: the mark
// of a database of this system.
const std::string& PostgresSupportSchema();
// Its name, as the dialect writes it.
inline constexpr std::string_view kPostgresSupportSchema = "zorva_ora";

} // namespace zorva::oracle
