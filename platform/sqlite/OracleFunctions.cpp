/*
 * Supplies SQLite with callbacks that behave as Oracle's functions and operators do, and the table
 * that ties Oracle names to the SQL names used in translated text. A callback reads its arguments
 * mostly through Text, Number or Date, which give an empty optional for NULL and for empty text,
 * then computes on Num, DateTime or UTF-32 characters and returns through the Result helpers.
 * Failures are thrown inside Guarded, which hands their text to SQLite as the statement's error;
 * FailFromSqlite recognises the ORA- prefix later. SQLite keeps functions per connection, so
 * RegisterOracleFunctions has to run on a connection before a text using these names is prepared
 * there. The shared state is constant: the table, the lookup map and two date limits.
 */
#include "platform/sqlite/OracleFunctions.h"

#include "platform/sqlite/DateFormatModel.h"
#include "platform/sqlite/Utf8Text.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zorva::oracle {
namespace {

// ---- values ----

struct Num {
    // Tells which field holds the value: i when true, d when false. The other field is not kept in
    // step and must not be read. Whole numbers stay in i because a double holds each integer
    // exactly only up to 2^53, so code that needs exact digits tests isInt before it calls
    // AsDouble.
    bool isInt = true;
    std::int64_t i = 0;
    double d = 0;
    double AsDouble() const { return isInt ? static_cast<double>(i) : d; }
};

// Takes the whole text or nothing: blanks around it, one sign, digits with at most one dot, then
// an optional exponent. There must be a digit before the exponent and one inside it, so '.', 'e3',
// '1e' and '12abc' give no value. Number turns that empty result into ORA-01722.
std::optional<Num> ParseNumber(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r'))
        --e;
    if (b == e) return std::nullopt;
    const std::string t(s.substr(b, e - b));
    size_t k = 0;
    if (t[k] == '+' || t[k] == '-') ++k;
    size_t digits = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9')
        ++k, ++digits;
    bool fraction = false;
    if (k < t.size() && t[k] == '.') {
        fraction = true;
        ++k;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9')
            ++k, ++digits;
    }
    if (digits == 0) return std::nullopt;
    bool exponent = false;
    if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
        exponent = true;
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        size_t ed = 0;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9')
            ++k, ++ed;
        if (ed == 0) return std::nullopt;
    }
    if (k != t.size()) return std::nullopt;
    Num n;
    // Fewer than 19 characters, sign included, means at most 18 digits, which fit in 64 bits, so
    // strtoll cannot overflow and no digit is lost. Longer whole numbers take the double path
    // below.
    if (!fraction && !exponent && t.size() < 19) {
        n.i = std::strtoll(t.c_str(), nullptr, 10);
        return n;
    }
    n.isInt = false;
    if (!TryParseDotNumber(t, n.d)) return std::nullopt;
    // Texts such as '2.0' or '1e3' return to the integer form, so later steps can compute them
    // exactly. The bound 9.0e15 lies just under 2^53 (about 9.007e15), up to which a double holds
    // each whole number exactly.
    if (n.d == std::trunc(n.d) && std::fabs(n.d) < 9.0e15) {
        n.isInt = true;
        n.i = static_cast<std::int64_t>(n.d);
    }
    return n;
}

// A whole number from a double, truncated and kept within a range where it means anything.
long long Whole(double v, long long limit = 1000000000000000LL)
{
    // Casting NaN or a double outside the range of long long is undefined behaviour, so NaN
    // becomes 0 and large values are cut to the limit before the cast.
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t > static_cast<double>(limit)) return limit;
    if (t < -static_cast<double>(limit)) return -limit;
    return static_cast<long long>(t);
}

