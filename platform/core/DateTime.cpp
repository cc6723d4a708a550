/*
 * Turns calendar dates and ISO text into a count of days and back, with 1899-12-30 as day 0.
 * Encode and Decode are the two ends: both pass through a day number relative to 1970-01-01,
 * shifted by kEpochOffset, and the other methods build on them. Below zero the whole part counts
 * backwards while the fraction still runs forward from midnight, so a negative count cannot be
 * split by plain flooring. Encode throws on parts out of range, whereas ParseIso checks first and
 * returns nothing.
 */
#include "platform/core/DateTime.h"

#include "platform/core/Exceptions.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zorva {
namespace {

constexpr double kMsPerDay = 86400000.0;

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is made to start in March, so the leap day comes last and one formula fits the
    // month lengths; January and February become months 10 and 11 of the year before. For
    // 1899-12-30, era is 4, yoe 299, doy 304 and doe 109511, which gives -25569.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    // Integer division truncates toward zero, so a negative z is moved down first to get the
    // floor; doe then stays within 0..146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing: day 1460, the leap day that closes the first four
    // years, would give year 4 by plain division, but 1459 / 365 gives 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

const long long kEpochOffset = DaysFromCivil(1899, 12, 30); // 1899-12-30 relative to 1970-01-01

} // namespace

bool DateTime::IsValidDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = month == 2 && leap ? 29 : kDays[month - 1];
    return day <= last;
}

DateTime DateTime::Encode(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    if (!IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || millisecond < 0 || millisecond > 999)
        throw EConvertError("Invalid argument to date encode");
    const double date = static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
    // Before 1899-12-30 the count is negative and the fraction still adds the time of day, as in the
    // original representation: -1.25 is 29/12/1899 06:00.
    return DateTime(date >= 0 ? date + time : date - time);
}

DateParts DateTime::Decode() const
{
    DateParts p;
    // Work in whole milliseconds so that 0.99999999 rounds to the next day, not to 23:59:59.999.
    const long long totalMs = std::llround(std::fabs(days_) * kMsPerDay);
    long long dayCount = totalMs / static_cast<long long>(kMsPerDay);
    long long ms = totalMs % static_cast<long long>(kMsPerDay);
    // The sign goes back on the whole days only: -1.25 splits into 1 day and 21600000 ms, then
    // reads as day -1 at 06:00. Between -1 and 0 there is no whole day to negate, so -0.25 and
    // 0.25 both read as 1899-12-30 06:00.
    if (days_ < 0) dayCount = -dayCount;
    CivilFromDays(dayCount + kEpochOffset, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

DateTime DateTime::DatePart() const
{
    // Going through Decode keeps its rounding to the millisecond; a year outside 1..9999 makes
    // Encode throw.
    const DateParts p = Decode();
    return Encode(p.year, p.month, p.day);
}

double DateTime::TimeFraction() const
{
    const DateParts p = Decode();
    return (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / kMsPerDay;
}

DateTime DateTime::Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, ms);
}

// Milliseconds are cut off, not rounded: 12:00:00.999 prints as 12:00:00.
std::string DateTime::ToIso() const
{
    const DateParts p = Decode();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

std::optional<DateTime> DateTime::ParseIso(std::string_view text)
{
    auto digits = [&](size_t pos, size_t n, int& out) {
        if (pos + n > text.size()) return false;
        out = 0;
        for (size_t i = pos; i < pos + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    // The length test comes before text[4] and text[7] are read, since the first digits call only
    // proves four characters.
    if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' ||
        !digits(8, 2, d))
        return std::nullopt;
    size_t pos = 10;
    if (pos < text.size()) {
        // A time needs at least hours and minutes; seconds, and a fraction after them, may be left
        // out.
        if ((text[pos] != ' ' && text[pos] != 'T') || !digits(pos + 1, 2, h) || pos + 3 >= text.size() ||
            text[pos + 3] != ':' || !digits(pos + 4, 2, mi))
            return std::nullopt;
        pos += 6;
        if (pos < text.size()) {
            if (text[pos] != ':' || !digits(pos + 1, 2, s)) return std::nullopt;
            pos += 3;
            if (pos < text.size()) {
                if (text[pos] != '.') return std::nullopt;
                size_t n = 0;
                int frac = 0;
                for (++pos; pos < text.size(); ++pos, ++n) {
                    if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
                    // Digits past the third are checked but dropped: .1239 gives 123, while .5 is
                    // padded below to 500.
                    if (n < 3) frac = frac * 10 + (text[pos] - '0');
                }
                if (n == 0) return std::nullopt;
                for (; n < 3; ++n)
                    frac *= 10;
                ms = frac;
            }
        }
    }
    if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return Encode(y, mo, d, h, mi, s, ms);
}

} // namespace zorva
