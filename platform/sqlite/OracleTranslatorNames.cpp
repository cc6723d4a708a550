// Scopes and names: the tables a block names, how a column, a table or a routine written in
// Oracle's SQL is found and written for SQLite.
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include "platform/core/Strings.h"
#include "platform/sqlite/OracleErrors.h"

#include <algorithm>

namespace zorva::oracle::translator {

// Doubles each inner double quote so the name cannot end early: a"b becomes "a""b", and an empty
// name becomes "".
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

// The single-quote counterpart of Quote: it's becomes 'it''s'. OracleItemName uses it to put a
// string token back as it was written.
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

// Joins the bare texts without quotes, which is the form FindRoutine looks up in the catalog.
std::string DottedName(const std::vector<Name>& parts)
{
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '.';
        s += parts[i].text;
    }
    return s;
}

// Quotes each part on its own, giving "A"."B" rather than "A.B"; this is the form the
// invalid-identifier errors show.
std::string QuotedDotted(const std::vector<Name>& parts)
{
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '.';
        s += Quote(parts[i].text);
    }
    return s;
}

// The physical table of a reference; unqualified names resolve through the catalog.
std::string Translator::PhysicalOf(const TableRef& t, bool mustExist)
{
    // A written schema settles the name without a catalog lookup, so mustExist has no effect on
    // this path.
    if (t.schema) return PhysicalTableName(t.schema->text, t.name.text);
    if (auto p = catalog_.ResolveTable(t.name.text)) return *p;
    if (mustExist) FailNoTable();
    return t.name.text;
}