// Oracle treats an empty string as NULL, so an empty result becomes NULL here and callers need no
// test of their own. SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because
// s is often a local or temporary that is gone when the callback returns.
void ResultText(sqlite3_context* ctx, const std::string& s)
{
    if (s.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void ResultNum(sqlite3_context* ctx, const Num& n)
{
    if (n.isInt)
        sqlite3_result_int64(ctx, n.i);
    else
        sqlite3_result_double(ctx, n.d);
}

void ResultDouble(sqlite3_context* ctx, double d)
{
    // SQLite would store a NaN result as NULL and hide the failure, so NaN and infinity are
    // reported as overflow instead.
    if (std::isnan(d) || std::isinf(d)) {
        sqlite3_result_error(ctx, "ORA-01426: numeric overflow", -1);
        return;
    }
    // A whole result goes back as INTEGER, so 6.0 comes out as 6. NumberOperand(double) applies
    // the same rule with the same bound; the two must change together, or a chain in one call
    // would differ from the same chain written as nested calls.
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Thrown inside the callbacks and caught by Guarded. It keeps only the pointer, so the message
// must be a string literal or other text that outlives the throw.
struct Failure {
    const char* message;
};

// A text argument: NULL and '' give nothing; numbers in Oracle's text form; blobs as their bytes.
std::optional<std::string> Text(sqlite3_value* v)
{
    // Numbers are handled before the default branch because reading them as bytes would give
    // SQLite's own text for them instead of NumberText's.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return NumberText(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return NumberText(sqlite3_value_double(v));
    default: {
        // The pointer is fetched before the length, the order SQLite asks for with these two
        // calls. A length of zero covers the empty text, which callers then see exactly as they
        // see NULL.
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        if (n <= 0 || !p) return std::nullopt;
        return std::string(p, static_cast<size_t>(n));
    }
    }
}

// A number argument; text that is not a number fails with ORA-01722.
std::optional<Num> Number(sqlite3_value* v)
{
    // Values SQLite already holds as numbers are taken as they are, so a float 2.0 stays in d
    // here, unlike the text '2.0', which ParseNumber makes an integer. An empty text counts as
    // NULL. A blob is refused even when its bytes spell a number.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER: {
        Num n;
        n.i = sqlite3_value_int64(v);
        return n;
    }
    case SQLITE_FLOAT: {
        Num n;
        n.isInt = false;
        n.d = sqlite3_value_double(v);
        return n;
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const std::string_view s(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
        if (s.empty()) return std::nullopt;
        auto n = ParseNumber(s);
        if (!n) throw Failure{"ORA-01722: invalid number"};
        return n;
    }
    default:
        throw Failure{"ORA-01722: invalid number"};
    }
}

// A date argument: the engine's date text "YYYY-MM-DD HH:MM:SS" (or the date alone).
std::optional<DateTime> Date(sqlite3_value* v)
{
    // Reading through Text means a number argument is judged by its digits and fails unless they
    // parse as a date; it is not taken as a count of days.
    auto t = Text(v);
    if (!t) return std::nullopt;
    auto d = DateTime::ParseIso(*t);
    if (!d) throw Failure{"ORA-01861: literal does not match format string"};
    return d;
}

// SQLite has no date type, so a date is known by its content: text with '-' at indexes 4 and 7
// that ParseIso also accepts. '2024-03-10' qualifies and '20240310' does not. The length test
// keeps p[4] and p[7] inside the text, and the cheap tests spare ordinary text a parse. Any text
// of this shape counts as a date in Step, ToChar and TruncOrRound, even if its column was declared
// as plain text.
bool LooksLikeDate(sqlite3_value* v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return p && n >= 10 && p[4] == '-' && p[7] == '-' &&
           DateTime::ParseIso(std::string_view(p, static_cast<size_t>(n)));
}

constexpr const char* kYearOutOfRange =
    "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";

// Dates run from 01/01/0001 to 31/12/9999 (what DateTime and the date text hold); a result outside
// is Oracle's error, never a date that wraps or a text that is no date.
void CheckDateRange(DateTime d)
{
    // Both limits are computed once, on the first call. The upper one is midnight after the last
    // day and is excluded, so 9999-12-31 23:59:59 still passes.
    static const double first = DateTime::Encode(1, 1, 1).Days();
    static const double afterLast = DateTime::Encode(9999, 12, 31).Days() + 1.0;
    // Before 30/12/1899 the time of day counts downwards, so the first day ends at first - 1.
    if (!(d.Days() > first - 1.0 && d.Days() < afterLast)) throw Failure{kYearOutOfRange};
}

void ResultDate(sqlite3_context* ctx, DateTime d)
{
    CheckDateRange(d);
    ResultText(ctx, d.ToIso());
}

// SQLite calls the callbacks from C code, which a C++ exception must not cross, so a body that can
// throw runs inside this try. The length -1 tells SQLite to read up to the terminator. SQLite
// copies the message, so it needs to live only for the duration of the call.
template <typename F> void Guarded(sqlite3_context* ctx, F&& f)
{
    try {
        f();
    } catch (const Failure& e) {
        sqlite3_result_error(ctx, e.message, -1);
    } catch (const Exception& e) {
        sqlite3_result_error(ctx, e.Message().c_str(), -1);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// ---- LIKE ----

struct PatternItem {
    // Char matches the one character in c, One stands for '_' and Any for '%'. The field c has a
    // meaning for Char only; OracleLike puts 0 there for the other kinds.
    enum { Char, One, Any } kind;
    char32_t c;
};

// Matches greedily and remembers only the last Any. On a mismatch it goes back to just after that
// Any and lets it swallow one more character. With 'aab' and '%ab', the second 'a' fails against
// 'b', so the pattern restarts at 'a' with starT = 1 and then matches to the end. Going back to an
// earlier Any is not needed, since the last one can absorb whatever the earlier one would have
// taken.
bool MatchItems(const std::u32string& text, const std::vector<PatternItem>& pat)
{
    size_t t = 0, p = 0;
    size_t starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pat.size() && pat[p].kind == PatternItem::Any) {
            starP = ++p;
            starT = t;
        } else if (p < pat.size() && (pat[p].kind == PatternItem::One || pat[p].c == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string::npos) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up here, so what is left of the pattern may match only the empty string:
    // trailing Any items are skipped and anything else means no match.
    while (p < pat.size() && pat[p].kind == PatternItem::Any)
        ++p;
    return p == pat.size();
}

// SQLite turns X LIKE Y into like(Y, X), so the pattern comes first and the text second, with the
// ESCAPE character as an optional third. Being registered under SQLite's own name, this replaces
// the built-in on the connection. Characters are compared as they stand, so 'ABC' LIKE 'a%' is
// false here, where SQLite's default would make it true.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto pattern = Text(argv[0]);
        auto text = Text(argv[1]);
        std::u32string escape;
        if (argc > 2) {
            auto e = Text(argv[2]);
            if (!e) {
                sqlite3_result_null(ctx);
                return;
            }
            escape = ToChars(*e);
            // The escape is checked before the NULL test below, so an escape of the wrong length
            // fails even when the text or the pattern is NULL.
            if (escape.size() != 1)
                throw Failure{"ORA-01425: escape character must be character string of length 1"};
        }
        if (!pattern || !text) {
            sqlite3_result_null(ctx);
            return;
        }
        sqlite3_result_int(ctx, OracleLike(*text, *pattern, escape) ? 1 : 0);
    });
}

// ---- number formats ----

std::string Hashes(size_t n)
{
    return std::string(n, '#');
}

// ---- the functions ----

void Concat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // NULL adds nothing, as in Oracle: 'A' || NULL || 'B' is 'AB'. The result is NULL only when no
    // operand added any bytes, which ResultText takes care of.
    std::string out;
    for (int i = 0; i < argc; ++i) {
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            out += NumberText(static_cast<std::int64_t>(sqlite3_value_int64(argv[i])));
            break;
        case SQLITE_FLOAT:
            out += NumberText(sqlite3_value_double(argv[i]));
            break;
        default: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(argv[i]));
            const int n = sqlite3_value_bytes(argv[i]);
            if (p && n > 0) out.append(p, static_cast<size_t>(n));
        }
        }
    }
    ResultText(ctx, out);
}

void ToNum(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto n = Number(argv[0]);
        if (!n)
            sqlite3_result_null(ctx);
        else
            ResultNum(ctx, *n);
    });
}

void ToText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto t = Text(argv[0]);
    if (!t)
        sqlite3_result_null(ctx);
    else
        ResultText(ctx, *t);
}

// + - * / as Oracle computes them: text operands convert to numbers (or fail with ORA-01722), a
// date plus or minus a number of days is a date, a date minus a date is the days between them.
// Each function takes two or more operands and works from left to right, each step giving exactly
// what a call with two operands gives: ORA_ADD(a, b, c) is ORA_ADD(ORA_ADD(a, b), c). The
// translator writes a chain `a + b + c ...` so, which keeps long chains flat for SQLite.
enum class Arith { Add, Sub, Mul, Div };

