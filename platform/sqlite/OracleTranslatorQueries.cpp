// Query blocks: the select list and its names, FROM in its planned order, WHERE, ROWNUM as a
// LIMIT, ORDER BY with Oracle's NULL ordering, and a table that DISTINCT only tests for as EXISTS.
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include "platform/sqlite/OracleErrors.h"

#include <algorithm>

namespace zorva::oracle::translator {

namespace {

bool SelectNamesTable(const Select& q, const std::string& alias, const std::vector<std::string>& columns);

// Whether `e` (or any query inside it) names a column qualified by `alias`, or, unqualified,
// one of `columns`.
bool NamesTable(const Expr* e, const std::string& alias, const std::vector<std::string>& columns)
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

bool SelectNamesTable(const Select& q, const std::string& alias, const std::vector<std::string>& columns)
{
    for (const auto& core : q.cores) {
        if (core.paren && SelectNamesTable(*core.paren, alias, columns)) return true;
        for (const auto& item : core.items)
            if (!item.expr || NamesTable(item.expr.get(), alias, columns)) return true;
        for (const auto& f : core.from)
            if ((f.sub && SelectNamesTable(*f.sub, alias, columns)) || NamesTable(f.on.get(), alias, columns))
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

bool HasRownum(const Expr* e)
{
    if (!e) return false;
    if (IsWordColumn(*e, "ROWNUM")) return true;
    for (const auto& a : e->args)
        if (HasRownum(a.get())) return true;
    return HasRownum(e->elseExpr.get());
}

} // namespace

// A query: a block, or blocks joined by set operators, and its ORDER BY. Whatever the caller
// allowed, "(+)" and ROWNUM belong to the blocks written here, not to the caller's.
std::string Translator::PrintSelect(Select& q, Context ctx, bool topLevel)
{
    ctx.outerJoinMarks = false;
    ctx.rownum = false;
    ctx.sharedCalls = nullptr;
    // Rows read in the order they come (a statement's result, or rows a ROWNUM numbers): an ORDER BY
    // of the query's own decides it, else each block's.
    const bool orderCounts = ctx.numbered || topLevel;
    const bool numbered = orderCounts && q.orderBy.empty();
    // Rows the ORDER BY leaves tied keep the order they come in, where the engine can say so: a single
    // block (a compound's ORDER BY may name only its columns) that neither groups nor drops doubles.
    const SelectCore& only = q.cores.front();
    const bool sortedTies =
        orderCounts && !q.orderBy.empty() && q.cores.size() == 1 && !only.paren && !only.distinct &&
        only.groupBy.empty() && !only.having && !dialect_.ArrivalOrder().empty() &&
        std::none_of(only.items.begin(), only.items.end(),
                     [](const SelectItem& si) { return si.expr && HasAggregate(si.expr.get()); });
    ctx.numbered = false;
    ctx.sortedAbove = false;
    Scope* parent = ctx.scope;
    std::string sql;
    Scope firstScope;
    firstScope.parent = parent;
    std::optional<std::string> limit;
    for (size_t i = 0; i < q.cores.size(); ++i) {
        if (i) sql += " " + q.setOps[i - 1] + " ";
        Scope scope;
        scope.parent = parent;
        Context coreCtx = ctx;
        coreCtx.numbered = numbered;
        coreCtx.sortedAbove = sortedTies;
        sql += PrintCore(q.cores[i], scope, coreCtx, topLevel && i == 0,
                         q.cores.size() == 1 && q.orderBy.empty(), limit);
        if (i == 0) firstScope = std::move(scope);
    }
    if (!q.orderBy.empty()) {
        // A single block's ORDER BY sees its tables; a compound's sees the result columns only.
        Scope* orderScope = q.cores.size() == 1 && !q.cores[0].paren ? &firstScope : parent;
        sql += " ORDER BY ";
        for (size_t i = 0; i < q.orderBy.size(); ++i) {
            auto& o = q.orderBy[i];
            if (i) sql += ", ";
            sql += PrintExpr(*o.expr, ctx.In(orderScope));
            if (o.desc) sql += " DESC";
            const int nulls = o.nulls ? o.nulls : (o.desc ? 1 : 2);
            sql += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
        }
        if (sortedTies) sql += ", " + dialect_.ArrivalOrder();
    }
    if (limit) sql += " LIMIT " + *limit;
    return sql;
}

// One block, its names in `scope` (whose parent is ctx.scope); `limitOut` receives the LIMIT its
// "ROWNUM <= n" condition asks for.
std::string Translator::PrintCore(SelectCore& core, Scope& scope, Context ctx, bool topLevel,
                                  bool limitAllowed, std::optional<std::string>& limitOut)
{
    if (core.paren) return "SELECT * FROM (" + PrintSelect(*core.paren, ctx, false) + ")";
    const bool orderCounts = ctx.numbered;
    const bool sortedAbove = ctx.sortedAbove;
    ctx.numbered = false;
    ctx.sortedAbove = false;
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
                            std::any_of(core.items.begin(), core.items.end(),
                                        [&](const SelectItem& si) { return HasAggregate(si.expr.get()); });
    if (limit) {
        if (!limitAllowed || aggregated) Fail(976, "Specified pseudocolumn or operator not allowed here.");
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

    const Context block = ctx.In(&scope);
    Context itemCtx = block;
    itemCtx.rownum = !aggregated;
    // A routine call of the select list computed in a FROM item of its own, once per distinct
    // arguments where the engine can: not where rows are grouped (the call would move out of the
    // groups), numbered or limited by ROWNUM (another FROM may change the order rows come in), or
    // a bare "*" would take the item's column too.
    SharedCalls shared;
    shared.scope = &scope;
    const bool sharesCalls = core.groupBy.empty() && !core.having && !limit &&
                             std::none_of(core.items.begin(), core.items.end(), [](const SelectItem& si) {
                                 return si.expr ? HasAggregate(si.expr.get()) || HasRownum(si.expr.get())
                                                : si.starQualifier.empty();
                             });
    if (sharesCalls) itemCtx.sharedCalls = &shared;
    // The rows of the derived tables come out in the order they come in, unless grouped: their order
    // counts when this block's does, or when a ROWNUM here numbers them.
    Context fromCtx = ctx;
    fromCtx.numbered =
        !aggregated && (orderCounts || sortedAbove ||
                        std::any_of(core.items.begin(), core.items.end(),
                                    [](const SelectItem& si) { return HasRownum(si.expr.get()); }));
    // DISTINCT keeps each row where it first comes, as the embedded engine's does, on an engine whose
    // DISTINCT may reorder: the block numbers its rows, and groups them ordered by their first number.
    const std::string firstSeen = "ZORVA$SEEN";
    const std::string firstOrder = dialect_.FirstOccurrenceOrder(Ident(Name{firstSeen, true}));
    std::vector<std::string> aliases;
    bool firstOccurrence =
        orderCounts && core.distinct && core.groupBy.empty() && !core.having && !firstOrder.empty() &&
        std::none_of(core.items.begin(), core.items.end(),
                     [](const SelectItem& si) { return !si.expr || HasAggregate(si.expr.get()); });
    // The result columns' hints, up to a "*" (whose columns are not known here).
    bool hints = topLevel;
    std::string sql = "SELECT ";
    if (core.distinct && !firstOccurrence) sql += "DISTINCT ";
    for (size_t i = 0; i < core.items.size(); ++i) {
        if (i) sql += ", ";
        SelectItem& item = core.items[i];
        if (!item.expr) {
            sql += PrintStar(item, scope, plan);
            hints = false;
            continue;
        }
        sql += PrintExpr(*item.expr, itemCtx);
        Name alias = item.alias ? *item.alias : Name{OracleItemName(item), true};
        if (!item.alias && item.expr->kind == EK::Column && !item.expr->parts.empty())
            alias.quoted = item.expr->parts.back().quoted;
        sql += " AS " + Ident(alias);
        aliases.push_back(Ident(alias));
        if (hints)
            program_.columnHints.push_back(
                StaticKind(*item.expr, Context{}) == Kind::Date ? ColumnHint::DateTime : ColumnHint::None);
    }

    // The embedded engine reads a block's tables in the order written, each in its order of storage.
    std::vector<std::string> storage;
    for (size_t idx : plan.order) {
        if ((existsOnly && idx == *existsOnly) || core.from[idx].sub) continue;
        const std::string order = dialect_.StorageOrder(Ident(Name{scope.items[idx].alias, true}));
        if (!order.empty() && catalog_.StoresRows(scope.items[idx].physical)) storage.push_back(order);
    }
    if (firstOccurrence) {
        // Each column must be named once to be named again around the block.
        std::vector<std::string> sorted = aliases;
        std::sort(sorted.begin(), sorted.end());
        firstOccurrence = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
        if (firstOccurrence) {
            sql += ", row_number() OVER (";
            for (size_t i = 0; i < storage.size(); ++i)
                sql += (i ? ", " : "ORDER BY ") + storage[i];
            sql += ") AS " + Ident(Name{firstSeen, true});
        } else
            sql.insert(std::string("SELECT ").size(), "DISTINCT ");
    }

    sql += " FROM ";
    bool first = true;
    for (size_t idx : plan.order) {
        if (existsOnly && idx == *existsOnly) continue;
        FromItem& f = core.from[idx];
        const auto& item = scope.items[idx];
        if (plan.outer[idx]) {
            sql += " LEFT JOIN " + FromItemText(f, item, fromCtx) + " ON ";
            Context onCtx = block;
            onCtx.outerJoinMarks = true;
            std::vector<std::string> on;
            for (const Expr* c : plan.on[idx])
                on.push_back(PrintCondition(*c, onCtx));
            sql += JoinBalanced(std::move(on), " AND ", dialect_);
            first = false;
            continue;
        }
        if (!first) {
            switch (f.join) {
            case JoinKind::Comma:
                sql += dialect_.CommaJoin(std::find(plan.outer.begin(), plan.outer.end(), true) !=
                                          plan.outer.end());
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
        sql += FromItemText(f, item, fromCtx);
        if (f.on) sql += " ON " + PrintCondition(*f.on, block);
        first = false;
    }
    // After a comma, each sees every item before it (after a CROSS JOIN, only the last one).
    for (const std::string& item : shared.items)
        sql += ", " + item;
    std::vector<std::string> where;
    where.reserve(plan.where.size() + 1);
    for (const Expr* c : plan.where)
        where.push_back(PrintCondition(*c, block));
    if (existsOnly) {
        std::vector<std::string> own;
        for (const Expr* c : existsConditions)
            own.push_back(PrintCondition(*c, block));
        where.push_back("EXISTS (SELECT 1 FROM " +
                        FromItemText(core.from[*existsOnly], scope.items[*existsOnly], ctx) + " WHERE " +
                        JoinBalanced(std::move(own), " AND ", dialect_) + ")");
    }
    if (!where.empty()) sql += " WHERE " + JoinBalanced(std::move(where), " AND ", dialect_);
    std::vector<std::string> keys;
    if (!core.groupBy.empty()) {
        sql += " GROUP BY ";
        for (size_t k = 0; k < core.groupBy.size(); ++k) {
            if (k) sql += ", ";
            keys.push_back(PrintExpr(*core.groupBy[k], block));
            sql += keys.back();
        }
    }
    if (core.having) sql += " HAVING " + PrintCondition(*core.having, block);
    if (firstOccurrence) {
        std::string columns;
        for (size_t i = 0; i < aliases.size(); ++i)
            columns += (i ? ", " : "") + aliases[i];
        sql = "SELECT " + columns + " FROM (" + sql + ") AS " + Ident(Name{"ZORVA$DISTINCT", true}) +
              " GROUP BY " + columns + firstOrder;
        if (!limitAllowed) sql = "(" + sql + ")";
    }
    // A plain block whose order counts and that nothing sorts: its rows in the order the embedded
    // engine reads them.
    if (orderCounts && !aggregated && !storage.empty()) {
        for (size_t i = 0; i < storage.size(); ++i)
            sql += (i ? ", " : " ORDER BY ") + storage[i] + " NULLS FIRST";
        if (!limitAllowed) sql = "(" + sql + ")";
    }
    if (orderCounts && !keys.empty()) {
        if (const std::string order = dialect_.GroupOrder(keys); !order.empty()) {
            sql += order;
            // A block of a compound takes an ORDER BY of its own only in parentheses.
            if (!limitAllowed) sql = "(" + sql + ")";
        }
    }
    return sql;
}

// A FROM item as written in SQLite's FROM; a derived table sees the names around the block
// (ctx.scope), not the block's own.
std::string Translator::FromItemText(FromItem& f, const Scope::Item& item, Context ctx)
{
    if (f.sub) return "(" + PrintSelect(*f.sub, ctx, false) + ") AS " + Ident(Name{item.alias, true});
    std::string s = dialect_.Table(item.physical);
    if (item.alias != item.physical) s += " AS " + Ident(Name{item.alias, true});
    return s;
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

std::string Translator::PrintStar(const SelectItem& item, Scope& scope, const JoinPlan& plan)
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

// ---- a table DISTINCT only tests for ----
// In `SELECT DISTINCT` whose items name nothing of one plain inner table T, T only decides
// whether a row of the others is there at all: how many rows of T match does not change the
// distinct result. Joined as written, SQLite pairs every row of the others with every matching
// row of T and drops the copies afterwards (the cost objects of one item line, joined to every
// item of the same stock room, ran thousands of useless rows per call). Written as EXISTS over
// T with T's conditions, it stops at the first match; the distinct rows are the same.

// The FROM item to test with EXISTS, if the block has one (see above), and the conditions of
// WHERE that go with it.
std::optional<size_t> Translator::ExistsOnlyTable(SelectCore& core, Scope& scope, const JoinPlan& plan,
                                                  std::vector<const Expr*>& conditions)
{
    if (!core.distinct || !core.groupBy.empty() || core.having || core.from.size() < 2) return std::nullopt;
    for (const auto& item : core.items)
        if (!item.expr || HasAggregate(item.expr.get()) || HasRownum(item.expr.get())) return std::nullopt;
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

} // namespace zorva::oracle::translator
