/*
 * Turns numbers and dates into text and reads them back, either by patterns and separators from a
 * `FormatSettings` or in a plain dot notation that ignores them. Patterned numbers are rounded as
 * decimal text, not in binary: the digits are extracted, rounded to the places the pattern asks
 * for, then laid out along its parsed tokens. Parsed patterns are the only state kept between
 * calls, one list per thread. Dates are decoded once into their parts and written by walking the
 * pattern. The Try readers return false on bad text and store a result only on success; the StrTo
 * forms wrap them and raise `EConvertError`.
 */
#include "platform/core/Format.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace zorva {
namespace {

// The significant decimal digits of |value| (no point, at least one) and the decimal exponent of the
// first one: 1234.5 is "12345" with exponent 3. `significant` from 1 to 17 rounds to that many
// digits; kAllDigits gives the shortest digits that read back as the same double (at most 17).
void DecimalDigits(double value, int significant, std::string& digits, int& exponent)
{
    char buf[64];
    const double magnitude = std::fabs(value);
    // Scientific form gives one digit before the point, so the precision passed is one less than
    // the significant digits wanted. 1234.5 with 6 digits becomes "1.23450e+03".
    const std::to_chars_result r =
        significant == kAllDigits
            ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific)
            : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                            std::clamp(significant, 1, 17) - 1);
    const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    const size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    std::string_view exp = text.substr(e + 1);
    // `from_chars` does not accept a leading '+', so without this an exponent such as "+03" would
    // stay 0.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    exponent = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
}

// |value| rounded half away from zero to `decimals` places, as integer digits (no leading zeros,
// empty for zero) and exactly `decimals` fraction digits. Works on `significant` digits (15 unless
// asked otherwise) so that binary noise (2.675 stored as 2.67499999...) does not decide the rounding.
void RoundToDigits(double value, int decimals, std::string& intPart, std::string& fracPart, int significant)
{
    intPart.clear();
    // Set first so that the early returns below already answer zero with the right number of
    // places.
    fracPart.assign(static_cast<size_t>(decimals), '0');
    value = std::fabs(value);
    if (value == 0.0) return;
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, significant, digits, exponent);
    // How many digits stand before the decimal point; zero or negative means the value is below 1
    // and -pointPos zeros follow the point. 1234.5 has exponent 3 and pointPos 4; 0.005 has
    // exponent -3 and pointPos -2.
    int pointPos = exponent + 1;
    // Digits that survive the rounding. Below 0 the value is under a tenth of the last place and
    // cannot round up to it: 0.0004 at 2 places has pointPos -3 and keep -1, so it is zero.
    const int keep = pointPos + decimals;
    if (keep < 0) return;
    if (keep < static_cast<int>(digits.size())) {
        // The first dropped digit alone decides. 2.675 at 2 places has the 15 digits
        // 267500000000000 and keep 3, so the '5' rounds it to 2.68; with 17 significant digits
        // that digit would be a '4' and the result 2.67.
        const bool roundUp = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        if (roundUp) {
            // Carries through trailing nines. When keep is 0 there is no digit to raise and the
            // loop ends at once with i = -1, which the next step turns into a lone '1': 0.005 at 2
            // places becomes "1" with pointPos -1, that is 0.01.
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[static_cast<size_t>(i)] == '9') {
                    digits[static_cast<size_t>(i)] = '0';
                } else {
                    ++digits[static_cast<size_t>(i)];
                    break;
                }
            }
            // The carry ran past the first digit, so the number gains one in front and the point
            // moves right: 9.995 at 2 places goes from "999" to "1000" with pointPos 2, giving
            // "10" and "00".
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++pointPos;
            }
        }
    }
    if (pointPos > 0) {
        // Digits beyond the significant ones are zeros. Without the padding, the `substr` calls
        // would return too few: "12" with pointPos 4 and 2 decimals must become "120000" to give
        // "1200" and "00".
        if (static_cast<int>(digits.size()) < pointPos + decimals)
            digits.append(static_cast<size_t>(pointPos + decimals) - digits.size(), '0');
        intPart = digits.substr(0, static_cast<size_t>(pointPos));
        fracPart = digits.substr(static_cast<size_t>(pointPos), static_cast<size_t>(decimals));
    } else {
        std::string frac(static_cast<size_t>(-pointPos), '0');
        frac += digits;
        frac.resize(static_cast<size_t>(decimals), '0');
        fracPart = frac;
    }
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// One section of a number pattern as a token list in output order. The counters are gathered while
// parsing because the rounding and the padding must be settled before the first token is written.
// `maxFrac` is the number of places to round to; trailing zeros are then dropped down to
// `minFrac`.
struct NumberSection {
    enum Kind { Literal, IntDigit, Point, FracDigit };
    struct Token {
        Kind kind;
        std::string text;
    };
    std::vector<Token> tokens;
    int intPlaceholders = 0;
    int minIntDigits = 0;
    int minFrac = 0;
    int maxFrac = 0;
    bool thousands = false;
};