// Seconds divided by 86400 are seldom exact in a double, so a sum of days is moved to the nearest
// whole second. For example 0.00001 days is 0.864 seconds and becomes 1 second.
DateTime WholeSeconds(double days)
{
    return DateTime(std::round(days * 86400.0) / 86400.0);
}

// An operand, or the result of the steps so far as the next step sees it.
struct Operand {
    // The kind tells which member counts: num for Number, date for Date, neither for Null. A
    // default Operand is NULL, which is why Step returns {} for a NULL result.
    enum Kind { Null, Number, Date } kind = Null;
    Num num;
    DateTime date;
};

Operand NumberOperand(std::int64_t i)
{
    Operand r;
    r.kind = Operand::Number;
    r.num.i = i;
    return r;
}

// A double result as SQLite would carry it to the next call (see ResultDouble).
Operand NumberOperand(double d)
{
    if (std::isnan(d) || std::isinf(d)) throw Failure{"ORA-01426: numeric overflow"};
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return NumberOperand(static_cast<std::int64_t>(d));
    Operand r;
    r.kind = Operand::Number;
    r.num.isInt = false;
    r.num.d = d;
    return r;
}

Operand DateOperand(DateTime d)
{
    // The range check must come before the round trip through text below, because that line
    // dereferences the parsed date without a test.
    CheckDateRange(d);
    Operand r;
    r.kind = Operand::Date;
    // The date text keeps whole seconds: the next step reads what a call's result would hold.
    r.date = *DateTime::ParseIso(d.ToIso());
    return r;
}

// With datesAllowed false a date text goes to Number and fails with ORA-01722, since '2024-03-10'
// is no number. Callers pass false where only a number makes sense.
Operand ReadOperand(sqlite3_value* v, bool datesAllowed)
{
    Operand r;
    if (sqlite3_value_type(v) == SQLITE_NULL) return r;
    if (datesAllowed && LooksLikeDate(v)) {
        r.kind = Operand::Date;
        r.date = *Date(v);
        return r;
    }
    auto n = Number(v);
    if (!n) return r; // an empty text is NULL
    r.kind = Operand::Number;
    r.num = *n;
    return r;
}

// Applies one operator to the result so far and the next raw argument. The argument comes unread
// because the operators differ in when they convert it: division converts before looking for NULL,
// while the others let NULL win before any conversion.
Operand Step(Arith op, const Operand& a, sqlite3_value* arg)
{
    if (op == Arith::Div) {
        // Division knows no dates: a date text is an invalid number. Both sides convert first.
        if (a.kind == Operand::Date) throw Failure{"ORA-01722: invalid number"};
        // Converting first means NULL / 'abc' fails with ORA-01722. The test for zero comes after
        // the one for NULL, so NULL / 0 is NULL and not an error.
        const Operand b = ReadOperand(arg, false);
        if (a.kind == Operand::Null || b.kind == Operand::Null) return {};
        if (b.num.AsDouble() == 0) throw Failure{"ORA-01476: divisor is equal to zero"};
        // When the division leaves no remainder the quotient stays an exact integer: 6 / 3 is 2,
        // while 7 / 2 goes on to the double division and gives 3.5. The divisor -1 is kept out
        // because the smallest 64-bit value divided by -1 does not fit, and both / and % are
        // undefined for that pair.
        if (a.num.isInt && b.num.isInt && b.num.i != -1 && a.num.i % b.num.i == 0)
            return NumberOperand(a.num.i / b.num.i);
        return NumberOperand(a.num.AsDouble() / b.num.AsDouble());
    }
    // NULL decides the result before the other side is converted, so NULL + 'abc' is NULL and
    // raises no error.
    if (a.kind == Operand::Null || sqlite3_value_type(arg) == SQLITE_NULL) return {};
    const bool d1 = LooksLikeDate(arg);
    if (a.kind == Operand::Date || d1) {
        if (op == Arith::Mul) throw Failure{"ORA-00932: inconsistent datatypes: expected NUMBER got DATE"};
        if (a.kind == Operand::Date && d1) {
            if (op == Arith::Add) throw Failure{"ORA-00975: date + date not allowed"};
            return NumberOperand(a.date.Days() - Date(arg)->Days());
        }
        if (d1 && op == Arith::Sub)
            throw Failure{"ORA-00932: inconsistent datatypes: expected DATE got NUMBER"};
        // At this point exactly one side is a date, and the operation is an addition or a date
        // minus a number. That lets date + 5 and 5 + date share these lines: d is whichever side
        // is the date and n is the other.
        const DateTime d = a.kind == Operand::Date ? a.date : *Date(arg);
        const Operand n = a.kind == Operand::Date ? ReadOperand(arg, false) : a;
        if (n.kind == Operand::Null) return {};
        const double days = n.num.AsDouble();
        // For example '2024-03-10 12:00:00' + 0.5 gives '2024-03-11 00:00:00'.
        return DateOperand(WholeSeconds(op == Arith::Add ? d.Days() + days : d.Days() - days));
    }
    const Operand b = ReadOperand(arg, false);
    if (b.kind == Operand::Null) return {};
    if (a.num.isInt && b.num.isInt) {
        std::int64_t r;
        // An integer overflow is not an error. The step is computed again in doubles, which keeps
        // the size but not each digit: 9223372036854775807 + 1 comes out as about 9.22e18.
        const bool overflow = op == Arith::Add   ? __builtin_add_overflow(a.num.i, b.num.i, &r)
                              : op == Arith::Sub ? __builtin_sub_overflow(a.num.i, b.num.i, &r)
                                                 : __builtin_mul_overflow(a.num.i, b.num.i, &r);
        if (!overflow) return NumberOperand(r);
    }
    const double x = a.num.AsDouble(), y = b.num.AsDouble();
    return NumberOperand(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y);
}

template <Arith Op> void Arithmetic(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        // These functions are registered for any number of arguments, so SQLite does not check the
        // count and the test has to be here, before argv[1] is read.
        if (argc < 2) throw Failure{"ORA-00909: invalid number of arguments"};
        Operand acc;
        // A NULL on either side of the first step is NULL before anything is converted; division
        // converts both sides first.
        if (Op == Arith::Div ||
            (sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_type(argv[1]) != SQLITE_NULL))
            acc = ReadOperand(argv[0], Op != Arith::Div);
        // For + - * the loop ends at the first NULL and later operands are not converted. Division
        // carries on through a NULL so that an invalid text further along still fails, as it would
        // with nested two-operand calls.
        for (int i = 1; i < argc && (acc.kind != Operand::Null || Op == Arith::Div); ++i)
            acc = Step(Op, acc, argv[i]);
        switch (acc.kind) {
        case Operand::Null:
            return sqlite3_result_null(ctx);
        case Operand::Number:
            return ResultNum(ctx, acc.num);
        case Operand::Date:
            return ResultDate(ctx, acc.date);
        }
    });
}

