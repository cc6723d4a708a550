#include "platform/sqlite/OracleTranslator.h"

#include "platform/sqlite/OracleAst.h"
#include "platform/sqlite/OracleErrors.h"
#include "platform/sqlite/OracleFunctions.h"
#include "platform/sqlite/OracleLexer.h"
#include "platform/sqlite/OracleParser.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace zorva::oracle {

std::string PhysicalTableName(std::string_view schema, std::string_view table)
{
    std::string s(schema);
    s += '.';
    s += table;
    return s;
}

namespace {

enum class Kind { Unknown, Num, Text, Null, Date };

std::string Quote(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool IsSimpleIdent(std::string_view s)
{
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || s[0] == '_')) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return sqlite3_keyword_check(s.data(), static_cast<int>(s.size())) == 0;
}

// A name as SQLite reads it: plain when it is a plain upper-case word that is no keyword of
// SQLite's, quoted otherwise (SQLite matches names without regard to ASCII case either way).
std::string Ident(const Name& n)
{
    if (IsSimpleIdent(n.text)) return n.text;
    return Quote(n.text);
}

std::string Literal(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string DottedName(const std::vector<Name>& parts)
{
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '.';
        s += parts[i].text;
    }
    return s;
}

std::string QuotedDotted(const std::vector<Name>& parts)
{
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '.';
        s += Quote(parts[i].text);
    }
    return s;
}

bool IsWordColumn(const Expr& e, std::string_view word)
{
    return e.kind == EK::Column && e.parts.size() == 1 && !e.parts[0].quoted && e.parts[0].text == word &&
           !e.mark;
}

bool IsChainOf(const Expr& e, std::string_view op)
{
    return e.kind == EK::Chain && e.ops[0] == op;
}

bool IsSysdate(const Expr& e)
{
    return IsWordColumn(e, "SYSDATE") || IsWordColumn(e, "SYSTIMESTAMP") || IsWordColumn(e, "CURRENT_DATE");
}

bool IsAggregateName(const std::string& n, size_t args)
{
    return n == "COUNT" || n == "SUM" || n == "AVG" || ((n == "MIN" || n == "MAX") && args == 1);
}

// The kind of value a function of the table gives.
Kind KindOf(ResultKind r)
{
    switch (r) {
    case ResultKind::Number:
        return Kind::Num;
    case ResultKind::Text:
        return Kind::Text;
    case ResultKind::Date:
        return Kind::Date;
    case ResultKind::Unknown:
        break;
    }
    return Kind::Unknown;
}

// The tables of one query block, as its conditions name them.
struct Scope {
    struct Item {
        std::string alias; // what qualifies its columns (the alias, or the bare table name)
        bool explicitAlias = false;
        std::string schema; // for unaliased tables: the schema and table of a three-part name
        std::string table;
        std::string physical;             // physical table, empty for a derived table
        std::vector<std::string> columns; // a derived table's column names (when known)
        bool columnsKnown = false;
    };
    std::vector<Item> items;
    Scope* parent = nullptr;
};

class Translator {
public:
    Translator(std::string_view sql, std::vector<Token> tokens, Catalog& catalog)
        : sql_(sql), tokens_(std::move(tokens)), catalog_(catalog)
    {
    }

    Program Run(Statement& st)
    {
        switch (st.kind) {
        case StmtKind::Block: {
            program_.block = true;
            for (auto& inner : st.body)
                AddStep(*inner, true);
            break;
        }
        case StmtKind::Select:
            program_.isQuery = true;
            AddStep(st, false);
            break;
        default:
            AddStep(st, false);
        }
        return std::move(program_);
    }

private:
    // ---- steps ----
    void AddStep(Statement& st, bool inBlock)
    {
        Step step;
        switch (st.kind) {
        case StmtKind::Null:
            return;
        case StmtKind::Block:
            for (auto& inner : st.body)
                AddStep(*inner, true);
            return;
        case StmtKind::Commit:
        case StmtKind::Rollback:
            if (inBlock)
                Fail(
                    6550,
                    "PLS-00103: COMMIT and ROLLBACK inside a block are not supported by the embedded engine");
            step.kind = st.kind == StmtKind::Commit ? Step::Commit : Step::Rollback;
            break;
        case StmtKind::SetRole:
            step.kind = Step::SetRole;
            step.role = st.role;
            step.password = st.password;
            program_.cacheable = false;
            break;
        case StmtKind::CreateRole:
            step.kind = Step::CreateRole;
            step.role = st.role;
            step.password = st.password;
            program_.cacheable = false;
            break;
        case StmtKind::Call: {
            step.kind = Step::Call;
            const std::string name = DottedName(st.callName);
            auto r = FindRoutine(st.callName);
            if (!r) Fail(6550, "PLS-00201: identifier '" + name + "' must be declared");
            const int n = static_cast<int>(st.values.size());
            if (n < r->minArgs || n > r->maxArgs)
                Fail(6550, "PLS-00306: wrong number or types of arguments in call to '" +
                               st.callName.back().text + "'");
            step.routine = *r;
            if (n > 0) {
                Begin(step.text);
                std::string sql = "SELECT ";
                for (int i = 0; i < n; ++i) {
                    if (i) sql += ", ";
                    sql += PrintExpr(*st.values[static_cast<size_t>(i)], nullptr);
                }
                step.text.sql = std::move(sql);
                End();
            }
            break;
        }
        default:
            if (st.kind == StmtKind::CreateTable || st.kind == StmtKind::CreateView ||
                st.kind == StmtKind::CreateIndex || st.kind == StmtKind::Drop)
                program_.ddl = true;
            Begin(step.text);
            step.text.sql = PrintStatement(st);
            End();
            break;
        }
        program_.steps.push_back(std::move(step));
    }

    void Begin(SqlText& text)
    {
        cur_ = &text;
        local_.clear();
    }
    void End()
    {
        if (cur_) TakeZeroMeansAllMarks(*cur_);
        cur_ = nullptr;
    }

    // ---- "0 means all" ----
    // `column = DECODE(:X, 0, column, :X)` (either side of `=`) is printed as written, between
    // marks that End() takes out again, recording where it stands and its two other forms. Marks
    // are control characters that no text of ours holds; a source text holding one gets no marks.
    static bool SameColumn(const Expr& a, const Expr& b)
    {
        if (a.kind != EK::Column || b.kind != EK::Column || a.mark || b.mark ||
            a.parts.size() != b.parts.size())
            return false;
        for (size_t i = 0; i < a.parts.size(); ++i)
            if (a.parts[i].text != b.parts[i].text || a.parts[i].quoted != b.parts[i].quoted) return false;
        return true;
    }

    // The bind X when `e` is `column = DECODE(:X, 0, column, :X)`.
    static const Expr* ZeroMeansAllBind(const Expr& e)
    {
        if (e.kind != EK::Binary || e.text != "=") return nullptr;
        for (int side = 0; side < 2; ++side) {
            const Expr& column = *e.args[static_cast<size_t>(side)];
            const Expr& d = *e.args[static_cast<size_t>(1 - side)];
            if (column.kind != EK::Column || d.kind != EK::Func || d.parts.size() != 1 || d.parts[0].quoted ||
                d.parts[0].text != "DECODE" || d.args.size() != 4 || d.distinct || d.star)
                continue;
            const Expr& x = *d.args[0];
            if (x.kind == EK::Bind && d.args[1]->kind == EK::Number && d.args[1]->text == "0" &&
                SameColumn(column, *d.args[2]) && d.args[3]->kind == EK::Bind && d.args[3]->text == x.text)
                return &x;
        }
        return nullptr;
    }