// Cuts at each ';' outside quotes, keeping the quotes for `ParseSection`. The result has at least
// one section, possibly empty, which `ParsedPattern` relies on when it takes the first. An
// unclosed quote runs to the end, so a ';' after it does not split.
std::vector<std::string_view> SplitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

// Accepts any text. Grouping is switched on by a ',' anywhere outside quotes, not by its position;
// a second '.' and characters with no meaning here become literals. "#,##0.0#" gives four integer
// placeholders, at least one integer digit, and one to two decimals.
NumberSection ParseSection(std::string_view s)
{
    NumberSection sec;
    bool afterPoint = false;
    int firstZero = -1;
    // Joins neighbouring literals into one token, so a run of plain characters costs a single
    // entry.
    auto literal = [&](std::string text) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == NumberSection::Literal)
            sec.tokens.back().text += text;
        else
            sec.tokens.push_back({NumberSection::Literal, std::move(text)});
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            const size_t end = s.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? s.size() : end;
            literal(std::string(s.substr(i + 1, stop - i - 1)));
            // Leaves i on the closing quote, which the loop's own increment then skips. With no
            // closing quote, the rest of the section is literal.
            i = stop;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                sec.tokens.push_back({NumberSection::FracDigit, {}});
                ++sec.maxFrac;
                // A '0' also makes the '#' places before it mandatory: "0.0#0" prints at least
                // three decimals.
                if (c == '0') sec.minFrac = sec.maxFrac;
            } else {
                if (c == '0' && firstZero < 0) firstZero = sec.intPlaceholders;
                sec.tokens.push_back({NumberSection::IntDigit, {}});
                ++sec.intPlaceholders;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            sec.tokens.push_back({NumberSection::Point, {}});
        } else if (c == ',') {
            sec.thousands = true;
        } else {
            literal(std::string(1, c));
        }
    }
    // From the first '0' on, each integer placeholder is mandatory, even a '#': "#0##" has four
    // placeholders with the first zero at index 1, so at least three digits are printed.
    sec.minIntDigits = firstZero < 0 ? 0 : sec.intPlaceholders - firstZero;
    return sec;
}

