// DML and DDL: INSERT, UPDATE, DELETE, and CREATE TABLE / VIEW / INDEX and DROP with Oracle's types.
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include "platform/sqlite/OracleErrors.h"

#include <set>

namespace zorva::oracle::translator {

namespace {

// Oracle's type of a column, checked, with its arguments; the dialect writes it.
std::string TypeText(const ColumnDef& d, const Dialect& dialect)
{
    std::string t = d.type;
    // The types in this and the next two tests are mapped before the check against the known
    // names, so they need no entry in that set. Their arguments are dropped: RAW(16) asks the
    // dialect for BLOB with an empty argument text.
    if (t == "RAW" || t == "LONG RAW") return dialect.ColumnType("BLOB", "");
    if (t == "LONG") return dialect.ColumnType("CLOB", "");
    if (t == "TIMESTAMP" || t == "DATE") return dialect.ColumnType("DATE", "");
    static const std::set<std::string> known = {
        "NUMBER",  "INTEGER",  "INT",     "SMALLINT",      "FLOAT",        "DECIMAL",
        "NUMERIC", "VARCHAR2", "VARCHAR", "NVARCHAR2",     "CHAR",         "NCHAR",
        "CLOB",    "NCLOB",    "BLOB",    "BINARY_DOUBLE", "BINARY_FLOAT", "DOUBLE PRECISION",
        "REAL",    "TEXT"}; // TEXT: SQLite's own name, accepted for scripts written for the plain driver
    // The parser's type name is taken as it stands, so a name missing from the set ends in error
    // 902 here and does not reach the engine as an unknown type.
    if (!known.count(t)) Fail(902, "invalid datatype");
    std::string args;
    // No arguments leave the text empty rather than "()". A "*" precision becomes 38, Oracle's
    // largest: NUMBER(*,2) arrives as "*" and "2" and leaves as "(38,2)".
    if (!d.typeArgs.empty()) {
        args += "(";
        for (size_t i = 0; i < d.typeArgs.size(); ++i) {
            if (i) args += ",";
            args += d.typeArgs[i] == "*" ? "38" : d.typeArgs[i];
        }
        args += ")";
    }
    return dialect.ColumnType(t, args);
}

// An empty list would give "()", so callers whose list is optional (referenced columns, view
// columns) test for that first.
std::string NameList(const Dialect& dialect, const std::vector<Name>& names)
{
    std::string s = "(";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) s += ", ";
        s += dialect.Ident(names[i].text);
    }
    return s + ")";
}

} // namespace

// ---- statements ----
std::string Translator::PrintStatement(Statement& st)
{
    switch (st.kind) {
    case StmtKind::Select: {
        // The true makes this the top-level query: PrintSelect then keeps the order of the result
        // rows and records the column hints in program_. The nested queries of the other
        // statements pass false and do neither.
        std::string sql = PrintSelect(*st.select, Context{}, true);
        return sql;
    }
    case StmtKind::Insert:
        return PrintInsert(st);
    case StmtKind::Update:
        return PrintUpdate(st);
    case StmtKind::Delete:
        return PrintDelete(st);
    case StmtKind::CreateTable:
        return PrintCreateTable(st);
    case StmtKind::CreateView:
        return PrintCreateView(st);
    case StmtKind::CreateIndex:
        return PrintCreateIndex(st);
    case StmtKind::Drop:
        return "DROP " + st.dropKind + " " + dialect_.Table(PhysicalOf(st.table, false));
    // Nothing is returned after this call, so it has to leave by throwing.
    default:
        FailInvalidStatement();
    }
}

