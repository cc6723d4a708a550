// Outer joins: the "(+)" conditions of a block shared out to the ON of their outer tables, and
// the order to write FROM in, planned by a pure function of the join graph (PlanJoinOrder).
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include "platform/sqlite/OracleErrors.h"

namespace zorva::oracle::translator {

namespace {

void Conjuncts(const Expr* e, std::vector<const Expr*>& out)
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
    const bool orIn = underOrIn || IsChainOf(*e, "OR") || e->kind == EK::InList || e->kind == EK::InSelect;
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

} // namespace

JoinOrder PlanJoinOrder(const JoinGraph& graph)
{
    const size_t n = graph.outer.size();
    JoinOrder plan;
    plan.leftJoin = graph.outer;
    // Inner items where they stand, then each outer item once its dependencies are written.
    std::vector<bool> written(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (!plan.leftJoin[i]) {
            plan.order.push_back(i);
            written[i] = true;
        }
    }
    if (plan.order.empty() && n > 0) {
        // Every item carries a marker: the first one whose conditions need no other item becomes
        // the base.
        for (size_t i = 0; i < n; ++i) {
            if (graph.deps[i].empty()) {
                plan.leftJoin[i] = false;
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
            for (size_t d : graph.deps[i])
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
    return plan;
}

// The conditions of the block's WHERE shared out: those with "(+)" become the ON of their outer
// table (Oracle's errors for what it refuses), the others stay; then the order to write FROM in.
JoinPlan Translator::PlanJoins(SelectCore& core, Scope& scope)
{
    const size_t n = core.from.size();
    JoinPlan plan;
    JoinGraph graph;
    graph.outer.assign(n, false);
    graph.deps.resize(n);
    plan.on.resize(n);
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
            if (outer >= 0 && outer != t) Fail(1468, "a predicate may reference only one outer-joined table");
            outer = t;
        }
        std::vector<const Expr*> cols;
        CollectColumns(c, cols);
        for (const Expr* col : cols) {
            if (col->mark) continue;
            const int t = ResolveInBlock(scope, *col);
            if (t >= 0 && t != outer) graph.deps[static_cast<size_t>(outer)].insert(static_cast<size_t>(t));
        }
        graph.outer[static_cast<size_t>(outer)] = true;
        plan.on[static_cast<size_t>(outer)].push_back(c);
    }
    JoinOrder order = PlanJoinOrder(graph);
    for (size_t i = 0; i < n; ++i) {
        if (graph.outer[i] && !order.leftJoin[i]) {
            // The base of a block whose every table is marked: its conditions filter as Oracle
            // applies them.
            for (const Expr* c : plan.on[i])
                plan.where.push_back(c);
            plan.on[i].clear();
        }
    }
    plan.outer = std::move(order.leftJoin);
    plan.order = std::move(order.order);
    for (size_t i = 0; i < plan.order.size(); ++i)
        if (plan.order[i] != i) plan.reordered = true;
    return plan;
}

} // namespace zorva::oracle::translator
