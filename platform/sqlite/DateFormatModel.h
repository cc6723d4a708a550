// Oracle's date format models, as TO_CHAR(date, format) writes a date and TO_DATE(text, format)
// reads one: YYYY YY RR MM DD HH24 HH12 HH MI SS, the separators / - : . , ; and blank, and
// "quoted text" (written only). Letters of the model count in either case.
//
// An element outside these raises EDatabaseError "ORA-01821: date format not recognized".
#pragma once

#include "platform/core/DateTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorva::oracle {

// TO_CHAR(date, model).
std::string FormatDateModel(DateTime d, std::string_view model);
// TO_DATE(text, model): nothing when the text does not match the model or names no valid date
// (Oracle's ORA-01861, which the caller raises).
std::optional<DateTime> ParseDateModel(std::string_view text, std::string_view model);

} // namespace zorva::oracle