// The name Oracle gives a select item without alias: a column's own name, otherwise the
// item's text in capitals without blanks.
std::string Translator::OracleItemName(const SelectItem& item)
{
    // The expression is dereferenced unchecked, so a "*" item, which has none, must be ruled out
    // first, as BuildScope does.
    const Expr& e = *item.expr;
    if (e.kind == EK::Column && !e.parts.empty()) return e.parts.back().text;
    std::string name;
    for (size_t k = item.tokBegin; k < item.tokEnd && k < tokens_.size(); ++k) {
        const Token& t = tokens_[k];
        switch (t.kind) {
        // The token's text comes without its quotes, so they are put back; the same goes for
        // strings and for the colon of a bind.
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

// Appends one item per FROM entry in the same order, so an index from ResolveInBlock also indexes
// core.from; PlanJoins relies on this. The parent link is left to the caller.
void Translator::BuildScope(const SelectCore& core, Scope& scope)
{
    int generated = 0;
    for (auto& f : core.from) {
        Scope::Item item;
        if (f.sub) {
            item.explicitAlias = f.alias.has_value();
            // With derivedCounter_ at 2, the first derived table without an alias becomes ORA_V3
            // and the next ORA_V4.
            item.alias = f.alias ? f.alias->text : "ORA_V" + std::to_string(++generated + derivedCounter_);
            // The derived table's column names, for unqualified references in join conditions.
            SelectCore* first = &f.sub->cores[0];
            // The first block names the columns of the whole derived table; when it is itself a
            // parenthesised query, the walk goes down to the first real block inside.
            while (first->paren)
                first = &first->paren->cores[0];
            item.derived = first;
            for (auto& si : first->items) {
                if (!si.expr) break; // "*": the names from there on are unknown
                item.columns.push_back(si.alias ? si.alias->text : OracleItemName(si));
            }
        } else {
            item.explicitAlias = f.alias.has_value();
            item.alias = f.alias ? f.alias->text : f.table.name.text;
            item.schema = f.table.schema ? f.table.schema->text : std::string();
            item.table = f.table.name.text;
            // An unknown table fails here, before any column is resolved. A filled physical name
            // also tells ResolveInBlock to ask the catalog for columns instead of using the item's
            // own list.
            item.physical = PhysicalOf(f.table, true);
        }
        scope.items.push_back(std::move(item));
    }
    // Carried over to the next block, so generated names stay distinct across the whole program.
    derivedCounter_ += generated;
}

// Searches from the innermost block outwards, so a correlated reference to an enclosing block's
// alias counts too.
bool InScopeAlias(const Scope* scope, const std::string& alias)
{
    for (const Scope* s = scope; s; s = s->parent)
        for (const auto& it : s->items)
            if (it.alias == alias) return true;
    return false;
}

// A table with an alias is skipped, since its full name no longer qualifies its columns. The
// pointer leads into the scope's vector and holds only while items is unchanged.
const Scope::Item* UnaliasedTable(const Scope* scope, const std::string& schema, const std::string& table)
{
    for (const Scope* s = scope; s; s = s->parent)
        for (const auto& it : s->items)
            if (!it.explicitAlias && it.schema == schema && it.table == table) return &it;
    return nullptr;
}

// The FROM item of this block that a column reference names, or -1 (another block's, a
// routine, or unknown).
int Translator::ResolveInBlock(const Scope& scope, const Expr& col)
{
    const auto& p = col.parts;
    if (p.size() == 2) {
        // Only the qualifier is compared; whether the item has such a column is not checked.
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
            // A quoted name must match exactly; an unquoted one may also match through SameText.
            if (c == p[0].text || (!p[0].quoted && SameText(c, p[0].text))) {
                // Only a second item makes the name ambiguous: ID in items 0 and 2 fails at 2,
                // while a derived table listing ID twice still resolves.
                if (found >= 0 && found != static_cast<int>(i)) Fail(918, "column ambiguously defined");
                found = static_cast<int>(i);
            }
        }
    }
    return found;
}

std::string Translator::PrintColumn(const Expr& e, Context ctx)
{
    if (e.mark && !ctx.outerJoinMarks) Fail(30563, "outer join operator (+) is not allowed here");
    const auto& p = e.parts;
    // Pseudocolumns are tested before ordinary columns; a quoted "ROWNUM" skips this and prints as
    // a plain column.
    if (p.size() == 1 && !p[0].quoted) {
        const std::string& w = p[0].text;
        if (w == "ROWNUM") {
            if (!ctx.rownum) Fail(976, "Specified pseudocolumn or operator not allowed here.");
            return "row_number() OVER ()";
        }
        if (w == "SYSDATE" || w == "SYSTIMESTAMP" || w == "CURRENT_DATE") {
            // DDL takes no binds, so the value comes from a function call there and from a hidden
            // parameter elsewhere.
            if (ctx.ddl) return dialect_.Call("ORA_SYSDATE", {});
            return Placeholder(static_cast<int>(HiddenParam::Sysdate));
        }
        if (w == "USER") {
            if (ctx.ddl) return dialect_.Call("ORA_USER", {});
            return Placeholder(static_cast<int>(HiddenParam::User));
        }
    }
    if (p.size() == 1) return Ident(p[0]);
    // A.B may be a column or a routine; an alias in scope wins, and only then is the catalog asked
    // for a routine.
    if (p.size() == 2 && InScopeAlias(ctx.scope, p[0].text)) return Ident(p[0]) + "." + Ident(p[1]);
    if (p.size() == 3) {
        // SCOTT.EMP.ENAME is written as EMP.ENAME, because the FROM item is known by its alias,
        // here the bare table name.
        if (const auto* it = UnaliasedTable(ctx.scope, p[0].text, p[1].text))
            return Ident(Name{it->alias, true}) + "." + Ident(p[2]);
    }
    if (auto r = FindRoutine(p)) return CallRoutine(*r, e, ctx, DottedName(p));
    if (p.size() == 2) return Ident(p[0]) + "." + Ident(p[1]);
    FailInvalidIdentifier(QuotedDotted(p));
}

std::optional<RoutineInfo> Translator::FindRoutine(const std::vector<Name>& parts)
{
    const std::string name = DottedName(parts);
    if (auto r = catalog_.FindRoutine(name)) return r;
    // The name as written is tried first, then under the current schema: PKG.F becomes
    // SCOTT.PKG.F. Three parts already include a schema.
    if (parts.size() <= 2) {
        const std::string schema = catalog_.CurrentSchema();
        if (!schema.empty())
            if (auto r = catalog_.FindRoutine(schema + "." + name)) return r;
    }
    return std::nullopt;
}

std::string Translator::CallRoutine(const RoutineInfo& r, const Expr& e, Context ctx,
                                    const std::string& written)
{
    if (!r.isFunction) FailInvalidIdentifier("\"" + written + "\"");
    const int n = static_cast<int>(e.args.size());
    if (n < r.minArgs || n > r.maxArgs)
        Fail(6553, "PLS-306: wrong number or types of arguments in call to '" + e.parts.back().text + "'");
    // Each routine is listed once, in the order of first use.
    if (std::find(program_.routines.begin(), program_.routines.end(), r.name) == program_.routines.end())
        program_.routines.push_back(r.name);
    const std::string call = dialect_.Routine(r.name, PrintArgs(e, ctx));
    // A call the database promises to answer alike for the same arguments, on columns of the block's
    // own tables, may be computed in the block's FROM, once per distinct arguments.
    const bool shareable =
        ctx.sharedCalls && r.volatility != Volatility::Volatile && !e.args.empty() &&
        std::all_of(e.args.begin(), e.args.end(), [&](const ExprPtr& a) {
            // A constant, a nested call or an enclosing block's column as argument rules sharing
            // out. The empty list is excluded above because all_of accepts it.
            return a->kind == EK::Column && !a->mark && ResolveInBlock(*ctx.sharedCalls->scope, *a) >= 0;
        });
    return shareable ? ShareCall(call, *ctx.sharedCalls) : call;
}

// `call` as the column of the FROM item that computes it, added to `shared` unless it is there; the
// call itself where the dialect computes it in the select list.
std::string Translator::ShareCall(const std::string& call, SharedCalls& shared)
{
    // Calls are matched by printed text. A new one gets k equal to the list's size, so the third
    // distinct call is named ZORVA$CALL3.
    const size_t k =
        static_cast<size_t>(std::find(shared.calls.begin(), shared.calls.end(), call) - shared.calls.begin());
    const std::string name = Ident(Name{"ZORVA$CALL" + std::to_string(k + 1), true});
    const std::string column = Ident(Name{"V", true});
    if (k == shared.calls.size()) {
        std::string item = dialect_.SharedCallItem(call, column, name);
        // Nothing is recorded when the dialect declines, so the numbering has no gaps.
        if (item.empty()) return call;
        // Both lists grow together; index k must mean the same call in each.
        shared.calls.push_back(call);
        shared.items.push_back(std::move(item));
    }
    return name + "." + column;
}

} // namespace zorva::oracle::translator