    std::string MarkZeroMeansAll(const Expr& e, Scope* scope, std::string asWritten)
    {
        const Expr* x = ZeroMeansAllBind(e);
        if (!x || !cur_ || ddl_ || sql_.find('\x01') != std::string_view::npos) return asWritten;
        const Expr& column = e.args[0]->kind == EK::Column ? *e.args[0] : *e.args[1];
        const std::string c = PrintExpr(column, scope);
        const std::string p = PrintExpr(*x, scope);
        ZeroMeansAll z;
        z.param = static_cast<int>(std::find(program_.params.begin(), program_.params.end(), x->text) -
                                   program_.params.begin());
        // X is not null here; keeping it in the text keeps the statement's parameter count.
        z.every = "(" + c + " = " + c + " AND " + p + " IS NOT NULL)";
        z.one = "(" + c + " = " + p + ")";
        pendingZero_.push_back(std::move(z));
        return "\x01" + std::to_string(pendingZero_.size() - 1) + "\x02" + asWritten + "\x03";
    }

    // Takes the marks out of `text.sql`, recording each marked condition's place.
    void TakeZeroMeansAllMarks(SqlText& text)
    {
        std::string& sql = text.sql;
        if (sql.find('\x01') == std::string::npos) {
            pendingZero_.clear();
            return;
        }
        std::string clean;
        clean.reserve(sql.size());
        size_t i = 0;
        while (i < sql.size()) {
            const size_t open = sql.find('\x01', i);
            if (open == std::string::npos) {
                clean.append(sql, i, std::string::npos);
                break;
            }
            clean.append(sql, i, open - i);
            const size_t mid = sql.find('\x02', open);
            const size_t close = sql.find('\x03', mid);
            size_t index = 0;
            for (size_t k = open + 1; k < mid; ++k)
                index = index * 10 + static_cast<size_t>(sql[k] - '0');
            ZeroMeansAll z = pendingZero_.at(index);
            z.at = clean.size();
            z.length = close - mid - 1;
            clean.append(sql, mid + 1, z.length);
            text.zeroMeansAll.push_back(std::move(z));
            i = close + 1;
        }
        sql = std::move(clean);
        pendingZero_.clear();
    }

    std::string Placeholder(int slot)
    {
        if (!cur_) Fail(1027, "bind variables not allowed for data definition operations");
        auto it = local_.find(slot);
        if (it == local_.end()) {
            cur_->slots.push_back(slot);
            it = local_.emplace(slot, static_cast<int>(cur_->slots.size())).first;
        }
        return "?" + std::to_string(it->second);
    }

    std::string BindParam(const std::string& name)
    {
        if (ddl_) Fail(1027, "bind variables not allowed for data definition operations");
        auto it = std::find(program_.params.begin(), program_.params.end(), name);
        int index;
        if (it == program_.params.end()) {
            program_.params.push_back(name);
            index = static_cast<int>(program_.params.size()) - 1;
        } else {
            index = static_cast<int>(it - program_.params.begin());
        }
        return Placeholder(index);
    }

