// Expressions: operators, Oracle's functions (the table of OracleFunctions.h), DECODE and NVL2,
// the kinds of values they give, and chains of one operator written within SQLite's limits.
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include "platform/core/Strings.h"
#include "platform/sqlite/OracleErrors.h"
#include "platform/sqlite/OracleFunctions.h"

#include <algorithm>

namespace zorva::oracle::translator {

namespace {

constexpr size_t kChainFlat = 64;
constexpr size_t kChainGroup = 8;
constexpr size_t kChainArgs = 100;
constexpr int kMaxChainNesting = 200;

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

// ORA_CONCAT over `parts`, nested in calls of at most kChainArgs parts.
std::string ConcatCall(std::vector<std::string> parts, int& nesting, const Dialect& dialect)
{
    for (;;) {
        std::vector<std::string> calls;
        for (size_t i = 0; i < parts.size(); i += kChainArgs) {
            std::vector<std::string> group(
                parts.begin() + static_cast<std::ptrdiff_t>(i),
                parts.begin() + static_cast<std::ptrdiff_t>(std::min(i + kChainArgs, parts.size())));
            calls.push_back(dialect.Call("ORA_CONCAT", group));
        }
        ++nesting;
        if (calls.size() == 1) return std::move(calls[0]);
        parts = std::move(calls);
    }
}

// The kind of a value in a column declared with `type` (as SQLite keeps the declaration).
Kind DeclaredKind(const std::string& type)
{
    const std::string t = UpperAscii(type);
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Kind::Text;
    if (has("DATE") || has("TIMESTAMP")) return Kind::Date;
    if (has("NUM") || has("INT") || has("DEC") || has("FLOA") || has("DOUB") || has("REAL")) return Kind::Num;
    return Kind::Unknown;
}

} // namespace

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

Kind Translator::StaticKind(const Expr& e, Context ctx)
{
    switch (e.kind) {
    case EK::Number:
        return Kind::Num;
    case EK::String:
        return e.text.empty() ? Kind::Null : Kind::Text;
    case EK::Null:
        return Kind::Null;
    case EK::Paren:
        return StaticKind(*e.args[0], ctx);
    case EK::Unary:
        return e.text == "NOT" ? Kind::Unknown : Kind::Num;
    case EK::Chain: {
        // From left to right: || gives text; + and - a date when one side is a date, else a number.
        const std::string& first = e.ops[0];
        if (first == "AND" || first == "OR") return Kind::Unknown;
        if (first == "*" || first == "/") return Kind::Num;
        Kind k = StaticKind(*e.args[0], ctx);
        for (size_t i = 0; i < e.ops.size(); ++i) {
            if (e.ops[i] == "||")
                k = Kind::Text;
            else
                k = (k == Kind::Date) != (StaticKind(*e.args[i + 1], ctx) == Kind::Date) ? Kind::Date
                                                                                         : Kind::Num;
        }
        return k;
    }
    case EK::Column:
        return IsSysdate(e) ? Kind::Date : ColumnKind(e, ctx);
    case EK::Func: {
        if (e.parts.size() != 1 || e.parts[0].quoted) return Kind::Unknown;
        const std::string& n = e.parts[0].text;
        if (n == "COUNT" || n == "SUM" || n == "AVG") return Kind::Num;
        if ((n == "MIN" || n == "MAX") && e.args.size() == 1) return StaticKind(*e.args[0], ctx);
        if ((n == "TRUNC" || n == "ROUND") && !e.args.empty() && StaticKind(*e.args[0], ctx) == Kind::Date)
            return Kind::Date;
        // These give their first argument's kind, DECODE its first result's.
        if ((n == "NVL" || n == "COALESCE" || n == "NULLIF" || n == "GREATEST" || n == "LEAST") &&
            !e.args.empty()) {
            const Kind k = StaticKind(*e.args[0], ctx);
            return k == Kind::Null ? Kind::Unknown : k;
        }
        if (n == "DECODE" && e.args.size() >= 3) {
            const Kind k = StaticKind(*e.args[2], ctx);
            return k == Kind::Null ? Kind::Text : k;
        }
        const OracleFunction* f = FindOracleFunction(n);
        return f ? KindOf(f->result) : Kind::Unknown;
    }
    default:
        return Kind::Unknown;
    }
}

// The kind of a column by the type its table declares (a derived table's: by its select item),
// Unknown when the name does not resolve to exactly one column of the blocks in scope.
Kind Translator::ColumnKind(const Expr& col, Context ctx)
{
    const auto& p = col.parts;
    if (p.empty() || p.size() > 3 || ctx.depth > 400) return Kind::Unknown;
    for (const Scope* s = ctx.scope; s; s = s->parent) {
        std::optional<Kind> found;
        bool tableHere = false;
        for (const auto& it : s->items) {
            if (p.size() == 2 && it.alias != p[0].text) continue;
            if (p.size() == 3 && (it.explicitAlias || it.schema != p[0].text || it.table != p[1].text))
                continue;
            tableHere = true;
            if (const std::optional<Kind> k = KindIn(it, p.back(), ctx)) {
                if (found) return Kind::Unknown; // ambiguous: the statement fails when it runs
                found = k;
            }
        }
        if (found) return *found;
        if (p.size() > 1 && tableHere) return Kind::Unknown;
    }
    return Kind::Unknown;
}

// The kind of column `name` of one FROM item, or nothing when it has no such column.
std::optional<Kind> Translator::KindIn(const Scope::Item& item, const Name& name, Context ctx)
{
    auto same = [&](const std::string& c) {
        return c == name.text || (!name.quoted && SameText(c, name.text));
    };
    if (!item.physical.empty()) {
        for (const std::string& c : catalog_.Columns(item.physical))
            if (same(c)) return DeclaredKind(catalog_.ColumnType(item.physical, c));
        return std::nullopt;
    }
    if (!item.derived) return std::nullopt;
    const SelectCore& core = *item.derived;
    Context inner;
    inner.depth = ctx.depth + 1;
    for (size_t i = 0; i < item.columns.size(); ++i)
        if (same(item.columns[i])) return DerivedColumnKind(core, i, inner);
    // `SELECT * FROM (...)` standing for its one FROM item: the column as that item gives it.
    if (core.items.size() == 1 && !core.items[0].expr && core.items[0].starQualifier.empty() &&
        core.from.size() == 1 && inner.depth <= 400) {
        Scope scope;
        const int counter = derivedCounter_;
        BuildScope(core, scope);
        derivedCounter_ = counter;
        return KindIn(scope.items[0], name, inner);
    }
    return std::nullopt;
}

// The kind of a derived table's column `index`, from its first query block's select item.
Kind Translator::DerivedColumnKind(const SelectCore& core, size_t index, Context ctx)
{
    if (index >= core.items.size() || !core.items[index].expr) return Kind::Unknown;
    Scope scope;
    const int counter = derivedCounter_;
    BuildScope(core, scope);
    derivedCounter_ = counter;
    const Kind k = StaticKind(*core.items[index].expr, ctx.In(&scope));
    return k == Kind::Null ? Kind::Unknown : k;
}

std::string Translator::Convert(const Expr& e, Kind to, Context ctx)
{
    std::string s = PrintExpr(e, ctx);
    const Kind k = StaticKind(e, ctx);
    if (k == to || k == Kind::Null) return s;
    if (to == Kind::Num) return dialect_.Call("ORA_NUM", {s});
    if (to == Kind::Text) return dialect_.Call("ORA_TEXT", {s});
    return s;
}

// A condition of WHERE, ON or HAVING.
std::string Translator::PrintCondition(const Expr& e, Context ctx)
{
    return PrintExpr(e, ctx);
}

std::vector<std::string> Translator::ArgList(const Expr& e, Context ctx, size_t from)
{
    std::vector<std::string> args;
    for (size_t i = from; i < e.args.size(); ++i)
        args.push_back(PrintExpr(*e.args[i], ctx));
    return args;
}

std::string Translator::PrintArgs(const Expr& e, Context ctx, size_t from)
{
    std::string s;
    for (size_t i = from; i < e.args.size(); ++i) {
        if (i > from) s += ", ";
        s += PrintExpr(*e.args[i], ctx);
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

// `items` joined by `op`; a long list in balanced groups.
std::string JoinBalanced(std::vector<std::string> items, const std::string& op, const Dialect& dialect)
{
    if (items.size() > kChainFlat) {
        while (items.size() > kChainGroup) {
            std::vector<std::string> groups;
            for (size_t i = 0; i < items.size(); i += kChainGroup) {
                std::string g;
                for (size_t k = i; k < std::min(i + kChainGroup, items.size()); ++k) {
                    if (k > i) g += op;
                    g += items[k];
                }
                groups.push_back(dialect.ConditionGroup(g));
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

std::string Translator::PrintChain(const Expr& e, Context ctx)
{
    const std::string& first = e.ops[0];
    if (first == "AND" || first == "OR") {
        std::vector<std::string> items;
        items.reserve(e.args.size());
        for (auto& a : e.args)
            items.push_back(PrintExpr(*a, ctx));
        return "(" + JoinBalanced(std::move(items), " " + first + " ", dialect_) + ")";
    }
    // Two numeric literals need none of Oracle's conversions.
    if (e.args.size() == 2 && first != "/" && first != "||" && e.args[0]->kind == EK::Number &&
        e.args[1]->kind == EK::Number)
        return "(" + e.args[0]->text + " " + first + " " + e.args[1]->text + ")";
    // Runs of one operator become one call whose first operand is what stands before the run.
    std::string acc = PrintExpr(*e.args[0], ctx);
    int nesting = 0;
    for (size_t i = 0; i < e.ops.size();) {
        const std::string& op = e.ops[i];
        std::vector<std::string> operands{std::move(acc)};
        size_t j = i;
        for (; j < e.ops.size() && e.ops[j] == op; ++j)
            operands.push_back(PrintExpr(*e.args[j + 1], ctx));
        if (op == "||") {
            acc = ConcatCall(std::move(operands), nesting, dialect_);
        } else {
            const char* fn = op == "+"   ? "ORA_ADD"
                             : op == "-" ? "ORA_SUB"
                             : op == "*" ? "ORA_MUL"
                                         : "ORA_DIV";
            acc = std::move(operands[0]);
            for (size_t k = 1; k < operands.size(); k += kChainArgs - 1) {
                std::vector<std::string> call{std::move(acc)};
                for (size_t m = k; m < std::min(k + kChainArgs - 1, operands.size()); ++m)
                    call.push_back(operands[m]);
                acc = dialect_.Call(fn, call);
                ++nesting;
            }
        }
        if (nesting > kMaxChainNesting) Fail(1436, "statement nested too deeply");
        i = j;
    }
    return acc;
}

std::string Translator::PrintExpr(const Expr& e, Context ctx)
{
    if (++ctx.depth > 400) Fail(1436, "statement nested too deeply");
    switch (e.kind) {
    case EK::Number:
        return e.text;
    case EK::String:
        return e.text.empty() ? "NULL" : Literal(e.text);
    case EK::Null:
        return "NULL";
    case EK::Bind:
        return BindParam(e.text, ctx);
    case EK::Column:
        return PrintColumn(e, ctx);
    case EK::Func:
        return PrintFunc(e, ctx);
    case EK::Paren:
        return "(" + PrintExpr(*e.args[0], ctx) + ")";
    case EK::Unary:
        if (e.text == "NOT") return "(NOT " + PrintExpr(*e.args[0], ctx) + ")";
        return PrintSign(e, ctx);
    case EK::Binary:
        return PrintComparison(e, ctx);
    case EK::Chain:
        return PrintChain(e, ctx);
    case EK::Case: {
        ctx.sharedCalls = nullptr;
        std::string s = "CASE";
        if (e.args[0]) s += " " + PrintExpr(*e.args[0], ctx);
        for (size_t i = 1; i + 1 < e.args.size(); i += 2)
            s += " WHEN " + PrintExpr(*e.args[i], ctx) + " THEN " + PrintExpr(*e.args[i + 1], ctx);
        if (e.elseExpr) s += " ELSE " + PrintExpr(*e.elseExpr, ctx);
        return s + " END";
    }
    case EK::Subquery:
        return "(" + PrintSelect(*e.sub, ctx, false) + ")";
    case EK::Exists:
        return "EXISTS (" + PrintSelect(*e.sub, ctx, false) + ")";
    case EK::InList:
        return PrintInList(e, ctx);
    case EK::InSelect:
        return "(" + PrintExpr(*e.args[0], ctx) + (e.negated ? " NOT IN (" : " IN (") +
               PrintSelect(*e.sub, ctx, false) + "))";
    case EK::Between:
        return PrintBetween(e, ctx);
    case EK::Like: {
        std::string s = "(" + PrintExpr(*e.args[0], ctx) + (e.negated ? " NOT LIKE " : " LIKE ") +
                        PrintExpr(*e.args[1], ctx);
        if (e.args.size() > 2) s += " ESCAPE " + PrintExpr(*e.args[2], ctx);
        return s + ")";
    }
    case EK::IsNull:
        return "(" + PrintExpr(*e.args[0], ctx) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    }
    FailMissingExpression();
}

std::string Translator::PrintFunc(const Expr& e, Context ctx)
{
    if (e.parts.size() > 1 || e.parts[0].quoted) {
        if (auto r = FindRoutine(e.parts)) return CallRoutine(*r, e, ctx, DottedName(e.parts));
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
        return name + "(" + std::string(e.distinct ? "DISTINCT " : "") + PrintExpr(*e.args[0], ctx) + ")";
    }
    if (e.star || e.distinct) FailMissingExpression();
    if (name == "DECODE") return PrintDecode(e, ctx);
    if (const OracleFunction* f = FindOracleFunction(name);
        f && (name == "NVL" || name == "NULLIF" || name == "GREATEST" || name == "LEAST") &&
        static_cast<int>(n) >= f->minArgs && static_cast<int>(n) <= f->maxArgs)
        return PrintFirstKindCall(e, f->sqlName, ctx);
    if (name == "NVL2") {
        if (n != 3) Fail(909, "invalid number of arguments");
        ctx.sharedCalls = nullptr;
        return "CASE WHEN " + PrintExpr(*e.args[0], ctx) + " IS NOT NULL THEN " + PrintExpr(*e.args[1], ctx) +
               " ELSE " + PrintExpr(*e.args[2], ctx) + " END";
    }
    if (const OracleFunction* f = FindOracleFunction(name)) {
        if (static_cast<int>(n) < f->minArgs) Fail(938, "not enough arguments for function");
        if (static_cast<int>(n) > f->maxArgs) Fail(939, "too many arguments for function");
        return dialect_.Call(f->sqlName, ArgList(e, ctx));
    }
    if (auto r = FindRoutine(e.parts)) return CallRoutine(*r, e, ctx, name);
    FailInvalidIdentifier("\"" + name + "\"");
}

// DECODE(x, s1, r1, s2, r2, ..., default): the first search that x equals wins, NULL equal to
// NULL; x and the searches compare as the first search's type, the results take the first
// result's type.
std::string Translator::PrintDecode(const Expr& e, Context ctx)
{
    const size_t n = e.args.size();
    if (n < 3) Fail(938, "not enough arguments for function");
    if (n > 255) Fail(939, "too many arguments for function");
    ctx.sharedCalls = nullptr;
    Kind searchKind = StaticKind(*e.args[1], ctx);
    if (searchKind == Kind::Date) searchKind = Kind::Unknown;
    Kind resultKind = StaticKind(*e.args[2], ctx);
    if (resultKind == Kind::Null) resultKind = Kind::Text;
    if (resultKind == Kind::Date) resultKind = Kind::Unknown;
    const std::string x = searchKind == Kind::Num || searchKind == Kind::Text
                              ? Convert(*e.args[0], searchKind, ctx)
                              : PrintExpr(*e.args[0], ctx);
    std::string s = "CASE";
    for (size_t i = 1; i + 1 < n; i += 2) {
        const Expr& search = *e.args[i];
        if (StaticKind(search, ctx) == Kind::Null) {
            s += " WHEN " + x + " IS NULL";
        } else {
            const std::string sv = i > 1 && (searchKind == Kind::Num || searchKind == Kind::Text)
                                       ? Convert(search, searchKind, ctx)
                                       : PrintExpr(search, ctx);
            s += " WHEN " + dialect_.SameOrBothNull(x, sv);
        }
        s += " THEN " + Result(*e.args[i + 1], resultKind, ctx, i == 1);
    }
    if (n % 2 == 0) s += " ELSE " + Result(*e.args[n - 1], resultKind, ctx, false);
    return s + " END";
}

std::string Translator::Result(const Expr& r, Kind kind, Context ctx, bool first)
{
    if (first || (kind != Kind::Num && kind != Kind::Text)) return PrintExpr(r, ctx);
    return Convert(r, kind, ctx);
}

} // namespace zorva::oracle::translator