void Substr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        if (argc < 2 || argc > 3) throw Failure{"ORA-00909: invalid number of arguments"};
        auto s = Text(argv[0]);
        auto pos = Number(argv[1]);
        std::optional<Num> len;
        if (argc == 3) {
            len = Number(argv[2]);
            if (!len) {
                sqlite3_result_null(ctx);
                return;
            }
        }
        if (!s || !pos) {
            sqlite3_result_null(ctx);
            return;
        }
        // Positions and lengths count characters, not UTF-8 bytes, so the work is done on decoded
        // characters and the part is encoded again at the end.
        const std::u32string chars = ToChars(*s);
        const long long n = static_cast<long long>(chars.size());
        long long p = Whole(pos->AsDouble());
        // Position 0 means 1, and a negative one counts from the end: in 'ABCDEF' position -3
        // becomes 6 - 3 + 1 = 4 and yields 'DEF'. What still lies outside 1 to n, such as -7
        // giving 0, makes the result NULL.
        if (p == 0) p = 1;
        if (p < 0) p = n + p + 1;
        if (p < 1 || p > n) {
            sqlite3_result_null(ctx);
            return;
        }
        long long count = n - p + 1;
        if (len) {
            // The length is compared as a double before any cast, so a huge one such as 1e30
            // cannot overflow; it simply leaves count at the rest of the text.
            const double l = std::trunc(len->AsDouble());
            if (l < 1) {
                sqlite3_result_null(ctx);
                return;
            }
            if (l < static_cast<double>(count)) count = static_cast<long long>(l);
        }
        ResultText(ctx, FromChars(std::u32string_view(chars).substr(static_cast<size_t>(p - 1),
                                                                    static_cast<size_t>(count))));
    });
}

void Instr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        if (argc < 2 || argc > 4) throw Failure{"ORA-00909: invalid number of arguments"};
        auto s = Text(argv[0]);
        auto sub = Text(argv[1]);
        long long pos = 1, occ = 1;
        if (argc > 2) {
            auto p = Number(argv[2]);
            if (!p) return sqlite3_result_null(ctx);
            pos = Whole(p->AsDouble());
        }
        if (argc > 3) {
            auto o = Number(argv[3]);
            if (!o) return sqlite3_result_null(ctx);
            occ = Whole(o->AsDouble());
            // Raised before the NULL test on the texts, so occurrence 0 is an error even when the
            // searched text is NULL.
            if (occ < 1) throw Failure{"ORA-01428: argument is out of range"};
        }
        if (!s || !sub) return sqlite3_result_null(ctx);
        if (pos == 0) return sqlite3_result_int(ctx, 0);
        const std::u32string h = ToChars(*s), n = ToChars(*sub);
        const long long hs = static_cast<long long>(h.size()), ns = static_cast<long long>(n.size());
        long long found = 0;
        if (pos > 0) {
            // The count occ goes down only on a match, and matches may overlap. INSTR('AAA', 'AA',
            // 1, 2) matches at i = 0, leaving occ at 1, and again at i = 1, so it returns 2. A
            // start beyond the text never enters the loop and gives 0.
            for (long long i = pos - 1; i + ns <= hs; ++i) {
                if (h.compare(static_cast<size_t>(i), static_cast<size_t>(ns), n) == 0 && --occ == 0) {
                    found = i + 1;
                    break;
                }
            }
        } else {
            // A negative position starts at that character from the end and moves left; only the
            // start of a match is bound by it. INSTR('ABCAB', 'AB', -1) has no room at i = 4,
            // matches at i = 3 and returns 4. If the position reaches past the first character, i
            // starts below 0 and the answer is 0.
            for (long long i = hs + pos; i >= 0; --i) {
                if (i + ns <= hs && h.compare(static_cast<size_t>(i), static_cast<size_t>(ns), n) == 0 &&
                    --occ == 0) {
                    found = i + 1;
                    break;
                }
            }
        }
        sqlite3_result_int64(ctx, found);
    });
}

void Length(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // An empty text has length NULL and not 0, because Text gives no value for it.
    auto s = Text(argv[0]);
    if (!s) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(ToChars(*s).size()));
}

void ToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        if (argc < 1 || argc > 2) throw Failure{"ORA-00909: invalid number of arguments"};
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        if (argc == 1) {
            auto t = Text(argv[0]);
            if (!t) return sqlite3_result_null(ctx);
            return ResultText(ctx, *t);
        }
        auto fmt = Text(argv[1]);
        if (!fmt) return sqlite3_result_null(ctx);
        // Dates are stored as text, so this test must come before Number, which would refuse them
        // with ORA-01722.
        if (LooksLikeDate(argv[0])) return ResultText(ctx, FormatDateModel(*Date(argv[0]), *fmt));
        auto n = Number(argv[0]);
        if (!n) return sqlite3_result_null(ctx);
        ResultText(ctx, FormatNumberModel(n->AsDouble(), *fmt));
    });
}

// TO_DATE(text[, format]); without a format, "YYYY-MM-DD[ HH:MM:SS]" or "DD/MM/YYYY[ HH24:MI:SS]".
void ToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        if (argc < 1 || argc > 2) throw Failure{"ORA-00909: invalid number of arguments"};
        auto t = Text(argv[0]);
        if (!t) return sqlite3_result_null(ctx);
        std::optional<DateTime> d;
        if (argc == 2) {
            auto f = Text(argv[1]);
            if (!f) return sqlite3_result_null(ctx);
            d = ParseDateModel(*t, *f);
        } else {
            d = DateTime::ParseIso(*t);
            // The length picks the model: '10/03/2024' has exactly 10 characters and is read as a
            // date alone, while a longer text is read with the time as well.
            if (!d) d = ParseDateModel(*t, t->size() > 10 ? "DD/MM/YYYY HH24:MI:SS" : "DD/MM/YYYY");
        }
        if (!d) throw Failure{"ORA-01861: literal does not match format string"};
        ResultDate(ctx, *d);
    });
}

