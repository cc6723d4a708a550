// Number and date patterns as the module's display formats write them, and the text conversions
// that follow the separators of a `FormatSettings`.
//
// FormatFloat patterns: up to three sections "positive;negative;zero". In a section, '0' is a digit
// that always prints, '#' a digit that prints when significant, the first '.' the decimal separator,
// any ',' asks for thousand separators in the integer part, text in '...' or "..." prints as it
// stands, and every other character prints as itself ("0.00 %", "Total:,0"). When a negative
// section exists the value prints without its minus sign (so "(#,0.00)" shows -5 as "(5,00)").
// Rounding is half away from zero on the value's 15 significant digits (2.675 gives 2.68), or on
// `significant` digits when given; kAllDigits rounds on every digit the double carries (the
// shortest text that reads back as the same double, at most 17 digits: a double holds no more).
//
// Nothing here reads the process locale: the separators come from the `FormatSettings` alone, and
// the "dot" conversions speak the fixed syntax of SQL literals and settings files.
//
// FormatDateTime patterns: d dd ddd dddd ddddd(short date) m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// am/pm, c (short date and long time), '/' and ':' as themselves, quoted text as it stands. An 'm'
// right after an hour prints minutes, as in "hh:mm".
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorva {

inline constexpr int kAllDigits = 0;
std::string FormatFloat(std::string_view pattern, double value,
                        const FormatSettings& settings = DefaultFormatSettings(), int significant = 15);
std::string FormatDateTime(std::string_view pattern, DateTime value,
                           const FormatSettings& settings = DefaultFormatSettings());

// Shortest text that reads back as the same value, up to 15 significant digits ("1,5", "1E20").
std::string FloatToStr(double value, const FormatSettings& settings = DefaultFormatSettings());
// A number as Oracle's TO_CHAR prints it without a format: no trailing zeros, no leading zero
// before the point (0.5 is ".5", -0.5 is "-.5", 5.0 is "5"), up to 15 significant digits for doubles.
std::string OracleNumberText(double value);
std::string OracleNumberText(std::int64_t value);

// The short date, then the long time unless the time of day is midnight.
std::string DateTimeToStr(DateTime value, const FormatSettings& settings = DefaultFormatSettings());
std::string DateToStr(DateTime value, const FormatSettings& settings = DefaultFormatSettings());

// Conversions from text; each raises EConvertError with the user's message on bad input.
std::int64_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, std::int64_t& out);
double StrToFloat(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToFloat(std::string_view text, double& out,
                   const FormatSettings& settings = DefaultFormatSettings());
// Reads a date in the order of the short date format ("dd/mm/yyyy"), optionally followed by
// "hh:nn[:ss]"; also reads the ISO form "yyyy-mm-dd[ hh:nn:ss]".
DateTime StrToDateTime(std::string_view text, const FormatSettings& settings = DefaultFormatSettings());
bool TryStrToDateTime(std::string_view text, DateTime& out,
                      const FormatSettings& settings = DefaultFormatSettings());

// Numbers with '.' as the decimal point whatever the locale: "%.*f" and "%.*g" (significant 1 to
// 17) as the C locale writes them, and the C syntax of a decimal number read back in full (false on
// anything else, on blanks and on a value too large for a double; too small reads as 0).
std::string DotFixed(double value, int decimals);
std::string DotGeneral(double value, int significant);
bool TryParseDotNumber(std::string_view text, double& out);

} // namespace zorva