std::string Translator::PrintInsert(Statement& st)
{
    const std::string physical = PhysicalOf(st.table, true);
    std::string sql = "INSERT INTO " + dialect_.Table(physical);
    if (!st.columns.empty()) {
        sql += " (";
        for (size_t i = 0; i < st.columns.size(); ++i) {
            if (i) sql += ", ";
            sql += Ident(st.columns[i]);
        }
        sql += ")";
    }
    if (st.select) {
        // The query gets a fresh context with no outer scope, as an INSERT has no table whose
        // columns its source could name.
        sql += " " + PrintSelect(*st.select, Context{}, false);
    } else {
        // Counts are compared only against a written column list: three columns with two values
        // fail with 947, two columns with three values with 913.
        if (!st.columns.empty() && st.columns.size() != st.values.size()) {
            if (st.values.size() < st.columns.size()) Fail(947, "not enough values");
            Fail(913, "too many values");
        }
        sql += " VALUES (";
        // Without a column list the catalog's columns, in their order, tell which column each
        // value goes to. With a list this stays empty, because the loop takes its targets from
        // st.columns.
        const std::vector<std::string> all =
            st.columns.empty() ? catalog_.Columns(physical) : std::vector<std::string>();
        for (size_t i = 0; i < st.values.size(); ++i) {
            if (i) sql += ", ";
            if (i < st.columns.size())
                sql += Assigned(*st.values[i], physical, st.columns[i], Context{});
            else if (i < all.size())
                sql += Assigned(*st.values[i], physical, Name{all[i], true}, Context{});
            else
                sql += PrintExpr(*st.values[i], Context{});
        }
        sql += ")";
    }
    return sql;
}

// Builds the one-item scope in which UPDATE and DELETE resolve their columns, and hands the
// physical name back through the reference. Without a written alias the table's own name serves as
// one, so conditions qualified by that name still resolve although the physical name may differ.
Scope Translator::SingleTableScope(const Statement& st, std::string& physical)
{
    physical = PhysicalOf(st.table, true);
    Scope scope;
    Scope::Item item;
    item.alias = st.alias ? st.alias->text : st.table.name.text;
    item.explicitAlias = st.alias.has_value();
    item.schema = st.table.schema ? st.table.schema->text : std::string();
    item.table = st.table.name.text;
    item.physical = physical;
    scope.items.push_back(item);
    return scope;
}

std::string Translator::PrintUpdate(Statement& st)
{
    std::string physical;
    Scope scope = SingleTableScope(st, physical);
    std::string sql =
        "UPDATE " + dialect_.Table(physical) + " AS " + Ident(Name{scope.items[0].alias, true}) + " SET ";
    for (size_t i = 0; i < st.sets.size(); ++i) {
        if (i) sql += ", ";
        // The target is printed as a bare name, since SQLite takes no qualifier on the left of
        // SET; the value is printed in the table's scope and may read the row's own columns.
        sql += Ident(st.sets[i].first) + " = " +
               Assigned(*st.sets[i].second, physical, st.sets[i].first, Context{}.In(&scope));
    }
    if (st.where) sql += " WHERE " + PrintCondition(*st.where, Context{}.In(&scope));
    return sql;
}

std::string Translator::PrintDelete(Statement& st)
{
    std::string physical;
    Scope scope = SingleTableScope(st, physical);
    std::string sql =
        "DELETE FROM " + dialect_.Table(physical) + " AS " + Ident(Name{scope.items[0].alias, true});
    if (st.where) sql += " WHERE " + PrintCondition(*st.where, Context{}.In(&scope));
    return sql;
}