// Shifts the wanted digit next to the point, rounds there and shifts back. 1.005 times 100 is
// 100.49999999999999 in binary, which would round down; written with 15 digits it is 100.5, so the
// result is 101 / 100 = 1.01. Negative decimals round left of the point: 1250 with -2 becomes
// 12.5, then 13, then 1300.
double RoundHalfAway(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = v * scale;
    // Correct the binary representation (2.675 is stored as 2.67499...) with 15 significant digits.
    double clean = scaled;
    TryParseDotNumber(DotGeneral(scaled, 15), clean);
    return std::round(clean) / scale;
}

void TruncOrRound(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool round)
{
    Guarded(ctx, [&] {
        if (argc < 1 || argc > 2) throw Failure{"ORA-00909: invalid number of arguments"};
        if (LooksLikeDate(argv[0])) {
            DateTime d = *Date(argv[0]);
            std::string unit = "DD";
            if (argc == 2) {
                auto u = Text(argv[1]);
                if (!u) return sqlite3_result_null(ctx);
                unit.clear();
                for (char c : *u)
                    unit += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            }
            if (round && unit == "DD") d = d + 0.5;
            DateParts p = d.Decode();
            if (unit == "DD" || unit == "DDD" || unit == "J")
                d = DateTime::Encode(p.year, p.month, p.day);
            else if (unit == "MM" || unit == "MONTH" || unit == "MON")
                d = DateTime::Encode(p.year, p.month, 1);
            else if (unit == "YYYY" || unit == "YEAR" || unit == "YY")
                d = DateTime::Encode(p.year, 1, 1);
            else
                throw Failure{"ORA-01899: bad precision specifier"};
            return ResultDate(ctx, d);
        }
        auto n = Number(argv[0]);
        if (!n) return sqlite3_result_null(ctx);
        int decimals = 0;
        if (argc == 2) {
            auto dn = Number(argv[1]);
            if (!dn) return sqlite3_result_null(ctx);
            // Holding the count within -40 to 40 makes the cast to int fit and keeps the power of
            // ten finite and above zero.
            decimals = static_cast<int>(Whole(dn->AsDouble(), 40));
        }
        // An integer has nothing after the point to drop, so it returns unchanged without passing
        // through a double. With negative decimals it goes on: TRUNC(1250, -2) becomes 12.5, then
        // 12, then 1200.
        if (n->isInt && decimals >= 0) return sqlite3_result_int64(ctx, n->i);
        const double v = n->AsDouble();
        double r;
        if (round) {
            r = RoundHalfAway(v, decimals);
        } else {
            const double scale = std::pow(10.0, decimals);
            double clean = v * scale;
            // Without this step 0.29 * 100 would be 28.999999999999996 and cut to 28, making
            // TRUNC(0.29, 2) come out as 0.28. Fifteen digits turn it into 29 first.
            TryParseDotNumber(DotGeneral(clean, 15), clean);
            r = std::trunc(clean) / scale;
        }
        ResultDouble(ctx, r);
    });
}

void Trunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    TruncOrRound(ctx, argc, argv, false);
}

void Round(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    TruncOrRound(ctx, argc, argv, true);
}

void TrimSides(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left, bool right)
{
    Guarded(ctx, [&] {
        auto s = Text(argv[0]);
        std::u32string set = U" ";
        if (argc > 1) {
            auto t = Text(argv[1]);
            if (!t) return sqlite3_result_null(ctx);
            // The second argument is a set of characters, not a prefix or suffix: LTRIM('xyxA',
            // 'xy') removes 'x', 'y' and 'x' and leaves 'A'.
            set = ToChars(*t);
        }
        if (!s) return sqlite3_result_null(ctx);
        std::u32string chars = ToChars(*s);
        size_t b = 0, e = chars.size();
        if (left)
            while (b < e && set.find(chars[b]) != std::u32string::npos)
                ++b;
        if (right)
            while (e > b && set.find(chars[e - 1]) != std::u32string::npos)
                --e;
        ResultText(ctx, FromChars(std::u32string_view(chars).substr(b, e - b)));
    });
}

void Trim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    TrimSides(ctx, argc, argv, true, true);
}
void LTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    TrimSides(ctx, argc, argv, true, false);
}
void RTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    TrimSides(ctx, argc, argv, false, true);
}

void Upper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto s = Text(argv[0]);
    if (!s) return sqlite3_result_null(ctx);
    ResultText(ctx, UpperText(*s));
}

void Lower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto s = Text(argv[0]);
    if (!s) return sqlite3_result_null(ctx);
    ResultText(ctx, LowerText(*s));
}

void InitCap(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto s = Text(argv[0]);
    if (!s) return sqlite3_result_null(ctx);
    std::u32string chars = ToChars(*s);
    bool startOfWord = true;
    for (char32_t& c : chars) {
        // Digits belong to a word, so '2nd floor' becomes '2nd Floor'. Any character that is
        // neither a letter nor a digit makes the next one start a word.
        const bool alnum = IsLetter(c) || (c >= '0' && c <= '9');
        c = startOfWord ? ToUpperChar(c) : ToLowerChar(c);
        startOfWord = !alnum;
    }
    ResultText(ctx, FromChars(chars));
}

void Replace(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        if (argc < 2 || argc > 3) throw Failure{"ORA-00909: invalid number of arguments"};
        auto s = Text(argv[0]);
        if (!s) return sqlite3_result_null(ctx);
        auto from = Text(argv[1]);
        // A missing, NULL or empty replacement becomes an empty text, so each match is deleted.
        const std::string to = argc > 2 ? Text(argv[2]).value_or(std::string()) : std::string();
        if (!from) return ResultText(ctx, *s);
        std::string out;
        size_t i = 0;
        for (;;) {
            const size_t k = s->find(*from, i);
            if (k == std::string::npos) break;
            out.append(*s, i, k - i);
            out += to;
            // The search goes on after the match, so inserted text is not searched again:
            // REPLACE('aaa', 'aa', 'a') gives 'aa'. Text never returns an empty string, so from
            // has at least one byte and the loop always advances.
            i = k + from->size();
        }
        out.append(*s, i, std::string::npos);
        ResultText(ctx, out);
    });
}

void Pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left)
{
    Guarded(ctx, [&] {
        if (argc < 2 || argc > 3) throw Failure{"ORA-00909: invalid number of arguments"};
        auto s = Text(argv[0]);
        auto n = Number(argv[1]);
        std::u32string pad = U" ";
        if (argc > 2) {
            auto p = Text(argv[2]);
            if (!p) return sqlite3_result_null(ctx);
            pad = ToChars(*p);
        }
        if (!s || !n) return sqlite3_result_null(ctx);
        const double width = std::trunc(n->AsDouble());
        // The bounds are tested on the double, so the cast below cannot overflow and the fill
        // stays small. A width below 1 or above 32767 gives NULL.
        if (width < 1 || width > 32767) return sqlite3_result_null(ctx);
        const size_t w = static_cast<size_t>(width);
        std::u32string chars = ToChars(*s);
        // A text already as long as the width is cut to its first w characters, for LPAD as well
        // as for RPAD.
        if (chars.size() >= w) return ResultText(ctx, FromChars(std::u32string_view(chars).substr(0, w)));
        std::u32string fill;
        // The pad text repeats from its own start and may stop partway: LPAD('x', 6, 'ab') builds
        // the fill 'ababa' and returns 'ababax'. The remainder needs a pad that is not empty, and
        // a NULL or empty one has already returned NULL above.
        while (fill.size() < w - chars.size())
            fill += pad[fill.size() % pad.size()];
        ResultText(ctx, FromChars(left ? fill + chars : chars + fill));
    });
}

void LPad(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Pad(ctx, argc, argv, true);
}
void RPad(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Pad(ctx, argc, argv, false);
}

void Mod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto m = Number(argv[0]);
        auto n = Number(argv[1]);
        if (!m || !n) return sqlite3_result_null(ctx);
        // As in Oracle, a divisor of zero gives back the dividend and is no error; the test also
        // keeps zero away from the integer % below.
        if (n->AsDouble() == 0) return ResultNum(ctx, *m);
        // Any integer modulo -1 is 0, answered directly because the smallest 64-bit value % -1 is
        // undefined. Otherwise the sign follows the dividend, as with fmod below: MOD(-7, 3) is
        // -1.
        if (m->isInt && n->isInt) return sqlite3_result_int64(ctx, n->i == -1 ? 0 : m->i % n->i);
        ResultDouble(ctx, std::fmod(m->AsDouble(), n->AsDouble()));
    });
}

double CeilOf(double v)
{
    return std::ceil(v);
}

double FloorOf(double v)
{
    return std::floor(v);
}

template <double (*F)(double)> void MathOne(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto n = Number(argv[0]);
        if (!n) return sqlite3_result_null(ctx);
        // An integer is its own ceiling and floor. Returning it here avoids a double, which would
        // lose digits above 2^53, and leaves n->d to be read only when it holds the value.
        if (n->isInt) return sqlite3_result_int64(ctx, n->i);
        ResultDouble(ctx, F(n->d));
    });
}

void Sign(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto n = Number(argv[0]);
        if (!n) return sqlite3_result_null(ctx);
        const double v = n->AsDouble();
        sqlite3_result_int(ctx, v > 0 ? 1 : (v < 0 ? -1 : 0));
    });
}

void Chr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto n = Number(argv[0]);
        if (!n) return sqlite3_result_null(ctx);
        const double v = n->AsDouble();
        // The range ends at the last Unicode code point and is tested before the cast, which then
        // drops any fraction: CHR(65.9) is 'A'.
        if (v < 1 || v > 0x10FFFF) return sqlite3_result_null(ctx);
        std::string out;
        EncodeChar(static_cast<char32_t>(v), out);
        ResultText(ctx, out);
    });
}

// Steps down from 31 until the date exists: February 2023 tries 31, 30 and 29 and ends at 28. The
// loop stops at 28 without testing it, since each month has that day.
int LastDayOf(int year, int month)
{
    int last = 31;
    while (last > 28 && !DateTime::IsValidDate(year, month, last))
        --last;
    return last;
}

void AddMonths(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto d = Date(argv[0]);
        auto n = Number(argv[1]);
        if (!d || !n) return sqlite3_result_null(ctx);
        DateParts p = d->Decode();
        const long long months = Whole(n->AsDouble(), 1000000);
        // Counts months from year 0 with January as 0, so that division and remainder give the new
        // year and month. For January 2024 plus 1 the total is 2024 * 12 + 0 + 1 = 24289, which is
        // year 2024, remainder 1, hence February. Negative counts need no special case once the
        // range check below has passed.
        const long long total = p.year * 12LL + (p.month - 1) + months;
        // Outside years 1 to 9999 there is no such month: Oracle's error at once.
        if (total < 12 || total >= 10000 * 12LL) throw Failure{kYearOutOfRange};
        const int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
        int day = p.day;
        // The last day of a month maps to the last day of the target month, also when that one is
        // longer: 30 April plus 1 month is 31 May. A day the target month does not have is cut to
        // its last: 30 January 2024 plus 1 month is 29 February.
        if (day == LastDayOf(p.year, p.month) || day > LastDayOf(y, m)) day = LastDayOf(y, m);
        ResultDate(ctx, DateTime::Encode(y, m, day, p.hour, p.minute, p.second));
    });
}

void LastDay(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Guarded(ctx, [&] {
        auto d = Date(argv[0]);
        if (!d) return sqlite3_result_null(ctx);
        DateParts p = d->Decode();
        // Only the day changes and the time is kept: '2024-02-10 08:30:00' gives '2024-02-29
        // 08:30:00'.
        ResultDate(ctx,
                   DateTime::Encode(p.year, p.month, LastDayOf(p.year, p.month), p.hour, p.minute, p.second));
    });
}

using K = ResultKind;