    // ---- statements ----
    std::string PrintStatement(Statement& st)
    {
        switch (st.kind) {
        case StmtKind::Select: {
            std::string sql = PrintSelect(*st.select, nullptr, true);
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
            return "DROP " + st.dropKind + " " + Quote(PhysicalOf(st.table, false));
        default:
            FailInvalidStatement();
        }
    }

    // The physical table of a reference; unqualified names resolve through the catalog.
    std::string PhysicalOf(const TableRef& t, bool mustExist)
    {
        if (t.schema) return PhysicalTableName(t.schema->text, t.name.text);
        if (auto p = catalog_.ResolveTable(t.name.text)) return *p;
        if (mustExist) FailNoTable();
        return t.name.text;
    }

    std::string PrintInsert(Statement& st)
    {
        std::string sql = "INSERT INTO " + Quote(PhysicalOf(st.table, true));
        if (!st.columns.empty()) {
            sql += " (";
            for (size_t i = 0; i < st.columns.size(); ++i) {
                if (i) sql += ", ";
                sql += Ident(st.columns[i]);
            }
            sql += ")";
        }
        if (st.select) {
            sql += " " + PrintSelect(*st.select, nullptr, false);
        } else {
            if (!st.columns.empty() && st.columns.size() != st.values.size()) {
                if (st.values.size() < st.columns.size()) Fail(947, "not enough values");
                Fail(913, "too many values");
            }
            sql += " VALUES (";
            for (size_t i = 0; i < st.values.size(); ++i) {
                if (i) sql += ", ";
                sql += PrintExpr(*st.values[i], nullptr);
            }
            sql += ")";
        }
        return sql;
    }

    Scope SingleTableScope(const Statement& st, std::string& physical)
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

    std::string PrintUpdate(Statement& st)
    {
        std::string physical;
        Scope scope = SingleTableScope(st, physical);
        std::string sql =
            "UPDATE " + Quote(physical) + " AS " + Ident(Name{scope.items[0].alias, true}) + " SET ";
        for (size_t i = 0; i < st.sets.size(); ++i) {
            if (i) sql += ", ";
            sql += Ident(st.sets[i].first) + " = " + PrintExpr(*st.sets[i].second, &scope);
        }
        if (st.where) sql += " WHERE " + PrintCondition(*st.where, &scope);
        return sql;
    }

    std::string PrintDelete(Statement& st)
    {
        std::string physical;
        Scope scope = SingleTableScope(st, physical);
        std::string sql = "DELETE FROM " + Quote(physical) + " AS " + Ident(Name{scope.items[0].alias, true});
        if (st.where) sql += " WHERE " + PrintCondition(*st.where, &scope);
        return sql;
    }

    std::string TypeText(const ColumnDef& d)
    {
        std::string t = d.type;
        if (t == "RAW" || t == "LONG RAW") return "BLOB";
        if (t == "LONG") return "CLOB";
        if (t == "TIMESTAMP") return "DATE";
        if (t == "DATE") return "DATE";
        static const std::set<std::string> known = {
            "NUMBER",  "INTEGER",  "INT",     "SMALLINT",      "FLOAT",        "DECIMAL",
            "NUMERIC", "VARCHAR2", "VARCHAR", "NVARCHAR2",     "CHAR",         "NCHAR",
            "CLOB",    "NCLOB",    "BLOB",    "BINARY_DOUBLE", "BINARY_FLOAT", "DOUBLE PRECISION",
            "REAL",    "TEXT"}; // TEXT: SQLite's own name, accepted for scripts written for the plain driver
        if (!known.count(t)) Fail(902, "invalid datatype");
        if (!d.typeArgs.empty()) {
            t += "(";
            for (size_t i = 0; i < d.typeArgs.size(); ++i) {
                if (i) t += ",";
                t += d.typeArgs[i] == "*" ? "38" : d.typeArgs[i];
            }
            t += ")";
        }
        return t;
    }

    std::string NameList(const std::vector<Name>& names)
    {
        std::string s = "(";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) s += ", ";
            s += Ident(names[i]);
        }
        return s + ")";
    }

    std::string PrintCreateTable(Statement& st)
    {
        const std::string physical = PhysicalOf(st.table, false);
        ddl_ = true;
        std::string sql = "CREATE TABLE " + Quote(physical);
        if (st.select) {
            sql += " AS " + PrintSelect(*st.select, nullptr, false);
            ddl_ = false;
            return sql;
        }
        sql += " (";
        bool first = true;
        for (auto& d : st.columnDefs) {
            if (!first) sql += ", ";
            first = false;
            const std::string col = Ident(d.name);
            sql += col + " " + TypeText(d);
            if (d.notNull) sql += " NOT NULL";
            if (d.primaryKey) sql += " PRIMARY KEY";
            if (d.unique) sql += " UNIQUE";
            if (d.defaultExpr) {
                if (IsSysdate(*d.defaultExpr))
                    sql += " DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime'))";
                else
                    sql += " DEFAULT (" + PrintExpr(*d.defaultExpr, nullptr) + ")";
            }
            for (auto& c : d.checks)
                sql += " CHECK (" + PrintCondition(*c, nullptr) + ")";
            if (d.references) {
                sql += " REFERENCES " + Quote(PhysicalOf(*d.references, false));
                if (!d.refColumns.empty()) sql += " " + NameList(d.refColumns);
            }
            // DATE values are stored in one canonical form, so that they compare as Oracle's dates do.
            if (TypeText(d) == "DATE")
                sql += " CONSTRAINT " + Quote("ORA_DATE_" + d.name.text) + " CHECK (" + col + " IS NULL OR " +
                       col +
                       " GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')";
        }
        for (auto& c : st.constraints) {
            if (!first) sql += ", ";
            first = false;
            if (c.name) sql += "CONSTRAINT " + Ident(*c.name) + " ";
            if (c.kind == "CHECK") {
                sql += "CHECK (" + PrintCondition(*c.check, nullptr) + ")";
            } else {
                sql += c.kind + " " + NameList(c.columns);
                if (c.kind == "FOREIGN KEY") {
                    sql += " REFERENCES " + Quote(PhysicalOf(c.references, false));
                    if (!c.refColumns.empty()) sql += " " + NameList(c.refColumns);
                }
            }
        }
        sql += ")";
        ddl_ = false;
        return sql;
    }

    std::string PrintCreateView(Statement& st)
    {
        const std::string physical = PhysicalOf(st.table, false);
        ddl_ = true;
        std::string sql;
        if (st.orReplace) {
            // Two statements: the program runs them as one block.
            SqlText drop;
            drop.sql = "DROP VIEW IF EXISTS " + Quote(physical);
            Step s;
            s.text = drop;
            program_.steps.push_back(std::move(s));
            program_.block = true;
        }
        sql = "CREATE VIEW " + Quote(physical);
        if (!st.columns.empty()) sql += " " + NameList(st.columns);
        sql += " AS " + PrintSelect(*st.select, nullptr, false);
        ddl_ = false;
        return sql;
    }

    std::string PrintCreateIndex(Statement& st)
    {
        // The parser leaves the index's schema and name in columns[0] and columns[1].
        const std::string tablePhysical = PhysicalOf(st.table, false);
        std::string schema = st.columns[0].text;
        if (schema.empty()) schema = st.table.schema ? st.table.schema->text : std::string();
        const std::string index =
            schema.empty() ? st.columns[1].text : PhysicalTableName(schema, st.columns[1].text);
        std::string sql = std::string("CREATE ") + (st.unique ? "UNIQUE " : "") + "INDEX " + Quote(index) +
                          " ON " + Quote(tablePhysical) + " (";
        for (size_t i = 0; i < st.indexColumns.size(); ++i) {
            if (i) sql += ", ";
            sql += Ident(st.indexColumns[i].name);
            if (st.indexColumns[i].desc) sql += " DESC";
        }
        return sql + ")";
    }

    // ---- queries ----
    std::string PrintSelect(Select& q, Scope* parent, bool topLevel)
    {
        const bool savedMarks = allowMarks_;
        allowMarks_ = false;
        std::string sql;
        Scope firstScope;
        firstScope.parent = parent;
        std::optional<std::string> limit;
        for (size_t i = 0; i < q.cores.size(); ++i) {
            if (i) sql += " " + q.setOps[i - 1] + " ";
            Scope scope;
            scope.parent = parent;
            sql += PrintCore(q.cores[i], scope, topLevel && i == 0, q.cores.size() == 1 && q.orderBy.empty(),
                             limit);
            if (i == 0) firstScope = std::move(scope);
        }
        if (!q.orderBy.empty()) {
            // A single block's ORDER BY sees its tables; a compound's sees the result columns only.
            Scope* orderScope = q.cores.size() == 1 && !q.cores[0].paren ? &firstScope : parent;
            sql += " ORDER BY ";
            for (size_t i = 0; i < q.orderBy.size(); ++i) {
                auto& o = q.orderBy[i];
                if (i) sql += ", ";
                sql += PrintExpr(*o.expr, orderScope);
                if (o.desc) sql += " DESC";
                const int nulls = o.nulls ? o.nulls : (o.desc ? 1 : 2);
                sql += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
            }
        }
        if (limit) sql += " LIMIT " + *limit;
        allowMarks_ = savedMarks;
        return sql;
    }

    // The name Oracle gives a select item without alias: a column's own name, otherwise the
    // item's text in capitals without blanks.
    std::string OracleItemName(const SelectItem& item)
    {
        const Expr& e = *item.expr;
        if (e.kind == EK::Column && !e.parts.empty()) return e.parts.back().text;
        std::string name;
        for (size_t k = item.tokBegin; k < item.tokEnd && k < tokens_.size(); ++k) {
            const Token& t = tokens_[k];
            switch (t.kind) {
            case Tok::QIdent:
                name += "\"" + t.text + "\"";
                break;
            case Tok::String:
                name += Literal(t.text);
                break;
            case Tok::Bind:
                name += ":" + t.text;
                break;
            default:
                name += t.text;
                break;
            }
        }
        return name;
    }

    bool HasAggregate(const Expr* e)
    {
        if (!e) return false;
        if (e->kind == EK::Func && e->parts.size() == 1 && IsAggregateName(e->parts[0].text, e->args.size()))
            return true;
        if (e->kind == EK::Subquery || e->kind == EK::Exists || e->kind == EK::InSelect) {
            // only the operand of IN belongs to this block
            return e->kind == EK::InSelect && HasAggregate(e->args[0].get());
        }
        for (auto& a : e->args)
            if (HasAggregate(a.get())) return true;
        return HasAggregate(e->elseExpr.get());
    }

    void BuildScope(SelectCore& core, Scope& scope)
    {
        int generated = 0;
        for (auto& f : core.from) {
            Scope::Item item;
            if (f.sub) {
                item.explicitAlias = f.alias.has_value();
                item.alias =
                    f.alias ? f.alias->text : "ORA_V" + std::to_string(++generated + derivedCounter_);
                // The derived table's column names, for unqualified references in join conditions.
                SelectCore* first = &f.sub->cores[0];
                while (first->paren)
                    first = &first->paren->cores[0];
                item.columnsKnown = true;
                for (auto& si : first->items) {
                    if (!si.expr) {
                        item.columnsKnown = false;
                        break;
                    }
                    item.columns.push_back(si.alias ? si.alias->text : OracleItemName(si));
                }
            } else {
                item.explicitAlias = f.alias.has_value();
                item.alias = f.alias ? f.alias->text : f.table.name.text;
                item.schema = f.table.schema ? f.table.schema->text : std::string();
                item.table = f.table.name.text;
                item.physical = PhysicalOf(f.table, true);
            }
            scope.items.push_back(std::move(item));
        }
        derivedCounter_ += generated;
    }

    std::string FromItemText(FromItem& f, const Scope::Item& item, Scope& scope)
    {
        if (f.sub)
            return "(" + PrintSelect(*f.sub, scope.parent, false) + ") AS " + Ident(Name{item.alias, true});
        std::string s = Ident(Name{item.physical, true});
        if (item.alias != item.physical) s += " AS " + Ident(Name{item.alias, true});
        return s;
    }

    // ---- outer joins ----
    struct JoinPlan {
        std::vector<bool> outer;
        std::vector<std::vector<const Expr*>> on;
        std::vector<std::set<size_t>> deps;
        std::vector<const Expr*> where;
        std::vector<size_t> order; // inner tables in FROM order, then outer tables by dependency
        bool reordered = false;
    };

    static void Conjuncts(const Expr* e, std::vector<const Expr*>& out)
    {
        while (e->kind == EK::Paren)
            e = e->args[0].get();
        if (IsChainOf(*e, "AND")) {
            for (auto& a : e->args)
                Conjuncts(a.get(), out);
            return;
        }
        out.push_back(e);
    }

    // Marked columns of a condition, outside sub-selects; Oracle's errors for a marker under OR
    // or IN, or next to a sub-select.
    void CollectMarks(const Expr* e, std::vector<const Expr*>& marks, bool underOrIn, bool& hasSubquery)
    {
        if (!e) return;
        if (e->kind == EK::Subquery || e->kind == EK::Exists) {
            hasSubquery = true;
            return;
        }
        if (e->kind == EK::InSelect) hasSubquery = true;
        if (e->kind == EK::Column && e->mark) {
            if (underOrIn) Fail(1719, "outer join operator (+) not allowed in operand of OR or IN");
            marks.push_back(e);
            return;
        }
        const bool orIn =
            underOrIn || IsChainOf(*e, "OR") || e->kind == EK::InList || e->kind == EK::InSelect;
        for (auto& a : e->args)
            CollectMarks(a.get(), marks, orIn, hasSubquery);
        CollectMarks(e->elseExpr.get(), marks, orIn, hasSubquery);
    }

    void CollectColumns(const Expr* e, std::vector<const Expr*>& cols)
    {
        if (!e) return;
        if (e->kind == EK::Subquery || e->kind == EK::Exists) return;
        if (e->kind == EK::Column) {
            cols.push_back(e);
            return;
        }
        for (auto& a : e->args)
            CollectColumns(a.get(), cols);
        CollectColumns(e->elseExpr.get(), cols);
    }

    // The FROM item of this block that a column reference names, or -1 (another block's, a
    // routine, or unknown).
    int ResolveInBlock(const Scope& scope, const Expr& col)
    {
        const auto& p = col.parts;
        if (p.size() == 2) {
            for (size_t i = 0; i < scope.items.size(); ++i)
                if (scope.items[i].alias == p[0].text) return static_cast<int>(i);
            return -1;
        }
        if (p.size() == 3) {
            for (size_t i = 0; i < scope.items.size(); ++i) {
                const auto& it = scope.items[i];
                if (!it.explicitAlias && it.schema == p[0].text && it.table == p[1].text)
                    return static_cast<int>(i);
            }
            return -1;
        }
        if (p.size() != 1) return -1;
        int found = -1;
        for (size_t i = 0; i < scope.items.size(); ++i) {
            const auto& it = scope.items[i];
            std::vector<std::string> cols = it.physical.empty() ? it.columns : catalog_.Columns(it.physical);
            for (auto& c : cols) {
                if (c == p[0].text || (!p[0].quoted && SameAscii(c, p[0].text))) {
                    if (found >= 0 && found != static_cast<int>(i)) Fail(918, "column ambiguously defined");
                    found = static_cast<int>(i);
                }
            }
        }
        return found;
    }

    static bool SameAscii(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
            if (x != y) return false;
        }
        return true;
    }

    JoinPlan PlanJoins(SelectCore& core, Scope& scope)
    {
        const size_t n = core.from.size();
        JoinPlan plan;
        plan.outer.assign(n, false);
        plan.on.resize(n);
        plan.deps.resize(n);
        std::vector<const Expr*> conds;
        if (core.where) Conjuncts(core.where.get(), conds);
        bool ansi = false;
        for (auto& f : core.from)
            if (f.join != JoinKind::Comma) ansi = true;
        for (const Expr* c : conds) {
            std::vector<const Expr*> marks;
            bool hasSub = false;
            CollectMarks(c, marks, false, hasSub);
            if (marks.empty()) {
                plan.where.push_back(c);
                continue;
            }
            if (ansi) Fail(25156, "old style outer join (+) cannot be used with ANSI joins");
            if (hasSub) Fail(1799, "a column may not be outer-joined to a subquery");
            int outer = -1;
            for (const Expr* m : marks) {
                const int t = ResolveInBlock(scope, *m);
                if (t < 0) FailInvalidIdentifier(QuotedDotted(m->parts));
                if (outer >= 0 && outer != t)
                    Fail(1468, "a predicate may reference only one outer-joined table");
                outer = t;
            }
            std::vector<const Expr*> cols;
            CollectColumns(c, cols);
            for (const Expr* col : cols) {
                if (col->mark) continue;
                const int t = ResolveInBlock(scope, *col);
                if (t >= 0 && t != outer)
                    plan.deps[static_cast<size_t>(outer)].insert(static_cast<size_t>(t));
            }
            plan.outer[static_cast<size_t>(outer)] = true;
            plan.on[static_cast<size_t>(outer)].push_back(c);
        }
        // Inner tables where they stand, then each outer table once its dependencies are written.
        std::vector<bool> written(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (!plan.outer[i]) {
                plan.order.push_back(i);
                written[i] = true;
            }
        }
        if (plan.order.empty() && n > 0) {
            // Every table carries a marker: the first one whose conditions need no other table
            // becomes the base, its conditions filtering as Oracle applies them.
            for (size_t i = 0; i < n; ++i) {
                if (plan.deps[i].empty()) {
                    plan.outer[i] = false;
                    for (const Expr* c : plan.on[i])
                        plan.where.push_back(c);
                    plan.on[i].clear();
                    plan.order.push_back(i);
                    written[i] = true;
                    break;
                }
            }
            if (plan.order.empty()) Fail(1416, "two tables cannot be outer-joined to each other");
        }
        for (;;) {
            bool progress = false;
            bool pending = false;
            for (size_t i = 0; i < n; ++i) {
                if (written[i]) continue;
                pending = true;
                bool ready = true;
                for (size_t d : plan.deps[i])
                    if (!written[d]) ready = false;
                if (ready) {
                    plan.order.push_back(i);
                    written[i] = true;
                    progress = true;
                    break;
                }
            }
            if (!pending) break;
            if (!progress) Fail(1416, "two tables cannot be outer-joined to each other");
        }
        for (size_t i = 0; i < plan.order.size(); ++i)
            if (plan.order[i] != i) plan.reordered = true;
        return plan;
    }

    // One block; `limitOut` receives the LIMIT its "ROWNUM <= n" condition asks for.
    std::string PrintCore(SelectCore& core, Scope& scope, bool topLevel, bool limitAllowed,
                          std::optional<std::string>& limitOut)
    {
        if (core.paren) return "SELECT * FROM (" + PrintSelect(*core.paren, scope.parent, false) + ")";
        BuildScope(core, scope);
        JoinPlan plan = PlanJoins(core, scope);

        // ROWNUM in WHERE: "ROWNUM <= n", "ROWNUM < n" or "ROWNUM = 1" limit the block.
        std::optional<std::string> limit;
        for (auto it = plan.where.begin(); it != plan.where.end();) {
            const Expr* c = *it;
            if (c->kind == EK::Binary && c->args.size() == 2 && IsWordColumn(*c->args[0], "ROWNUM") &&
                c->args[1]->kind == EK::Number) {
                const std::string& op = c->text;
                const std::string& num = c->args[1]->text;
                if (num.find_first_not_of("0123456789") != std::string::npos)
                    Fail(976, "ROWNUM limit must be a whole number");
                long long v = std::stoll(num.size() > 18 ? "999999999999999999" : num);
                if (op == "<=")
                    limit = std::to_string(v);
                else if (op == "<")
                    limit = std::to_string(v > 0 ? v - 1 : 0);
                else if (op == "=" && v == 1)
                    limit = "1";
                else
                    Fail(976, "Specified pseudocolumn or operator not allowed here.");
                it = plan.where.erase(it);
                continue;
            }
            ++it;
        }
        const bool aggregated = !core.groupBy.empty() || core.having || core.distinct ||
                                std::any_of(core.items.begin(), core.items.end(), [&](const SelectItem& si) {
                                    return HasAggregate(si.expr.get());
                                });
        if (limit) {
            if (!limitAllowed || aggregated)
                Fail(976, "Specified pseudocolumn or operator not allowed here.");
            limitOut = limit;
        }

        std::vector<const Expr*> existsConditions;
        const std::optional<size_t> existsOnly = ExistsOnlyTable(core, scope, plan, existsConditions);
        if (existsOnly) {
            std::vector<const Expr*> rest;
            for (const Expr* c : plan.where)
                if (std::find(existsConditions.begin(), existsConditions.end(), c) == existsConditions.end())
                    rest.push_back(c);
            plan.where = std::move(rest);
        }

        std::string sql = "SELECT ";
        if (core.distinct) sql += "DISTINCT ";
        rownumAllowed_ = !aggregated;
        for (size_t i = 0; i < core.items.size(); ++i) {
            if (i) sql += ", ";
            SelectItem& item = core.items[i];
            if (!item.expr) {
                sql += PrintStar(item, scope, plan);
                if (topLevel) hintsOpen_ = false;
                continue;
            }
            sql += PrintExpr(*item.expr, &scope);
            rownumAllowed_ = !aggregated;
            Name alias = item.alias ? *item.alias : Name{OracleItemName(item), true};
            if (!item.alias && item.expr->kind == EK::Column && !item.expr->parts.empty())
                alias.quoted = item.expr->parts.back().quoted;
            sql += " AS " + Ident(alias);
            if (topLevel && hintsOpen_)
                program_.columnHints.push_back(StaticKind(*item.expr) == Kind::Date ? ColumnHint::DateTime
                                                                                    : ColumnHint::None);
        }
        rownumAllowed_ = false;

        sql += " FROM ";
        bool first = true;
        for (size_t idx : plan.order) {
            if (existsOnly && idx == *existsOnly) continue;
            FromItem& f = core.from[idx];
            const auto& item = scope.items[idx];
            if (plan.outer[idx]) {
                sql += " LEFT JOIN " + FromItemText(f, item, scope) + " ON ";
                allowMarks_ = true;
                std::vector<std::string> on;
                for (const Expr* c : plan.on[idx])
                    on.push_back(PrintCondition(*c, &scope));
                sql += JoinBalanced(std::move(on), " AND ");
                allowMarks_ = false;
                first = false;
                continue;
            }
            if (!first) {
                switch (f.join) {
                case JoinKind::Comma:
                    sql += ", ";
                    break;
                case JoinKind::Inner:
                    sql += " JOIN ";
                    break;
                case JoinKind::Left:
                    sql += " LEFT JOIN ";
                    break;
                case JoinKind::Right:
                    sql += " RIGHT JOIN ";
                    break;
                case JoinKind::Full:
                    sql += " FULL JOIN ";
                    break;
                case JoinKind::Cross:
                    sql += " CROSS JOIN ";
                    break;
                }
            }
            sql += FromItemText(f, item, scope);
            if (f.on) sql += " ON " + PrintCondition(*f.on, &scope);
            first = false;
        }
        std::vector<std::string> where;
        where.reserve(plan.where.size() + 1);
        for (const Expr* c : plan.where)
            where.push_back(PrintCondition(*c, &scope));
        if (existsOnly) {
            std::vector<std::string> own;
            for (const Expr* c : existsConditions)
                own.push_back(PrintCondition(*c, &scope));
            where.push_back("EXISTS (SELECT 1 FROM " +
                            FromItemText(core.from[*existsOnly], scope.items[*existsOnly], scope) +
                            " WHERE " + JoinBalanced(std::move(own), " AND ") + ")");
        }
        if (!where.empty()) sql += " WHERE " + JoinBalanced(std::move(where), " AND ");
        if (!core.groupBy.empty()) {
            sql += " GROUP BY ";
            for (size_t k = 0; k < core.groupBy.size(); ++k) {
                if (k) sql += ", ";
                sql += PrintExpr(*core.groupBy[k], &scope);
            }
        }
        if (core.having) sql += " HAVING " + PrintCondition(*core.having, &scope);
        return sql;
    }

    // ---- a table DISTINCT only tests for ----
    // In `SELECT DISTINCT` whose items name nothing of one plain inner table T, T only decides
    // whether a row of the others is there at all: how many rows of T match does not change the
    // distinct result. Joined as written, SQLite pairs every row of the others with every matching
    // row of T and drops the copies afterwards (the cost objects of one item line, joined to every
    // item of the same stock room, ran thousands of useless rows per call). Written as EXISTS over
    // T with T's conditions, it stops at the first match; the distinct rows are the same.

    // Whether `e` (or any query inside it) names a column qualified by `alias`, or, unqualified,
    // one of `columns`.
    static bool NamesTable(const Expr* e, const std::string& alias, const std::vector<std::string>& columns)
    {
        if (!e) return false;
        if (e->kind == EK::Column) {
            const auto& p = e->parts;
            if (p.size() == 1) return std::find(columns.begin(), columns.end(), p[0].text) != columns.end();
            for (size_t i = 0; i + 1 < p.size(); ++i)
                if (p[i].text == alias) return true;
            return false;
        }
        for (const auto& a : e->args)
            if (NamesTable(a.get(), alias, columns)) return true;
        return NamesTable(e->elseExpr.get(), alias, columns) ||
               (e->sub && SelectNamesTable(*e->sub, alias, columns));
    }

    static bool SelectNamesTable(const Select& q, const std::string& alias,
                                 const std::vector<std::string>& columns)
    {
        for (const auto& core : q.cores) {
            if (core.paren && SelectNamesTable(*core.paren, alias, columns)) return true;
            for (const auto& item : core.items)
                if (!item.expr || NamesTable(item.expr.get(), alias, columns)) return true;
            for (const auto& f : core.from)
                if ((f.sub && SelectNamesTable(*f.sub, alias, columns)) ||
                    NamesTable(f.on.get(), alias, columns))
                    return true;
            if (NamesTable(core.where.get(), alias, columns) || NamesTable(core.having.get(), alias, columns))
                return true;
            for (const auto& g : core.groupBy)
                if (NamesTable(g.get(), alias, columns)) return true;
        }
        for (const auto& o : q.orderBy)
            if (NamesTable(o.expr.get(), alias, columns)) return true;
        return false;
    }

    static bool HasRownum(const Expr* e)
    {
        if (!e) return false;
        if (IsWordColumn(*e, "ROWNUM")) return true;
        for (const auto& a : e->args)
            if (HasRownum(a.get())) return true;
        return HasRownum(e->elseExpr.get());
    }

    // The FROM item to test with EXISTS, if the block has one (see above), and the conditions of
    // WHERE that go with it.
    std::optional<size_t> ExistsOnlyTable(SelectCore& core, Scope& scope, const JoinPlan& plan,
                                          std::vector<const Expr*>& conditions)
    {
        if (!core.distinct || !core.groupBy.empty() || core.having || core.from.size() < 2)
            return std::nullopt;
        for (const auto& item : core.items)
            if (!item.expr || HasAggregate(item.expr.get()) || HasRownum(item.expr.get()))
                return std::nullopt;
        for (const auto& f : core.from)
            if (f.join != JoinKind::Comma || f.on) return std::nullopt;
        for (const Expr* c : plan.where)
            if (HasRownum(c)) return std::nullopt;
        size_t inner = 0;
        for (size_t i = 0; i < core.from.size(); ++i)
            if (!plan.outer[i]) ++inner;
        for (size_t t = 0; t < core.from.size(); ++t) {
            const Scope::Item& item = scope.items[t];
            if (plan.outer[t] || core.from[t].sub || item.physical.empty() || inner < 2) continue;
            const std::vector<std::string> columns = catalog_.Columns(item.physical);
            if (columns.empty()) continue;
            bool named = false;
            for (const auto& si : core.items)
                named = named || NamesTable(si.expr.get(), item.alias, columns);
            for (size_t o = 0; o < core.from.size() && !named; ++o)
                for (const Expr* c : plan.on[o])
                    named = named || NamesTable(c, item.alias, columns);
            if (named) continue;
            std::vector<const Expr*> mine;
            for (const Expr* c : plan.where)
                if (NamesTable(c, item.alias, columns)) mine.push_back(c);
            if (mine.empty()) continue;
            conditions = std::move(mine);
            return t;
        }
        return std::nullopt;
    }

    std::string PrintStar(const SelectItem& item, Scope& scope, const JoinPlan& plan)
    {
        if (item.starQualifier.empty()) {
            // A reordered FROM would change the columns of "*": name every table in Oracle's order.
            if (!plan.reordered) return "*";
            std::string s;
            for (size_t i = 0; i < scope.items.size(); ++i) {
                if (i) s += ", ";
                s += Ident(Name{scope.items[i].alias, true}) + ".*";
            }
            return s;
        }
        const auto& q = item.starQualifier;
        if (q.size() == 1) return Ident(q[0]) + ".*";
        if (q.size() == 2) {
            for (const Scope* s = &scope; s; s = s->parent)
                for (const auto& it : s->items)
                    if (!it.explicitAlias && it.schema == q[0].text && it.table == q[1].text)
                        return Ident(Name{it.alias, true}) + ".*";
        }
        FailInvalidIdentifier(QuotedDotted(q));
    }

    // ---- expressions ----
    Kind StaticKind(const Expr& e)
    {
        switch (e.kind) {
        case EK::Number:
            return Kind::Num;
        case EK::String:
            return e.text.empty() ? Kind::Null : Kind::Text;
        case EK::Null:
            return Kind::Null;
        case EK::Paren:
            return StaticKind(*e.args[0]);
        case EK::Unary:
            return e.text == "NOT" ? Kind::Unknown : Kind::Num;
        case EK::Chain: {
            // From left to right: || gives text; + and - a date when one side is a date, else a number.
            const std::string& first = e.ops[0];
            if (first == "AND" || first == "OR") return Kind::Unknown;
            if (first == "*" || first == "/") return Kind::Num;
            Kind k = StaticKind(*e.args[0]);
            for (size_t i = 0; i < e.ops.size(); ++i) {
                if (e.ops[i] == "||")
                    k = Kind::Text;
                else
                    k = (k == Kind::Date) != (StaticKind(*e.args[i + 1]) == Kind::Date) ? Kind::Date
                                                                                        : Kind::Num;
            }
            return k;
        }
        case EK::Column:
            return IsSysdate(e) ? Kind::Date : Kind::Unknown;
        case EK::Func: {
            if (e.parts.size() != 1) return Kind::Unknown;
            const std::string& n = e.parts[0].text;
            if (n == "COUNT" || n == "SUM" || n == "AVG") return Kind::Num;
            if ((n == "TRUNC" || n == "ROUND" || n == "NVL" || n == "COALESCE") && !e.args.empty() &&
                StaticKind(*e.args[0]) == Kind::Date)
                return Kind::Date;
            const OracleFunction* f = FindOracleFunction(n);
            return f ? KindOf(f->result) : Kind::Unknown;
        }
        default:
            return Kind::Unknown;
        }
    }

    std::string Convert(const Expr& e, Kind to, Scope* scope)
    {
        std::string s = PrintExpr(e, scope);
        const Kind k = StaticKind(e);
        if (k == to || k == Kind::Null) return s;
        if (to == Kind::Num) return "ORA_NUM(" + s + ")";
        if (to == Kind::Text) return "ORA_TEXT(" + s + ")";
        return s;
    }

    // A condition of WHERE, ON or HAVING.
    std::string PrintCondition(const Expr& e, Scope* scope) { return PrintExpr(e, scope); }

    std::string PrintArgs(const Expr& e, Scope* scope, size_t from = 0)
    {
        std::string s;
        for (size_t i = from; i < e.args.size(); ++i) {
            if (i > from) s += ", ";
            s += PrintExpr(*e.args[i], scope);
        }
        return s;
    }

    // ---- chains ----
    // SQLite refuses an expression tree deeper than 1,000 and a function of more than 127
    // arguments; a chain of a thousand conditions or a concatenation of 128 parts is ordinary text.
    // So conditions past kChainFlat are grouped by kChainGroup (depth grows with the logarithm),
    // each group behind a unary + so that SQLite keeps it whole instead of splitting WHERE into
    // one long list again; concatenations in calls of at most kChainArgs parts (concatenation is
    // associative); arithmetic in left-to-right calls of at most kChainArgs operands (the engine's
    // ORA_ADD, ORA_SUB, ORA_MUL and ORA_DIV take any number). A chain that still needs more than
    // kMaxChainNesting nested calls (thousands of alternating operators) is refused.
    static constexpr size_t kChainFlat = 64;
    static constexpr size_t kChainGroup = 8;
    static constexpr size_t kChainArgs = 100;
    static constexpr int kMaxChainNesting = 200;

    // `items` joined by `op`; a long list in balanced groups.
    static std::string JoinBalanced(std::vector<std::string> items, const std::string& op)
    {
        if (items.size() > kChainFlat) {
            while (items.size() > kChainGroup) {
                std::vector<std::string> groups;
                for (size_t i = 0; i < items.size(); i += kChainGroup) {
                    std::string g = "+(";
                    for (size_t k = i; k < std::min(i + kChainGroup, items.size()); ++k) {
                        if (k > i) g += op;
                        g += items[k];
                    }
                    groups.push_back(std::move(g += ")"));
                }
                items = std::move(groups);
            }
        }
        std::string s;
        for (size_t k = 0; k < items.size(); ++k) {
            if (k) s += op;
            s += items[k];
        }
        return s;
    }

    // ORA_CONCAT over `parts`, nested in calls of at most kChainArgs parts.
    static std::string ConcatCall(std::vector<std::string> parts, int& nesting)
    {
        for (;;) {
            std::vector<std::string> calls;
            for (size_t i = 0; i < parts.size(); i += kChainArgs) {
                std::string c = "ORA_CONCAT(";
                for (size_t k = i; k < std::min(i + kChainArgs, parts.size()); ++k) {
                    if (k > i) c += ", ";
                    c += parts[k];
                }
                calls.push_back(std::move(c += ")"));
            }
            ++nesting;
            if (calls.size() == 1) return std::move(calls[0]);
            parts = std::move(calls);
        }
    }

    std::string PrintChain(const Expr& e, Scope* scope)
    {
        const std::string& first = e.ops[0];
        if (first == "AND" || first == "OR") {
            std::vector<std::string> items;
            items.reserve(e.args.size());
            for (auto& a : e.args)
                items.push_back(PrintExpr(*a, scope));
            return "(" + JoinBalanced(std::move(items), " " + first + " ") + ")";
        }
        // Two numeric literals need none of Oracle's conversions.
        if (e.args.size() == 2 && first != "/" && first != "||" && e.args[0]->kind == EK::Number &&
            e.args[1]->kind == EK::Number)
            return "(" + e.args[0]->text + " " + first + " " + e.args[1]->text + ")";
        // Runs of one operator become one call whose first operand is what stands before the run.
        std::string acc = PrintExpr(*e.args[0], scope);
        int nesting = 0;
        for (size_t i = 0; i < e.ops.size();) {
            const std::string& op = e.ops[i];
            std::vector<std::string> operands{std::move(acc)};
            size_t j = i;
            for (; j < e.ops.size() && e.ops[j] == op; ++j)
                operands.push_back(PrintExpr(*e.args[j + 1], scope));
            if (op == "||") {
                acc = ConcatCall(std::move(operands), nesting);
            } else {
                const char* fn = op == "+"   ? "ORA_ADD("
                                 : op == "-" ? "ORA_SUB("
                                 : op == "*" ? "ORA_MUL("
                                             : "ORA_DIV(";
                acc = std::move(operands[0]);
                for (size_t k = 1; k < operands.size(); k += kChainArgs - 1) {
                    std::string call = fn + acc;
                    for (size_t m = k; m < std::min(k + kChainArgs - 1, operands.size()); ++m)
                        call += ", " + operands[m];
                    acc = std::move(call += ")");
                    ++nesting;
                }
            }
            if (nesting > kMaxChainNesting) Fail(1436, "statement nested too deeply");
            i = j;
        }
        return acc;
    }

    std::string PrintExpr(const Expr& e, Scope* scope)
    {
        if (++depth_ > 400) Fail(1436, "statement nested too deeply");
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};
        switch (e.kind) {
        case EK::Number:
            return e.text;
        case EK::String:
            return e.text.empty() ? "NULL" : Literal(e.text);
        case EK::Null:
            return "NULL";
        case EK::Bind:
            return BindParam(e.text);
        case EK::Column:
            return PrintColumn(e, scope);
        case EK::Func:
            return PrintFunc(e, scope);
        case EK::Paren:
            return "(" + PrintExpr(*e.args[0], scope) + ")";
        case EK::Unary:
            if (e.text == "NOT") return "(NOT " + PrintExpr(*e.args[0], scope) + ")";
            return "(" + e.text + PrintExpr(*e.args[0], scope) + ")";
        case EK::Binary: {
            std::string s =
                "(" + PrintExpr(*e.args[0], scope) + " " + e.text + " " + PrintExpr(*e.args[1], scope) + ")";
            return MarkZeroMeansAll(e, scope, std::move(s));
        }
        case EK::Chain:
            return PrintChain(e, scope);
        case EK::Case: {
            std::string s = "CASE";
            if (e.args[0]) s += " " + PrintExpr(*e.args[0], scope);
            for (size_t i = 1; i + 1 < e.args.size(); i += 2)
                s += " WHEN " + PrintExpr(*e.args[i], scope) + " THEN " + PrintExpr(*e.args[i + 1], scope);
            if (e.elseExpr) s += " ELSE " + PrintExpr(*e.elseExpr, scope);
            return s + " END";
        }
        case EK::Subquery:
            return "(" + PrintSub(*e.sub, scope) + ")";
        case EK::Exists:
            return "EXISTS (" + PrintSub(*e.sub, scope) + ")";
        case EK::InList:
            return "(" + PrintExpr(*e.args[0], scope) + (e.negated ? " NOT IN (" : " IN (") +
                   PrintArgs(e, scope, 1) + "))";
        case EK::InSelect:
            return "(" + PrintExpr(*e.args[0], scope) + (e.negated ? " NOT IN (" : " IN (") +
                   PrintSub(*e.sub, scope) + "))";
        case EK::Between:
            return "(" + PrintExpr(*e.args[0], scope) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
                   PrintExpr(*e.args[1], scope) + " AND " + PrintExpr(*e.args[2], scope) + ")";
        case EK::Like: {
            std::string s = "(" + PrintExpr(*e.args[0], scope) + (e.negated ? " NOT LIKE " : " LIKE ") +
                            PrintExpr(*e.args[1], scope);
            if (e.args.size() > 2) s += " ESCAPE " + PrintExpr(*e.args[2], scope);
            return s + ")";
        }
        case EK::IsNull:
            return "(" + PrintExpr(*e.args[0], scope) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
        }
        FailMissingExpression();
    }

    std::string PrintSub(Select& q, Scope* scope)
    {
        const bool savedRownum = rownumAllowed_;
        const bool savedHints = hintsOpen_;
        rownumAllowed_ = false;
        hintsOpen_ = false;
        std::string s = PrintSelect(q, scope, false);
        rownumAllowed_ = savedRownum;
        hintsOpen_ = savedHints;
        return s;
    }

    bool InScopeAlias(const Scope* scope, const std::string& alias)
    {
        for (const Scope* s = scope; s; s = s->parent)
            for (const auto& it : s->items)
                if (it.alias == alias) return true;
        return false;
    }

    const Scope::Item* UnaliasedTable(const Scope* scope, const std::string& schema, const std::string& table)
    {
        for (const Scope* s = scope; s; s = s->parent)
            for (const auto& it : s->items)
                if (!it.explicitAlias && it.schema == schema && it.table == table) return &it;
        return nullptr;
    }

    std::string PrintColumn(const Expr& e, Scope* scope)
    {
        if (e.mark && !allowMarks_) Fail(30563, "outer join operator (+) is not allowed here");
        const auto& p = e.parts;
        if (p.size() == 1 && !p[0].quoted) {
            const std::string& w = p[0].text;
            if (w == "ROWNUM") {
                if (!rownumAllowed_) Fail(976, "Specified pseudocolumn or operator not allowed here.");
                return "row_number() OVER ()";
            }
            if (w == "SYSDATE" || w == "SYSTIMESTAMP" || w == "CURRENT_DATE") {
                if (ddl_) return "ORA_SYSDATE()";
                return Placeholder(static_cast<int>(HiddenParam::Sysdate));
            }
            if (w == "USER") {
                if (ddl_) return "ORA_USER()";
                return Placeholder(static_cast<int>(HiddenParam::User));
            }
        }
        if (p.size() == 1) return Ident(p[0]);
        if (p.size() == 2 && InScopeAlias(scope, p[0].text)) return Ident(p[0]) + "." + Ident(p[1]);
        if (p.size() == 3) {
            if (const auto* it = UnaliasedTable(scope, p[0].text, p[1].text))
                return Ident(Name{it->alias, true}) + "." + Ident(p[2]);
        }
        if (auto r = FindRoutine(p)) return CallRoutine(*r, e, scope, DottedName(p));
        if (p.size() == 2) return Ident(p[0]) + "." + Ident(p[1]);
        FailInvalidIdentifier(QuotedDotted(p));
    }

    std::optional<RoutineInfo> FindRoutine(const std::vector<Name>& parts)
    {
        const std::string name = DottedName(parts);
        if (auto r = catalog_.FindRoutine(name)) return r;
        if (parts.size() <= 2) {
            const std::string schema = catalog_.CurrentSchema();
            if (!schema.empty())
                if (auto r = catalog_.FindRoutine(schema + "." + name)) return r;
        }
        return std::nullopt;
    }

    std::string CallRoutine(const RoutineInfo& r, const Expr& e, Scope* scope, const std::string& written)
    {
        if (!r.isFunction) FailInvalidIdentifier("\"" + written + "\"");
        const int n = static_cast<int>(e.args.size());
        if (n < r.minArgs || n > r.maxArgs)
            Fail(6553,
                 "PLS-306: wrong number or types of arguments in call to '" + e.parts.back().text + "'");
        if (std::find(program_.routines.begin(), program_.routines.end(), r.name) == program_.routines.end())
            program_.routines.push_back(r.name);
        return Quote(r.name) + "(" + PrintArgs(e, scope) + ")";
    }

    std::string PrintFunc(const Expr& e, Scope* scope)
    {
        if (e.parts.size() > 1 || e.parts[0].quoted) {
            if (auto r = FindRoutine(e.parts)) return CallRoutine(*r, e, scope, DottedName(e.parts));
            FailInvalidIdentifier(QuotedDotted(e.parts));
        }
        const std::string& name = e.parts[0].text;
        const size_t n = e.args.size();
        if (IsAggregateName(name, n) || (e.star && name == "COUNT")) {
            if (e.star) {
                if (name != "COUNT") FailMissingExpression();
                return "COUNT(*)";
            }
            if (n != 1) Fail(909, "invalid number of arguments");
            return name + "(" + std::string(e.distinct ? "DISTINCT " : "") + PrintExpr(*e.args[0], scope) +
                   ")";
        }
        if (e.star || e.distinct) FailMissingExpression();
        if (name == "DECODE") return PrintDecode(e, scope);
        if (name == "NVL2") {
            if (n != 3) Fail(909, "invalid number of arguments");
            return "CASE WHEN " + PrintExpr(*e.args[0], scope) + " IS NOT NULL THEN " +
                   PrintExpr(*e.args[1], scope) + " ELSE " + PrintExpr(*e.args[2], scope) + " END";
        }
        if (const OracleFunction* f = FindOracleFunction(name)) {
            if (static_cast<int>(n) < f->minArgs) Fail(938, "not enough arguments for function");
            if (static_cast<int>(n) > f->maxArgs) Fail(939, "too many arguments for function");
            return std::string(f->sqlName) + "(" + PrintArgs(e, scope) + ")";
        }
        if (auto r = FindRoutine(e.parts)) return CallRoutine(*r, e, scope, name);
        FailInvalidIdentifier("\"" + name + "\"");
    }

    // DECODE(x, s1, r1, s2, r2, ..., default): the first search that x equals wins, NULL equal to
    // NULL; x and the searches compare as the first search's type, the results take the first
    // result's type.
    std::string PrintDecode(const Expr& e, Scope* scope)
    {
        const size_t n = e.args.size();
        if (n < 3) Fail(938, "not enough arguments for function");
        if (n > 255) Fail(939, "too many arguments for function");
        Kind searchKind = StaticKind(*e.args[1]);
        if (searchKind == Kind::Date) searchKind = Kind::Unknown;
        Kind resultKind = StaticKind(*e.args[2]);
        if (resultKind == Kind::Null) resultKind = Kind::Text;
        if (resultKind == Kind::Date) resultKind = Kind::Unknown;
        const std::string x = searchKind == Kind::Num || searchKind == Kind::Text
                                  ? Convert(*e.args[0], searchKind, scope)
                                  : PrintExpr(*e.args[0], scope);
        std::string s = "CASE";
        for (size_t i = 1; i + 1 < n; i += 2) {
            const Expr& search = *e.args[i];
            if (StaticKind(search) == Kind::Null) {
                s += " WHEN " + x + " IS NULL";
            } else {
                const std::string sv = i > 1 && (searchKind == Kind::Num || searchKind == Kind::Text)
                                           ? Convert(search, searchKind, scope)
                                           : PrintExpr(search, scope);
                s += " WHEN " + x + " IS " + sv;
            }
            s += " THEN " + Result(*e.args[i + 1], resultKind, scope, i == 1);
        }
        if (n % 2 == 0) s += " ELSE " + Result(*e.args[n - 1], resultKind, scope, false);
        return s + " END";
    }

    std::string Result(const Expr& r, Kind kind, Scope* scope, bool first)
    {
        if (first || (kind != Kind::Num && kind != Kind::Text)) return PrintExpr(r, scope);
        return Convert(r, kind, scope);
    }

    std::string_view sql_;
    std::vector<Token> tokens_;
    Catalog& catalog_;
    Program program_;
    SqlText* cur_ = nullptr;
    std::vector<ZeroMeansAll> pendingZero_;
    std::map<int, int> local_;
    bool allowMarks_ = false;
    bool rownumAllowed_ = false;
    bool hintsOpen_ = true;
    bool ddl_ = false;
    int depth_ = 0;
    int derivedCounter_ = 0;
};

} // namespace

Program Translate(std::string_view sql, Catalog& catalog)
{
    std::vector<Token> tokens = Tokenize(sql);
    if (tokens.size() == 1) Fail(900, "invalid SQL statement");
    StatementPtr st = ParseStatement(sql, tokens);
    Translator t(sql, std::move(tokens), catalog);
    return t.Run(*st);
}

} // namespace zorva::oracle