// The section's text for digits already rounded to its places (`RoundToDigits`).
std::string FormatDigits(const NumberSection& sec, std::string intDigits, std::string fracDigits,
                         bool withSign, const FormatSettings& fs)
{
    // Padding comes before `len` is taken, because both the placeholder alignment and the
    // thousands grouping count from the right of the padded digits.
    if (static_cast<int>(intDigits.size()) < sec.minIntDigits)
        intDigits.insert(0, static_cast<size_t>(sec.minIntDigits) - intDigits.size(), '0');
    while (static_cast<int>(fracDigits.size()) > sec.minFrac && fracDigits.back() == '0')
        fracDigits.pop_back();

    const int len = static_cast<int>(intDigits.size());
    std::string out;
    // The sign goes before the whole section, so it also precedes any literal at its start.
    if (withSign) out += '-';
    auto emitInt = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            out += intDigits[static_cast<size_t>(i)];
            // Digits still to come after this one; a separator follows when they form whole groups
            // of three. For 1234567 it goes after the digits at 0 and 3, giving 1, 234 and 567.
            const int rest = len - 1 - i;
            if (sec.thousands && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
        }
    };
    int placeholder = 0;
    int fracIndex = 0;
    bool intWritten = false;
    for (const auto& t : sec.tokens) {
        switch (t.kind) {
        case NumberSection::Literal:
            out += t.text;
            break;
        case NumberSection::IntDigit: {
            // Placeholders align to the right of the digits; the first one also takes any excess.
            const int d = placeholder + (len - sec.intPlaceholders);
            // 1234567 in "#,##0" has 7 digits for 4 placeholders, so the first placeholder writes
            // digits 0 to 3 and the others one each. For 5, d runs from -3 to 0 and only the last
            // placeholder writes.
            if (placeholder == 0 && d > 0)
                emitInt(0, d + 1);
            else if (d >= 0)
                emitInt(d, d + 1);
            ++placeholder;
            intWritten = true;
            break;
        }
        case NumberSection::Point:
            // A pattern with no placeholder before the point, such as ".00", still has to show the
            // integer digits: 12.5 prints as 12.50 with a dot separator, while 0.5 has none to
            // show and prints as .50.
            if (!intWritten) {
                emitInt(0, len);
                intWritten = true;
            }
            // Left out with the decimals when they are all optional and zero: 3 in "0.##" prints
            // as "3".
            if (!fracDigits.empty()) out += fs.DecimalSeparator;
            break;
        case NumberSection::FracDigit:
            if (fracIndex < static_cast<int>(fracDigits.size()))
                out += fracDigits[static_cast<size_t>(fracIndex)];
            ++fracIndex;
            break;
        }
    }
    return out;
}

// Rounds afresh from the value, since a negative or zero section may ask for other decimal places
// than the positive one.
std::string FormatInSection(const NumberSection& sec, double value, bool withSign, const FormatSettings& fs,
                            int significant)
{
    std::string intDigits, fracDigits;
    RoundToDigits(value, sec.maxFrac, intDigits, fracDigits, significant);
    return FormatDigits(sec, std::move(intDigits), std::move(fracDigits), withSign, fs);
}

// A pattern split into its sections (positive; negative and zero when given and not empty) and parsed.
struct NumberPattern {
    NumberSection positive, negative, zero;
    bool hasNegative = false, hasZero = false;
};

// Reports format the same few patterns for every row: they are parsed once per thread and kept.
const NumberPattern& ParsedPattern(std::string_view pattern)
{
    struct Entry {
        std::string text;
        NumberPattern parsed;
    };
    // Bounds the list when patterns vary without end. Once it is full, entries are replaced in
    // turn from the first slot on, however often they are used.
    constexpr size_t kKept = 16;
    thread_local std::vector<Entry> kept;
    thread_local size_t next = 0;
    // The returned reference holds only until this thread asks for a pattern not yet kept:
    // `push_back` may move the entries, and a full list overwrites one. A caller must finish with
    // it before formatting another number by pattern.
    for (const Entry& e : kept)
        if (e.text == pattern) return e.parsed;
    const auto sections = SplitSections(pattern);
    Entry entry{std::string(pattern), {}};
    entry.parsed.positive = ParseSection(sections[0]);
    // An empty section counts as not given, so "0;;" prints negatives and zero with the positive
    // section.
    if (sections.size() >= 2 && !sections[1].empty()) {
        entry.parsed.negative = ParseSection(sections[1]);
        entry.parsed.hasNegative = true;
    }
    if (sections.size() >= 3 && !sections[2].empty()) {
        entry.parsed.zero = ParseSection(sections[2]);
        entry.parsed.hasZero = true;
    }
    if (kept.size() < kKept) {
        kept.push_back(std::move(entry));
        return kept.back().parsed;
    }
    Entry& slot = kept[next];
    next = (next + 1) % kKept;
    slot = std::move(entry);
    return slot.parsed;
}