// clang-format off
const OracleFunction kOracleFunctions[] = {
    // Oracle       SQLite             args     gives       ours                    registered for
    {"NVL",         "COALESCE",        2, 2,    K::Unknown, nullptr,                0},
    {"COALESCE",    "COALESCE",        2, 255,  K::Unknown, nullptr,                0},
    {"NULLIF",      "NULLIF",          2, 2,    K::Unknown, nullptr,                0},
    {"ABS",         "ABS",             1, 1,    K::Number,  nullptr,                0},
    {"GREATEST",    "MAX",             2, 255,  K::Unknown, nullptr,                0},
    {"LEAST",       "MIN",             2, 255,  K::Unknown, nullptr,                0},
    {"SUBSTR",      "ORA_SUBSTR",      2, 3,    K::Text,    Substr,                 -1},
    {"INSTR",       "ORA_INSTR",       2, 4,    K::Number,  Instr,                  -1},
    {"LENGTH",      "ORA_LENGTH",      1, 1,    K::Number,  Length,                 1},
    {"TO_CHAR",     "ORA_TO_CHAR",     1, 2,    K::Text,    ToChar,                 -1},
    {"TO_NUMBER",   "ORA_NUM",         1, 1,    K::Number,  ToNum,                  1},
    {"TO_DATE",     "ORA_TO_DATE",     1, 2,    K::Date,    ToDate,                 -1},
    {"TRUNC",       "ORA_TRUNC",       1, 2,    K::Unknown, Trunc,                  -1},
    {"ROUND",       "ORA_ROUND",       1, 2,    K::Unknown, Round,                  -1},
    {"TRIM",        "ORA_TRIM",        1, 1,    K::Text,    Trim,                   1},
    {"LTRIM",       "ORA_LTRIM",       1, 2,    K::Text,    LTrim,                  -1},
    {"RTRIM",       "ORA_RTRIM",       1, 2,    K::Text,    RTrim,                  -1},
    {"UPPER",       "ORA_UPPER",       1, 1,    K::Text,    Upper,                  1},
    {"LOWER",       "ORA_LOWER",       1, 1,    K::Text,    Lower,                  1},
    {"INITCAP",     "ORA_INITCAP",     1, 1,    K::Text,    InitCap,                1},
    {"REPLACE",     "ORA_REPLACE",     2, 3,    K::Text,    Replace,                -1},
    {"LPAD",        "ORA_LPAD",        2, 3,    K::Text,    LPad,                   -1},
    {"RPAD",        "ORA_RPAD",        2, 3,    K::Text,    RPad,                   -1},
    {"CONCAT",      "ORA_CONCAT",      2, 2,    K::Text,    Concat,                 -1}, // also ||, any count
    {"MOD",         "ORA_MOD",         2, 2,    K::Number,  Mod,                    2},
    {"CEIL",        "ORA_CEIL",        1, 1,    K::Number,  MathOne<CeilOf>,        1},
    {"FLOOR",       "ORA_FLOOR",       1, 1,    K::Number,  MathOne<FloorOf>,       1},
    {"SIGN",        "ORA_SIGN",        1, 1,    K::Number,  Sign,                   1},
    {"CHR",         "ORA_CHR",         1, 1,    K::Text,    Chr,                    1},
    {"ADD_MONTHS",  "ORA_ADD_MONTHS",  2, 2,    K::Date,    AddMonths,              2},
    {"LAST_DAY",    "ORA_LAST_DAY",    1, 1,    K::Date,    LastDay,                1},
    // Written by the translator for operators and conversions.
    {nullptr,       "like",            2, 2,    K::Number,  LikeFunction,           2}, // SQLite's own is
    {nullptr,       "like",            3, 3,    K::Number,  LikeFunction,           3}, // per count
    {nullptr,       "ORA_TEXT",        1, 1,    K::Text,    ToText,                 1},
    {nullptr,       "ORA_ADD",         2, 100,  K::Unknown, Arithmetic<Arith::Add>, -1},
    {nullptr,       "ORA_SUB",         2, 100,  K::Unknown, Arithmetic<Arith::Sub>, -1},
    {nullptr,       "ORA_MUL",         2, 100,  K::Number,  Arithmetic<Arith::Mul>, -1},
    {nullptr,       "ORA_DIV",         2, 100,  K::Number,  Arithmetic<Arith::Div>, -1},
};
// clang-format on

} // namespace

std::string NumberText(double value)
{
    // Whole values below 1e15 are written as plain digits, without a point or an exponent. The
    // bound also keeps the cast in range and sends infinity, which equals its own trunc, to the
    // other branch.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    return OracleNumberText(value);
}

std::string NumberText(std::int64_t value)
{
    return std::to_string(value);
}

