/*
 * Writes dates as text and reads them back by walking an Oracle format model from left to right.
 * Both functions work on a copy of the model in capitals and test longer elements before their
 * shorter prefixes, so YYYY is not taken for two YY. Writing appends a piece per element; reading
 * moves a second cursor through the text alongside the model. An unknown element throws ORA-01821,
 * while text that does not fit gives an empty result.
 */
#include "platform/sqlite/DateFormatModel.h"

#include "platform/core/Exceptions.h"

#include <cstdio>

namespace zorva::oracle {

namespace {
constexpr const char* kFormatNotRecognized = "ORA-01821: date format not recognized";
} // namespace

std::string FormatDateModel(DateTime d, std::string_view fmt)
{
    const DateParts p = d.Decode();
    std::string upper;
    for (char c : fmt)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    std::string out;
    char buf[16];
    for (size_t i = 0; i < upper.size();) {
        auto starts = [&](const char* w) {
            return upper.compare(i, std::char_traits<char>::length(w), w) == 0;
        };
        if (upper[i] == '"') {
            const size_t close = upper.find('"', i + 1);
            const size_t stop = close == std::string::npos ? upper.size() : close;
            // Cut from fmt, not upper, so quoted words keep their case; both have the same length,
            // so positions agree. Without a closing quote the text runs to the end of the model.
            out += fmt.substr(i + 1, stop - i - 1);
            i = stop + 1;
        } else if (starts("YYYY")) {
            std::snprintf(buf, sizeof buf, "%04d", p.year);
            out += buf;
            i += 4;
        } else if (starts("YY") || starts("RR")) {
            std::snprintf(buf, sizeof buf, "%02d", p.year % 100);
            out += buf;
            i += 2;
        } else if (starts("MM")) {
            std::snprintf(buf, sizeof buf, "%02d", p.month);
            out += buf;
            i += 2;
        } else if (starts("MI")) {
            std::snprintf(buf, sizeof buf, "%02d", p.minute);
            out += buf;
            i += 2;
        } else if (starts("DD")) {
            std::snprintf(buf, sizeof buf, "%02d", p.day);
            out += buf;
            i += 2;
        } else if (starts("HH24")) {
            std::snprintf(buf, sizeof buf, "%02d", p.hour);
            out += buf;
            i += 4;
        } else if (starts("HH12") || starts("HH")) {
            // Hours 0 and 12 both print as 12, and 13 prints as 01.
            std::snprintf(buf, sizeof buf, "%02d", p.hour % 12 == 0 ? 12 : p.hour % 12);
            out += buf;
            i += starts("HH12") ? 4 : 2;
        } else if (starts("SS")) {
            std::snprintf(buf, sizeof buf, "%02d", p.second);
            out += buf;
            i += 2;
        } else if (std::string_view("/-:., ;").find(upper[i]) != std::string_view::npos) {
            out += upper[i++];
        } else {
            throw EDatabaseError(kFormatNotRecognized, 1821);
        }
    }
    return out;
}

std::optional<DateTime> ParseDateModel(std::string_view text, std::string_view fmt)
{
    // Elements the model does not name keep these values: "03/2024" read by "MM/YYYY" gives 1
    // March 2024 at midnight.
    int y = 1, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    size_t t = 0;
    // Takes up to maxDigits digits and accepts fewer, so "5" fits MM; the cap lets YYYYMMDD split
    // "20240131". Finding no digit is a failure.
    auto number = [&](int maxDigits, int& out) {
        int digits = 0, v = 0;
        while (t < text.size() && digits < maxDigits && text[t] >= '0' && text[t] <= '9') {
            v = v * 10 + (text[t++] - '0');
            ++digits;
        }
        out = v;
        return digits > 0;
    };
    std::string f;
    for (char c : fmt)
        f += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (size_t i = 0; i < f.size();) {
        auto starts = [&](const char* w) { return f.compare(i, std::char_traits<char>::length(w), w) == 0; };
        bool ok = true;
        if (starts("YYYY"))
            ok = number(4, y), i += 4;
        else if (starts("YY") || starts("RR")) {
            ok = number(2, y);
            // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
            y += y < 50 ? 2000 : 1900;
            i += 2;
        } else if (starts("MM"))
            ok = number(2, mo), i += 2;
        else if (starts("MI"))
            ok = number(2, mi), i += 2;
        else if (starts("DD"))
            ok = number(2, d), i += 2;
        else if (starts("HH24"))
            ok = number(2, h), i += 4;
        else if (starts("HH"))
            ok = number(2, h), i += 2;
        else if (starts("SS"))
            ok = number(2, s), i += 2;
        else if (std::string_view("/-:., ;").find(f[i]) != std::string_view::npos) {
            // Any separator in the text satisfies any in the model, and a missing one is accepted:
            // "2024-01-31" and "20240131" both fit "YYYY/MM/DD".
            if (t < text.size() && std::string_view("/-:., ;").find(text[t]) != std::string_view::npos) ++t;
            ++i;
        } else {
            throw EDatabaseError(kFormatNotRecognized, 1821);
        }
        if (!ok) return std::nullopt;
    }
    while (t < text.size() && text[t] == ' ')
        ++t;
    if (t != text.size()) return std::nullopt;
    // Only digits were read, so the time parts cannot be negative and need just an upper bound.
    if (!DateTime::IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return DateTime::Encode(y, mo, d, h, mi, s);
}

} // namespace zorva::oracle