// Returns a view into the caller's text, valid only as long as that text. The casts matter because
// `std::isspace` is undefined for a negative `char`.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// A whole number with leading zeros up to `width` digits.
std::string PadInt(int v, int width)
{
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

std::string Pad2(int v)
{
    return PadInt(v, 2);
}

int DayOfWeek(DateTime dt)
{
    // 30/12/1899 was a Saturday (index 6, Sunday = 0).
    const long long days = static_cast<long long>(std::floor(dt.Days()));
    // In C++ the remainder takes the sign of `days`, so 7 is added to keep the index from 0 to 6.
    // Day 0 gives 13 % 7 = 6, Saturday; day -1 gives 12 % 7 = 5, Friday.
    return static_cast<int>(((days % 7) + 7 + 6) % 7);
}

} // namespace

// Chooses the section by the rounded value, not the raw one: -0.001 in "0.00" rounds to zero and
// prints without a minus sign. An empty pattern falls back to `FloatToStr`, where `significant`
// plays no part.
std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings,
                        int significant)
{
    // NaN and infinities must leave before any digits are extracted, as `DecimalDigits` relies on
    // the exponent mark that only finite numbers have.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (pattern.empty()) return FloatToStr(value, settings);
    const NumberPattern& parsed = ParsedPattern(pattern);
    // Rounded once to the positive section's places: that tells zero, and most values print with it.
    std::string intDigits, fracDigits;
    RoundToDigits(value, parsed.positive.maxFrac, intDigits, fracDigits, significant);
    const bool zero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
    if (zero && parsed.hasZero) return FormatInSection(parsed.zero, 0, false, settings, significant);
    if (!zero && value < 0) {
        // A negative section carries its own marks, such as parentheses, so no sign is added.
        // Without one, the positive section is used with a leading '-'.
        if (parsed.hasNegative) return FormatInSection(parsed.negative, value, false, settings, significant);
        return FormatDigits(parsed.positive, std::move(intDigits), std::move(fracDigits), true, settings);
    }
    return FormatDigits(parsed.positive, std::move(intDigits), std::move(fracDigits), false, settings);
}

// Limiting the text to 15 digits hides binary noise: 0.1 + 0.2 prints as 0.3 with a dot separator.
// The price is that two doubles differing only beyond the 15th digit print alike.
std::string FloatToStr(double value, const FormatSettings& settings)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0.0) return "0";
    // 15 significant digits without trailing zeros; plain notation for exponents -4 to 14, else
    // scientific as the original writes it ("1E20", "1,5E-7").
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, 15, digits, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = value < 0 ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += settings.DecimalSeparator + digits.substr(1);
        return out + "E" + std::to_string(exponent);
    }
    if (exponent < 0) {
        out += '0';
        out += settings.DecimalSeparator;
        // The exponent counts the first digit's place after the point, so one zero fewer is
        // needed: 0.00012 has digits "12" and exponent -4, hence three zeros before them.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        return out + digits;
    }
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // A whole number gets back the zeros trimmed above: 1200 is "12" with four integer digits, so
    // two are appended.
    if (digits.size() <= intDigits) return out + digits + std::string(intDigits - digits.size(), '0');
    return out + digits.substr(0, intDigits) + settings.DecimalSeparator + digits.substr(intDigits);
}

std::string OracleNumberText(std::int64_t value)
{
    return std::to_string(value);
}