std::string Translator::PrintCreateTable(Statement& st)
{
    const std::string physical = PhysicalOf(st.table, false);
    Context ctx;
    ctx.ddl = true;
    std::string sql = "CREATE TABLE " + dialect_.Table(physical);
    // CREATE TABLE AS takes its columns from the query, so the definitions and constraints below
    // are not read.
    if (st.select) return sql + " AS " + PrintSelect(*st.select, ctx, false);
    sql += " (";
    // Both loops share this flag: columns and table constraints form one comma-separated list.
    bool first = true;
    for (auto& d : st.columnDefs) {
        if (!first) sql += ", ";
        first = false;
        const std::string col = Ident(d.name);
        sql += col + " " + TypeText(d, dialect_);
        if (d.notNull) sql += " NOT NULL";
        if (d.primaryKey) sql += " PRIMARY KEY";
        if (d.unique) sql += " UNIQUE";
        if (d.defaultExpr) {
            // SYSDATE has a form of its own from the dialect. Other defaults are put in
            // parentheses, which SQLite requires around any default that is not a plain literal.
            if (IsSysdate(*d.defaultExpr))
                sql += " DEFAULT " + dialect_.SysdateDefault();
            else
                sql += " DEFAULT (" + PrintExpr(*d.defaultExpr, ctx) + ")";
        }
        for (auto& c : d.checks)
            sql += " CHECK (" + PrintCondition(*c, ctx) + ")";
        if (d.references) {
            sql += " REFERENCES " + dialect_.Table(PhysicalOf(*d.references, false));
            if (!d.refColumns.empty()) sql += " " + NameList(dialect_, d.refColumns);
        }
        // DATE values are stored in one canonical form, so that they compare as Oracle's dates do.
        if (d.type == "DATE" || d.type == "TIMESTAMP")
            sql += dialect_.DateColumnCheck(col, "ORA_DATE_" + d.name.text);
    }
    for (auto& c : st.constraints) {
        if (!first) sql += ", ";
        first = false;
        if (c.name) sql += "CONSTRAINT " + Ident(*c.name) + " ";
        if (c.kind == "CHECK") {
            sql += "CHECK (" + PrintCondition(*c.check, ctx) + ")";
        } else {
            // For kinds other than CHECK, c.kind is itself the SQL keyword text, written straight
            // before the columns.
            sql += c.kind + " " + NameList(dialect_, c.columns);
            if (c.kind == "FOREIGN KEY") {
                sql += " REFERENCES " + dialect_.Table(PhysicalOf(c.references, false));
                if (!c.refColumns.empty()) sql += " " + NameList(dialect_, c.refColumns);
            }
        }
    }
    sql += ")";
    return sql;
}

std::string Translator::PrintCreateView(Statement& st)
{
    const std::string physical = PhysicalOf(st.table, false);
    Context ctx;
    ctx.ddl = true;
    std::string sql;
    // SQLite has no CREATE OR REPLACE VIEW, so the old view is dropped first; IF EXISTS lets the
    // first creation pass too. The DROP is queued in program_.steps here, while the CREATE is
    // returned as the statement's text.
    if (st.orReplace) {
        // Two statements: the program runs them as one block.
        SqlText drop;
        drop.sql = "DROP VIEW IF EXISTS " + dialect_.Table(physical);
        Step s;
        s.text = drop;
        program_.steps.push_back(std::move(s));
        program_.block = true;
    }
    sql = "CREATE VIEW " + dialect_.Table(physical);
    if (!st.columns.empty()) sql += " " + NameList(dialect_, st.columns);
    sql += " AS " + PrintSelect(*st.select, ctx, false);
    return sql;
}

std::string Translator::PrintCreateIndex(Statement& st)
{
    // The parser leaves the index's schema and name in columns[0] and columns[1].
    const std::string tablePhysical = PhysicalOf(st.table, false);
    // An index written without a schema takes the table's: EMP_IX on HR.EMP is named from HR and
    // EMP_IX. If neither has one, the bare index name is used.
    std::string schema = st.columns[0].text;
    if (schema.empty()) schema = st.table.schema ? st.table.schema->text : std::string();
    const std::string index =
        schema.empty() ? st.columns[1].text : PhysicalTableName(schema, st.columns[1].text);
    std::string sql = std::string("CREATE ") + (st.unique ? "UNIQUE " : "") + "INDEX " +
                      dialect_.IndexName(index) + " ON " + dialect_.Table(tablePhysical) + " (";
    for (size_t i = 0; i < st.indexColumns.size(); ++i) {
        if (i) sql += ", ";
        sql += Ident(st.indexColumns[i].name);
        if (st.indexColumns[i].desc) sql += " DESC";
    }
    return sql + ")";
}

} // namespace zorva::oracle::translator
