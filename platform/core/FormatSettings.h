// The separators and date format that turn numbers and dates into text and back. The module keeps
// its own instance (the host's are not touched); tests set the separators explicitly.
#pragma once

#include <array>
#include <string>

namespace zorva {

struct FormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};

    static FormatSettings EnUS();
    static FormatSettings PtBR();
};

// The settings used when a caller passes none. Process-wide; the module passes its own.
FormatSettings& DefaultFormatSettings();

} // namespace zorva