// Uses '.' whatever the settings say, and writes infinities as '~' and '-~'.
std::string OracleNumberText(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "~" : "-~";
    if (value == 0.0) return "0";
    std::string intPart, fracPart;
    // Oracle prints up to 40 digits in plain notation; a double carries 15 significant ones.
    const double magnitude = std::fabs(value);
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    // Places that reach the 15th significant digit: 1234.5 has exponent 3 and gets 11. From
    // exponent 14 up there are none, and `RoundToDigits` fills the integer part with zeros.
    const int decimals = std::max(0, 14 - exponent);
    if (exponent >= 40 || exponent < -130) {
        // Scientific with 15 significant digits and a signed exponent of two digits at least.
        std::string digits;
        int exp = 0;
        DecimalDigits(value, 15, digits, exp);
        std::string out = value < 0 ? "-" : "";
        out += digits[0];
        out += '.';
        // The trailing zeros stay in this notation: 1E40 prints as 1.00000000000000E+40.
        out += digits.substr(1);
        out += exp < 0 ? "E-" : "E+";
        return out + PadInt(std::abs(exp), 2);
    }
    RoundToDigits(value, decimals, intPart, fracPart, 15);
    while (!fracPart.empty() && fracPart.back() == '0')
        fracPart.pop_back();
    std::string out = value < 0 ? "-" : "";
    // The integer part is empty below 1 and no zero is put in its place: 0.5 prints as ".5" and
    // -0.5 as "-.5".
    out += intPart;
    if (!fracPart.empty()) out += "." + fracPart;
    if (intPart.empty() && fracPart.empty()) return "0";
    return out;
}

