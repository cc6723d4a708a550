// Where a number meets text: Oracle's implicit conversions, decided here and nowhere else.
//
// Oracle compares a number with a text by converting the text to a number ('10' = 10, ' 10 ' = 10,
// '10.5' = 10.5) and raises "ORA-01722: invalid number" when the text is no number; '' is NULL and
// matches nothing. SQLite compares by its affinities instead: a text that does not look like a number
// stays text, and any number is less than any text, so `CODIGO < 'abc'` holds for every row and
// `CODIGO = 'abc'` for none, without a word. So, when one side is a number:
//  - comparisons (= <> < > <= >=), IN lists and BETWEEN: every other side that may hold text
//    converts with ORA_NUM (which fails with ORA-01722);
//  - NVL, NULLIF, GREATEST, LEAST: the other arguments convert to the first one's kind (a
//    number: ORA_NUM; a text: ORA_TEXT);
//  - unary - and +: a text operand converts;
//  - INSERT and UPDATE: a value written into a column declared as a number converts.
// "May hold text": a text literal, a bind (its type is known only when it is bound), a column declared
// as text, or an expression of unknown kind that is no plain column. A column of unknown kind (a
// derived table's computed column, a table without declared types) is left as SQLite compares it,
// so that an index on it stays usable. Elsewhere: + - * / convert in the engine's ORA_ADD ... and
// DECODE converts its operands to its first search value's kind (OracleTranslatorExpressions.cpp);
// a number bound as text converts at the comparison like any bind.
#include "platform/sqlite/OracleTranslatorPrivate.h"

namespace zorva::oracle::translator {

namespace {

const Expr& Unwrapped(const Expr& e)
{
    const Expr* p = &e;
    while (p->kind == EK::Paren)
        p = p->args[0].get();
    return *p;
}

// Whether a side of kind `own` converts to a number when the other side is of kind `other`.
bool ConvertsToNumber(const Expr& e, Kind own, Kind other)
{
    if (other != Kind::Num) return false;
    switch (own) {
    case Kind::Text:
        return true;
    case Kind::Unknown:
        return Unwrapped(e).kind != EK::Column;
    case Kind::Num:
    case Kind::Null:
    case Kind::Date:
        break;
    }
    return false;
}

} // namespace

std::string Translator::Operand(const Expr& e, Kind own, Kind other, Context ctx)
{
    std::string s = PrintExpr(e, ctx);
    return ConvertsToNumber(e, own, other) ? dialect_.Call("ORA_NUM", {s}) : s;
}

std::string Translator::PrintComparison(const Expr& e, Context ctx)
{
    const Kind left = StaticKind(*e.args[0], ctx);
    const Kind right = StaticKind(*e.args[1], ctx);
    std::string s = "(" + Operand(*e.args[0], left, right, ctx) + " " + e.text + " " +
                    Operand(*e.args[1], right, left, ctx) + ")";
    return MarkZeroMeansAll(e, ctx, std::move(s));
}

// x IN (a, b, ...) and x BETWEEN a AND b: when any operand is a number, every other converts.
std::string Translator::PrintInList(const Expr& e, Context ctx)
{
    std::vector<Kind> kinds;
    kinds.reserve(e.args.size());
    bool number = false;
    for (const auto& a : e.args) {
        kinds.push_back(StaticKind(*a, ctx));
        number = number || kinds.back() == Kind::Num;
    }
    const Kind other = number ? Kind::Num : Kind::Unknown;
    std::string s = "(" + Operand(*e.args[0], kinds[0], other, ctx) + (e.negated ? " NOT IN (" : " IN (");
    for (size_t i = 1; i < e.args.size(); ++i) {
        if (i > 1) s += ", ";
        s += Operand(*e.args[i], kinds[i], other, ctx);
    }
    return s + "))";
}

std::string Translator::PrintBetween(const Expr& e, Context ctx)
{
    Kind kinds[3];
    bool number = false;
    for (size_t i = 0; i < 3; ++i) {
        kinds[i] = StaticKind(*e.args[i], ctx);
        number = number || kinds[i] == Kind::Num;
    }
    const Kind other = number ? Kind::Num : Kind::Unknown;
    return "(" + Operand(*e.args[0], kinds[0], other, ctx) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
           Operand(*e.args[1], kinds[1], other, ctx) + " AND " + Operand(*e.args[2], kinds[2], other, ctx) +
           ")";
}

// NVL, NULLIF, GREATEST and LEAST convert every other argument to the first one's type. NVL: "If
// expr1 is character data, then Oracle converts expr2 to the data type of expr1 ... If expr1 is
// numeric, then Oracle determines which argument has the highest numeric precedence, implicitly
// converts the other argument to that data type"; GREATEST and LEAST: "Oracle Database uses the
// first expr to determine the return type".
std::string Translator::PrintFirstKindCall(const Expr& e, const char* sqlName, Context ctx)
{
    const Kind first = StaticKind(*e.args[0], ctx);
    std::vector<std::string> args{PrintExpr(*e.args[0], ctx)};
    for (size_t i = 1; i < e.args.size(); ++i) {
        const Kind own = StaticKind(*e.args[i], ctx);
        std::string a = Operand(*e.args[i], own, first, ctx);
        if (first == Kind::Text && own == Kind::Num) a = dialect_.Call("ORA_TEXT", {a});
        args.push_back(std::move(a));
    }
    return dialect_.Call(sqlName, args);
}

// A value an INSERT or UPDATE writes into `column` of `physical`: text converts when the column is
// declared as a number ("ORA-01722: invalid number" instead of a text stored in a number column).
std::string Translator::Assigned(const Expr& value, const std::string& physical, const Name& column,
                                 Context ctx)
{
    Scope::Item table;
    table.physical = physical;
    const Kind target = KindIn(table, column, ctx).value_or(Kind::Unknown);
    return Operand(value, StaticKind(value, ctx), target, ctx);
}

// Unary - and +.
std::string Translator::PrintSign(const Expr& e, Context ctx)
{
    const Expr& a = *e.args[0];
    return "(" + e.text + Operand(a, StaticKind(a, ctx), Kind::Num, ctx) + ")";
}

} // namespace zorva::oracle::translator
