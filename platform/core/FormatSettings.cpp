/*
 * Builds ready-made sets of separators and names on top of the struct's member defaults, and holds
 * the one mutable instance that conversions fall back on.
 */
#include "platform/core/FormatSettings.h"

namespace zorva {

FormatSettings FormatSettings::EnUS()
{
    FormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
}

FormatSettings FormatSettings::PtBR()
{
    // The date and time patterns keep their member defaults.
    FormatSettings s;
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    s.ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    s.LongMonthNames = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                        "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    s.ShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    s.LongDayNames = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                      "quinta-feira", "sexta-feira",   "sábado"};
    return s;
}

FormatSettings& DefaultFormatSettings()
{
    // Built on the first call and handed out by reference, so a change made through it reaches
    // later conversions that pass no settings.
    static FormatSettings settings;
    return settings;
}

} // namespace zorva