// Reads the pattern as runs of one letter, in either case, whose length picks the form: for 5
// March, "d" gives 5 and "dd" gives 05. `ShortDateFormat` must hold neither "ddddd" nor "c",
// because both lead back to it and the recursion would not end.
std::string FormatDateTime(std::string_view pattern, DateTime value, const FormatSettings& settings)
{
    const DateParts p = value.Decode();
    std::string out;
    // Lets "m" mean minutes after an hour. Separators and quoted text leave it set, so "hh:mm"
    // works across the colon; the day, month, year, minute and second fields clear it. In "mm:ss"
    // no hour came before, so "mm" is the month; "n" is the minute anywhere.
    bool lastWasHour = false;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char lc = lower(c);
        size_t run = 1;
        while (i + run < pattern.size() && lower(pattern[i + run]) == lc)
            ++run;
        // Checked before the letters so that quoted text is copied untouched. An unclosed quote
        // takes the rest of the pattern.
        if (c == '\'' || c == '"') {
            const size_t end = pattern.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out += pattern.substr(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        switch (lc) {
        case 'd':
            if (run == 1)
                out += std::to_string(p.day);
            else if (run == 2)
                out += Pad2(p.day);
            else if (run == 3)
                out += settings.ShortDayNames[static_cast<size_t>(DayOfWeek(value))];
            else if (run == 4)
                out += settings.LongDayNames[static_cast<size_t>(DayOfWeek(value))];
            else
                out += FormatDateTime(settings.ShortDateFormat, value, settings);
            lastWasHour = false;
            break;
        case 'm':
            if (lastWasHour && run <= 2) {
                out += run == 1 ? std::to_string(p.minute) : Pad2(p.minute);
            } else if (run == 1)
                out += std::to_string(p.month);
            else if (run == 2)
                out += Pad2(p.month);
            else if (run == 3)
                out += settings.ShortMonthNames[static_cast<size_t>(p.month - 1)];
            else
                out += settings.LongMonthNames[static_cast<size_t>(p.month - 1)];
            lastWasHour = false;
            break;
        case 'y':
            out += run <= 2 ? Pad2(p.year % 100) : PadInt(p.year, 4);
            lastWasHour = false;
            break;
        case 'h':
            out += run == 1 ? std::to_string(p.hour) : Pad2(p.hour);
            lastWasHour = true;
            break;
        case 'n':
            out += run == 1 ? std::to_string(p.minute) : Pad2(p.minute);
            lastWasHour = false;
            break;
        case 's':
            out += run == 1 ? std::to_string(p.second) : Pad2(p.second);
            lastWasHour = false;
            break;
        case 'z':
            out += PadInt(p.millisecond, run >= 3 ? 3 : 1);
            break;
        case 'c':
            out += DateTimeToStr(value, settings);
            break;
        case 'a':
            // Matched only in all lower or all upper case, and the marker is written in that same
            // case. Any other run of this letter is copied as it stands.
            if (pattern.substr(i, 5) == "am/pm" || pattern.substr(i, 5) == "AM/PM") {
                const bool pm = p.hour >= 12;
                out += c == 'a' ? (pm ? "pm" : "am") : (pm ? "PM" : "AM");
                i += 5;
                continue;
            }
            out.append(run, c);
            break;
        default:
            out.append(pattern.substr(i, run));
            break;
        }
        i += run;
    }
    return out;
}

std::string DateToStr(DateTime value, const FormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

// The time is left out at exactly midnight, so a plain date prints without one; a single
// millisecond is enough to show it.
std::string DateTimeToStr(DateTime value, const FormatSettings& settings)
{
    std::string s = DateToStr(value, settings);
    const DateParts p = value.Decode();
    if (p.hour || p.minute || p.second || p.millisecond) {
        s += ' ';
        s += FormatDateTime(settings.LongTimeFormat, value, settings);
    }
    return s;
}

// Accepts blanks around the number, one sign and decimal digits only. The value is built unsigned
// because the lowest 64-bit integer has no positive counterpart in the signed type.
bool TryStrToInt(std::string_view text, std::int64_t& out)
{
    text = Trim(text);
    if (text.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (text[0] == '+' || text[0] == '-') {
        neg = text[0] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    unsigned long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so `v` never passes the limit, which is one higher for
        // negatives. At the last digit of -9223372036854775808, v is 922337203685477580 and the
        // bound is exactly that, so it passes; the same digits without the sign are refused.
        if (v > (static_cast<unsigned long long>(INT64_MAX) + (neg ? 1 : 0) - d) / 10) return false;
        v = v * 10 + d;
    }
    out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

std::int64_t StrToInt(std::string_view text)
{
    std::int64_t v;
    if (!TryStrToInt(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

// Rewrites the text in dot notation and leaves the grammar to `TryParseDotNumber`. Thousands
// separators are refused, and so is a '.' when the settings use another decimal separator:
// otherwise "1.234" could be misread as a fraction.
bool TryStrToFloat(std::string_view text, double& out, const FormatSettings& settings)
{
    text = Trim(text);
    if (text.empty()) return false;
    std::string s;
    s.reserve(text.size());
    bool sawDigit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == settings.DecimalSeparator)
            c = '.';
        else if (c == '.' && settings.DecimalSeparator != '.')
            return false;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            sawDigit = true;
        else if (!(c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
        s += c;
    }
    if (!sawDigit) return false;
    return TryParseDotNumber(s, out);
}

double StrToFloat(std::string_view text, const FormatSettings& settings)
{
    double v;
    if (!TryStrToFloat(text, v, settings))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

// Tries ISO first, whatever the settings, then three numbers in the order of the short date
// format, with an optional time after a space. Hours and minutes are required in that time,
// seconds are not; a date alone gets midnight.
bool TryStrToDateTime(std::string_view text, DateTime& out, const FormatSettings& settings)
{
    text = Trim(text);
    if (auto iso = DateTime::ParseIso(text)) {
        out = *iso;
        return true;
    }
    // The order of day, month and year follows the short date format; any non-digit separates.
    std::string order;
    for (char c : settings.ShortDateFormat) {
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
    }
    // Falls back to day, month, year when the format lacks one of the three.
    if (order.size() != 3) order = "dmy";
    int numbers[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    size_t i = 0;
    auto readNumber = [&](int& v) {
        size_t start = i;
        v = 0;
        // Stops after four digits, which keeps the number small; a fifth digit is then found where
        // a separator must be, and the text is refused.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 4)
            v = v * 10 + (text[i++] - '0');
        return i > start;
    };
    for (; count < 3; ++count) {
        if (!readNumber(numbers[count])) return false;
        if (count < 2) {
            if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ' ')
                return false;
            ++i;
        }
    }
    if (i < text.size()) {
        if (text[i] != ' ') return false;
        while (i < text.size() && text[i] == ' ')
            ++i;
        // `count` goes on from 3, so hour, minute and second land in places 3 to 5. A time of only
        // "10" ends with count 4 and is refused below.
        for (; count < 6 && i < text.size(); ++count) {
            if (!readNumber(numbers[count])) return false;
            if (i < text.size()) {
                if (text[i] != ':' || count == 5) return false;
                ++i;
            }
        }
        if (count < 5) return false;
    }
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        if (order[static_cast<size_t>(k)] == 'd')
            d = numbers[k];
        else if (order[static_cast<size_t>(k)] == 'm')
            m = numbers[k];
        else
            y = numbers[k];
    }
    // Two-digit years fall between 1950 and 2049: 49 becomes 2049 and 50 becomes 1950.
    if (y < 100) y += y < 50 ? 2000 : 1900;
    if (!DateTime::IsValidDate(y, m, d) || numbers[3] > 23 || numbers[4] > 59 || numbers[5] > 59)
        return false;
    out = DateTime::Encode(y, m, d, numbers[3], numbers[4], numbers[5]);
    return true;
}

DateTime StrToDateTime(std::string_view text, const FormatSettings& settings)
{
    DateTime v;
    if (!TryStrToDateTime(text, v, settings))
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return v;
}

// Independent of the locale and the settings. `decimals` is limited to 340 so that the longest
// result fits: a sign, 309 integer digits, the point and 340 decimals make 651 characters.
std::string DotFixed(double value, int decimals)
{
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    // Wide enough for 1.8e308 written out in full with 340 decimals.
    char buf[700];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(decimals, 0, 340));
    return std::string(buf, r.ptr);
}

// Picks plain or scientific notation as printf's %g does, without trailing zeros: 1234567 with 3
// digits gives "1.23e+06".
std::string DotGeneral(double value, int significant)
{
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                                 std::clamp(significant, 1, 17));
    return std::string(buf, r.ptr);
}

bool TryParseDotNumber(std::string_view text, double& out)
{
    // The C syntax of a decimal number, as strtod reads it in the C locale: optional sign, digits
    // with an optional '.', optional exponent. No blanks, no hexadecimal, no infinities.
    std::string_view s = text;
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    // The sign is taken off by hand because `from_chars` refuses a '+'. Requiring a digit or a
    // point next also keeps out a second sign and the words "inf" and "nan", which `from_chars`
    // would read.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ptr != s.data() + s.size()) return false;
    // `from_chars` reports too large and too small with the same error, so the text itself must
    // tell which it was.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero (as strtod answers); too large is refused.
        const size_t e = s.find_first_of("eE");
        const std::string_view mantissa = s.substr(0, e);
        const size_t firstDigit = mantissa.find_first_of("123456789");
        if (firstDigit == std::string_view::npos) return false;
        const size_t point = std::min(mantissa.find('.'), mantissa.size());
        // The power of ten just above the mantissa: "123.4" gives 3 and "0.001" gives -2. With the
        // exponent added, "1e400" comes to 401 and is refused, while "1e-400" comes to -399 and
        // reads as zero.
        long long magnitude = firstDigit < point ? static_cast<long long>(point - firstDigit)
                                                 : -static_cast<long long>(firstDigit - point - 1);
        if (e != std::string_view::npos) {
            std::string_view exp = s.substr(e + 1);
            const bool expNegative = !exp.empty() && exp.front() == '-';
            if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) exp.remove_prefix(1);
            long long x = 0;
            for (char c : exp)
                x = std::min(x * 10 + (c - '0'), 100000LL);
            magnitude += expNegative ? -x : x;
        }
        if (magnitude > 0) return false;
        v = 0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = negative ? -v : v;
    return true;
}

} // namespace zorva
