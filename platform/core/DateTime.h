// Dates and times as the module counts them: days since 30/12/1899, the time of day as the fraction
// (one day = 1.0, so three hours = 0.125). Date arithmetic is plain arithmetic on the count.
#pragma once

#include <compare>
#include <optional>
#include <string>

namespace zorva {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : days_(days) {}

    constexpr double Days() const { return days_; }
    // EConvertError when a part is out of range (31/02, month 13, hour 24 ...).
    static DateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                           int millisecond = 0);
    static bool IsValidDate(int year, int month, int day);
    DateParts Decode() const;

    DateTime DatePart() const;
    double TimeFraction() const;

    // The local clock, to the millisecond.
    static DateTime Now();

    // "YYYY-MM-DD HH:MM:SS" (the storage form of the embedded engine); `ParseIso` also takes the date
    // alone, a 'T' separator and fractions of a second, and returns nothing for anything else.
    std::string ToIso() const;
    static std::optional<DateTime> ParseIso(std::string_view text);

    constexpr auto operator<=>(const DateTime&) const = default;
    constexpr DateTime operator+(double days) const { return DateTime(days_ + days); }
    constexpr DateTime operator-(double days) const { return DateTime(days_ - days); }
    constexpr double operator-(DateTime other) const { return days_ - other.days_; }

private:
    double days_ = 0.0;
};

} // namespace zorva