// Takes the sign markers off both ends of the format, sorts the rest into integer and fraction
// positions, rounds the value to the fraction's length, fills the digits in from the right and
// then attaches the sign. For 1234.5 in '9,999.00' the integer positions become '1,234', the
// fraction '.50' and the result ' 1,234.50', with a blank where a minus would stand.
std::string FormatNumberModel(double value, std::string_view format)
{
    std::string f;
    for (char c : format)
        f += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    bool fm = false;
    if (f.compare(0, 2, "FM") == 0) {
        fm = true;
        f.erase(0, 2);
    }
    bool leadingS = false, trailingS = false, mi = false, pr = false, dollar = false;
    if (!f.empty() && f[0] == 'S') {
        leadingS = true;
        f.erase(0, 1);
    }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "MI") == 0) {
        mi = true;
        f.erase(f.size() - 2);
    } else if (f.size() >= 2 && f.compare(f.size() - 2, 2, "PR") == 0) {
        pr = true;
        f.erase(f.size() - 2);
    } else if (!f.empty() && f.back() == 'S') {
        trailingS = true;
        f.pop_back();
    }
    std::string intPart, fracPart; // positions: '9', '0', ','
    bool inFraction = false;
    for (char c : f) {
        if (c == '$') {
            dollar = true;
        } else if (c == '9' || c == '0') {
            (inFraction ? fracPart : intPart) += c;
        } else if (c == ',' || c == 'G') {
            if (inFraction) throw EDatabaseError("ORA-01481: invalid number format model", 1481);
            intPart += ',';
        } else if (c == '.' || c == 'D') {
            if (inFraction) throw EDatabaseError("ORA-01481: invalid number format model", 1481);
            inFraction = true;
        } else {
            throw EDatabaseError("ORA-01481: invalid number format model", 1481);
        }
    }
    if (intPart.size() > 60 || fracPart.size() > 60)
        throw EDatabaseError("ORA-01481: invalid number format model", 1481);
    // Length of the '#' text returned when the number does not fit. Without a sign marker one more
    // place is counted for the sign, so 1234 in '999' gives four '#'.
    const size_t width = format.size() - (fm ? 2 : 0) + (leadingS || trailingS || mi || pr ? 0 : 1);
    // A value of 1e60 or more has at least 61 integer digits, and the format can have no more than
    // 60 positions, so it cannot fit.
    if (std::isnan(value) || std::fabs(value) >= 1e60) return Hashes(width);
    const int decimals = static_cast<int>(fracPart.size());
    const bool negative = value < 0;
    const double rounded = RoundHalfAway(std::fabs(value), decimals);
    const std::string digits = DotFixed(rounded, decimals);
    std::string intDigits = digits.substr(0, digits.find('.'));
    std::string fracDigits = decimals ? digits.substr(digits.find('.') + 1) : std::string();
    // A zero before the point shows only where the format has a '0': 0.5 prints as '.5' with '9.9'
    // and as '0.5' with '0.9', each after its leading blanks.
    if (intDigits == "0") intDigits.clear();
    size_t intPositions = 0;
    for (char c : intPart)
        if (c != ',') ++intPositions;
    // Tested after rounding, because rounding can add a digit: 99.96 in '99.9' becomes 100.0,
    // which needs three positions where there are two, so '#####' is returned.
    if (intDigits.size() > intPositions) return Hashes(width);
    if (intDigits.empty() && fracPart.empty() && intPositions > 0) intDigits = "0"; // a zero value shows 0
    // Digits from the right; a '0' position forces zeros from there to the left end of the number.
    const size_t firstZero = intPart.find('0');
    std::string out(intPart.size(), ' ');
    size_t d = intDigits.size();
    bool digitLeft = false;
    // Fills from the right and leaves the commas for the next loop. Once the digits run out,
    // positions at or right of the first '0' get a zero and those left of it stay blank: 5 in
    // '9099' gives ' 005'.
    for (size_t k = intPart.size(); k-- > 0;) {
        const char pos = intPart[k];
        if (pos == ',') continue;
        if (d > 0)
            out[k] = intDigits[--d];
        else if (firstZero != std::string::npos && k >= firstZero)
            out[k] = '0';
    }
    // A comma appears only if a digit stands somewhere to its left, so 12 in '9,999' does not
    // start with a stray comma. This needs a second pass from the left, since the first one runs
    // from the right.
    for (size_t k = 0; k < intPart.size(); ++k) {
        if (intPart[k] == ',')
            out[k] = digitLeft ? ',' : ' ';
        else if (out[k] != ' ')
            digitLeft = true;
    }
    std::string frac;
    if (inFraction) frac = "." + fracDigits;
    // Splits the leading blanks from the digits so that '$' and the sign stand directly before the
    // first digit: -5 in '$999' gives '  -$5'. When no integer digit shows, the body starts at the
    // point.
    const size_t firstDigit = out.find_first_not_of(' ');
    const size_t at = firstDigit == std::string::npos ? out.size() : firstDigit;
    std::string lead = out.substr(0, at), body = out.substr(at) + frac;
    if (dollar) body = "$" + body;
    std::string result;
    if (leadingS)
        result = lead + (negative ? "-" : "+") + body;
    else if (trailingS)
        result = lead + body + (negative ? "-" : "+");
    else if (mi)
        result = lead + body + (negative ? "-" : " ");
    else if (pr)
        result = negative ? lead + "<" + body + ">" : lead + " " + body + " ";
    else
        result = lead + (negative ? "-" : " ") + body;
    if (fm) {
        const size_t b = result.find_first_not_of(' ');
        const size_t e = result.find_last_not_of(' ');
        result = b == std::string::npos ? std::string() : result.substr(b, e - b + 1);
    }
    return result;
}

// Compiles the pattern into items, then lets MatchItems run them over the decoded text, so '_'
// stands for one character and not for one byte. An empty escape view means the pattern has no
// escape character.
bool OracleLike(std::string_view text, std::string_view pattern, std::u32string_view escape)
{
    std::vector<PatternItem> items;
    const std::u32string p = ToChars(pattern);
    for (size_t i = 0; i < p.size(); ++i) {
        if (!escape.empty() && p[i] == escape[0]) {
            // The escape may stand only before '%', '_' or itself, so a pattern that ends with a
            // lone escape is an error too. The length test comes first and keeps p[i + 1] in
            // bounds.
            if (i + 1 >= p.size() || (p[i + 1] != '%' && p[i + 1] != '_' && p[i + 1] != escape[0]))
                throw EDatabaseError("ORA-01424: missing or illegal character following the escape character",
                                     1424);
            items.push_back({PatternItem::Char, p[++i]});
        } else if (p[i] == '%') {
            // A run such as '%%%' means the same as one '%', so it is stored as a single item.
            if (items.empty() || items.back().kind != PatternItem::Any)
                items.push_back({PatternItem::Any, 0});
        } else if (p[i] == '_') {
            items.push_back({PatternItem::One, 0});
        } else {
            items.push_back({PatternItem::Char, p[i]});
        }
    }
    return MatchItems(ToChars(text), items);
}

std::span<const OracleFunction> OracleFunctionTable()
{
    return kOracleFunctions;
}

// Exact lookup by the name as the table spells it, in capitals; the caller must have raised the
// case already. An unknown name gives nullptr. The returned pointer refers to the static table, so
// it stays valid and is not the caller's to free.
const OracleFunction* FindOracleFunction(std::string_view oracleName)
{
    static const std::unordered_map<std::string_view, const OracleFunction*> byName = [] {
        std::unordered_map<std::string_view, const OracleFunction*> m;
        // Entries without an Oracle name exist only for the translator's own output. They are left
        // out because a string_view key cannot be built from a null pointer.
        for (const OracleFunction& f : kOracleFunctions)
            if (f.oracleName) m.emplace(f.oracleName, &f);
        return m;
    }();
    const auto it = byName.find(oracleName);
    return it == byName.end() ? nullptr : it->second;
}

void RegisterOracleFunctions(sqlite3* db)
{
    for (const OracleFunction& f : kOracleFunctions) {
        // Entries without an implementation name a function SQLite already has, such as COALESCE
        // for NVL, so there is nothing to register.
        if (!f.impl) continue;
        const int rc =
            sqlite3_create_function_v2(db, f.sqlName, f.sqliteArgs, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, f.impl, nullptr, nullptr, nullptr);
        // The first failure stops the loop with SQLite's result code as the native code; functions
        // registered before it stay on the connection.
        if (rc != SQLITE_OK)
            throw EDatabaseError(std::string("Cannot register SQL function ") + f.sqlName, rc);
    }
}

} // namespace zorva::oracle
