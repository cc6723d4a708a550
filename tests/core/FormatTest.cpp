/*
 * Checks the conversions between numbers or dates and text against literal expected strings.
 * Display conversions take their separators from the FormatSettings passed in, while the
 * dot-number, ISO and Oracle forms take no settings. Bad input is reported in two ways: the StrTo
 * functions and DateTime::Encode throw EConvertError, while the Try and ParseIso functions report
 * failure through their result. Much of the data sits on a rounding, digit-count or calendar
 * boundary, so a changed expectation usually means a changed rule. One test switches the
 * process-wide C locale and must put it back before the others run.
 */
#include "platform/core/Format.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace zorva;

namespace {

// One value with its text under both settings. In the pattern ',' asks for grouping and '.' marks
// the decimals, whatever the output uses: "#,0.00" gives "1.234.567,50" under PtBR.
struct FloatCase {
    const char* pattern;
    double value;
    const char* ptBR;
    const char* enUS;
};

class FormatFloatTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTable, FollowsPatternAndSeparators)
{
    const FloatCase& c = GetParam();
    EXPECT_EQ(FormatFloat(c.pattern, c.value, FormatSettings::PtBR()), c.ptBR) << c.pattern << " " << c.value;
    EXPECT_EQ(FormatFloat(c.pattern, c.value, FormatSettings::EnUS()), c.enUS) << c.pattern << " " << c.value;
}

// Sections are split by ';' into positive, negative and zero. A comma groups by threes wherever it
// stands before the decimals, so "Total:,0" turns 1234 into "Total:1.234", while "##0.00" never
// groups. Integer digits beyond the pattern's places are kept. A '%' is plain text and does not
// multiply by 100: 12.5 gives "12,50 %". A lone '#' shows nothing for zero.
INSTANTIATE_TEST_SUITE_P(
    DisplayFormats, FormatFloatTable,
    ::testing::Values(FloatCase{"#,0.00", 1234567.5, "1.234.567,50", "1,234,567.50"},
                      FloatCase{"#,0.00", 0, "0,00", "0.00"}, FloatCase{"#,0.00", 0.005, "0,01", "0.01"},
                      FloatCase{"#,0.00", 2.675, "2,68",
                                "2.68"}, // decided on decimal digits, not binary noise
                      FloatCase{"#,0.00", -1.005, "-1,01", "-1.01"},        // half away from zero
                      FloatCase{"#,0.00", 999.995, "1.000,00", "1,000.00"}, // carry into a new group
                      FloatCase{"#,0.00;(#,0.00)", -1234.5, "(1.234,50)", "(1,234.50)"},
                      FloatCase{"#,0.00;(#,0.00)", 1234.5, "1.234,50", "1,234.50"},
                      FloatCase{"#,0.00;(#,0.00)", -0.001, "0,00", "0.00"}, // rounds to zero: no parentheses
                      FloatCase{"#,0.00;-#,0.00", -12.3, "-12,30", "-12.30"},
                      FloatCase{"##,###,##0.00", 123456789.126, "123.456.789,13", "123,456,789.13"},
                      FloatCase{"##,###,##0.00", 0.5, "0,50", "0.50"},
                      FloatCase{"##,###,##0.00", 12345678901.0, "12.345.678.901,00", "12,345,678,901.00"},
                      FloatCase{"##0.00", 1234.567, "1234,57", "1234.57"},
                      FloatCase{"##0.00", -7, "-7,00", "-7.00"},
                      FloatCase{"0.00 %", 12.5, "12,50 %", "12.50 %"},
                      FloatCase{"0.00 %", 0, "0,00 %", "0.00 %"}, FloatCase{"0", 2.5, "3", "3"},
                      FloatCase{"0", -2.5, "-3", "-3"}, FloatCase{"0", 1234567, "1234567", "1234567"},
                      FloatCase{"Total:,0", 1234, "Total:1.234", "Total:1,234"},
                      FloatCase{"Total:,0", 0, "Total:0", "Total:0"}, FloatCase{"#", 0, "", ""},
                      FloatCase{"#.##", 1.5, "1,5", "1.5"}, FloatCase{"0.00;;'zero'", 0, "zero", "zero"},
                      FloatCase{"'R$ '#,0.00", 10, "R$ 10,00", "R$ 10.00"}));

// Parsed patterns are kept for the next value: many patterns taking turns (more than are kept) each
// still format with their own sections.
TEST(FormatFloat, ManyPatternsTakingTurnsEachKeepTheirOwnSections)
{
    // Three rounds bring each pattern back after 23 others, so one that was dropped in between has
    // to be parsed again correctly.
    for (int round = 0; round < 3; ++round)
        for (int places = 0; places < 24; ++places) {
            // With places = 2 the pattern is "0.00;(0);'none 2'". The number inside the zero
            // section shows which pattern was really used.
            const std::string pattern =
                (places ? "0." + std::string(static_cast<size_t>(places), '0') : "0") + ";(0);'none " +
                std::to_string(places) + "'";
            // For places = 2 this is "1,5" plus one zero, "1,50". With no decimals 1.5 rounds up
            // to "2".
            const std::string expected =
                places ? "1,5" + std::string(static_cast<size_t>(places - 1), '0') : "2";
            EXPECT_EQ(FormatFloat(pattern, 1.5, FormatSettings::PtBR()), expected) << pattern;
            // The negative section has no decimals of its own, so -1.5 becomes "(2)" however many
            // the first section has.
            EXPECT_EQ(FormatFloat(pattern, -1.5, FormatSettings::PtBR()), "(2)") << pattern;
            EXPECT_EQ(FormatFloat(pattern, 0, FormatSettings::PtBR()), "none " + std::to_string(places))
                << pattern;
        }
}

TEST(FormatDateTime, Patterns)
{
    // Month, day, hour, minute and second all have one digit, so "dd" and "d" give different
    // texts.
    const DateTime dt = DateTime::Encode(2024, 3, 7, 9, 5, 4);
    const FormatSettings fs = FormatSettings::PtBR();
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", dt, fs), "07/03/2024");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", dt, fs), "07/03/2024 09:05");
    EXPECT_EQ(FormatDateTime("d/m/yy h:n:s", dt, fs), "7/3/24 9:5:4");
    EXPECT_EQ(FormatDateTime("hh:mm", dt, fs), "09:05"); // m after an hour is minutes
    // The quotes keep the 'd' of "de" from being read as a day.
    EXPECT_EQ(FormatDateTime("dd 'de' mmmm", dt, fs), "07 de março");
    EXPECT_EQ(FormatDateTime("ddd", dt, FormatSettings::EnUS()), "Thu");
    EXPECT_EQ(DateTimeToStr(dt, fs), "07/03/2024 09:05:04");
    // At midnight the time is left out altogether.
    EXPECT_EQ(DateTimeToStr(dt.DatePart(), fs), "07/03/2024");
}

TEST(DateTime, CountsDaysFromTheEpochOfTheOriginal)
{
    EXPECT_DOUBLE_EQ(DateTime::Encode(1899, 12, 30).Days(), 0.0);
    EXPECT_DOUBLE_EQ(DateTime::Encode(1900, 1, 1).Days(), 2.0);
    // The whole part counts days and the fraction is the time of day: 3 hours are 3/24 = 0.125.
    EXPECT_DOUBLE_EQ(DateTime::Encode(2024, 1, 1, 3).Days(), 45292.125);
    const DateParts p = DateTime(45292.125).Decode();
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.hour, 3);
    // A count a hair below midnight rounds to the next day, not to 23:59:59.999.
    EXPECT_EQ(DateTime(45292.99999999999).Decode().day, 2);
    EXPECT_THROW(DateTime::Encode(2024, 2, 30), EConvertError);
    EXPECT_TRUE(DateTime::IsValidDate(2024, 2, 29));
    EXPECT_FALSE(DateTime::IsValidDate(2023, 2, 29));
    // 1900 divides by 100 but not by 400, so it has no 29 February.
    EXPECT_FALSE(DateTime::IsValidDate(1900, 2, 29));
}

TEST(DateTime, IsoRoundTripAndRejects)
{
    const DateTime dt = DateTime::Encode(2024, 1, 31, 14, 30, 0);
    EXPECT_EQ(dt.ToIso(), "2024-01-31 14:30:00");
    EXPECT_EQ(*DateTime::ParseIso("2024-01-31 14:30:00"), dt);
    // A date without a time reads as midnight.
    EXPECT_EQ(*DateTime::ParseIso("2024-01-31"), dt.DatePart());
    // The bad texts cover a day that does not exist, missing zeros, another field order, hour 25,
    // a trailing character and no text at all.
    for (const char* bad :
         {"2024-02-30", "2024-1-31", "31/01/2024", "2024-01-31 25:00:00", "2024-01-31x", ""})
        EXPECT_FALSE(DateTime::ParseIso(bad).has_value()) << bad;
}

TEST(TextConversions, ParseWithSettingsOrFail)
{
    const FormatSettings br = FormatSettings::PtBR();
    EXPECT_DOUBLE_EQ(StrToFloat("1,5", br), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat("1.5", FormatSettings::EnUS()), 1.5);
    EXPECT_THROW(StrToFloat("1.5", br), EConvertError); // '.' is not the decimal separator here
    EXPECT_THROW(StrToFloat("abc", br), EConvertError);
    EXPECT_THROW(StrToFloat("", br), EConvertError);
    EXPECT_EQ(StrToInt(" -42 "), -42);
    EXPECT_THROW(StrToInt("4.2"), EConvertError);
    // Twenty nines do not fit in 64 bits; the overflow throws and does not wrap or clamp.
    EXPECT_THROW(StrToInt("99999999999999999999"), EConvertError);
    EXPECT_EQ(StrToDateTime("31/01/2024", br), DateTime::Encode(2024, 1, 31));
    EXPECT_EQ(StrToDateTime("31/01/2024 10:20", br), DateTime::Encode(2024, 1, 31, 10, 20));
    EXPECT_THROW(StrToDateTime("31/02/2024", br), EConvertError);
    // Separators with only blanks between them are an error, not an empty date.
    EXPECT_THROW(StrToDateTime("  /  /    ", br), EConvertError);
    EXPECT_EQ(FloatToStr(1.5, br), "1,5");
    // The sum is 0.30000000000000004 as a double; fifteen significant digits bring it back to 0.3.
    EXPECT_EQ(FloatToStr(0.1 + 0.2, br), "0,3");
    EXPECT_EQ(FloatToStr(1e20, FormatSettings::EnUS()), "1E20");
}

TEST(TextConversions, FloatToStrSwitchesToScientificOutsideFifteenDigits)
{
    const FormatSettings br = FormatSettings::PtBR();
    // 1e14 has fifteen digits and stays plain, 1e15 has sixteen and turns scientific. On the small
    // side 0.0001 is still plain and 0.00001 is not. The 18-digit value is rounded to fifteen
    // significant digits.
    const std::pair<double, const char*> cases[] = {
        {0.0001, "0,0001"},        {0.00001, "1E-5"}, {-2.5, "-2,5"},
        {1e14, "100000000000000"}, {1e15, "1E15"},    {123456789012345678.0, "1,23456789012346E17"},
        {-1.5e-7, "-1,5E-7"},      {100, "100"},      {0.0, "0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStr(value, br), text) << value;
}

TEST(TextConversions, AllDigitsKeepWhatADoubleHolds)
{
    const FormatSettings us = FormatSettings::EnUS();
    // Fifteen digits lose the last cent of a 16-digit amount; every digit of the double keeps it.
    EXPECT_EQ(FormatFloat("0.00", 12345678901234.56, us), "12345678901234.60");
    EXPECT_EQ(FormatFloat("0.00", 12345678901234.56, us, kAllDigits), "12345678901234.56");
    // The shortest digits that read back are the typed ones: no binary noise decides a tie.
    EXPECT_EQ(FormatFloat("0.00", 2.675, us, kAllDigits), "2.68");
    // The shortest digits that read back as this double are 12345678901234567; zeros fill the
    // remaining three places.
    EXPECT_EQ(FormatFloat("0", 12345678901234567890.0, us, kAllDigits), "12345678901234567000");
    EXPECT_EQ(FormatFloat("#,0.00", -1234567.5, FormatSettings::PtBR(), kAllDigits), "-1.234.567,50");
}

TEST(TextConversions, DotNumbersReadAndWriteTheCSyntax)
{
    EXPECT_EQ(DotFixed(1234.5, 2), "1234.50");
    // The sign survives rounding to zero, as with C's printf. FormatFloat differs: there -0.001
    // gives "0.00".
    EXPECT_EQ(DotFixed(-0.125, 0), "-0");
    EXPECT_EQ(DotFixed(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(DotGeneral(1234.5, 15), "1234.5");
    EXPECT_EQ(DotGeneral(0.1 * 3, 15), "0.3");
    EXPECT_EQ(DotGeneral(1e20, 15), "1e+20");
    // An exponent too small for a double is accepted as 0 (1e-400), while one too large (1e400) is
    // refused below.
    const std::pair<const char*, double> good[] = {{"1.5", 1.5},     {".5", 0.5},     {"5.", 5.0},
                                                   {"-.5", -0.5},    {"+2", 2.0},     {"1e3", 1000.0},
                                                   {"1E+3", 1000.0}, {"1e-400", 0.0}, {"-0.000e999999", 0.0}};
    for (const auto& [text, value] : good) {
        double v = -1;
        EXPECT_TRUE(TryParseDotNumber(text, v)) << text;
        EXPECT_DOUBLE_EQ(v, value) << text;
    }
    // Several of these, such as " 5", "inf", "nan" and "0x10", are accepted by C's strtod, so the
    // parser has to be stricter than that function.
    for (const char* bad :
         {"", "1,5", " 5", "5 ", "+-5", "--5", "1e400", "inf", "nan", "0x10", ".", "-", "1e"}) {
        double v = -1;
        EXPECT_FALSE(TryParseDotNumber(bad, v)) << bad;
        // A failed parse must leave the caller's variable untouched, hence the -1 set beforehand.
        EXPECT_EQ(v, -1) << bad;
    }
}

// The C library's locale (which a QApplication sets from the environment) must change nothing: only
// the FormatSettings decide separators.
TEST(TextConversions, IgnoreTheProcessLocale)
{
    // A null locale only asks for the current one. The name is copied because a later setlocale
    // call may overwrite the returned text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Under this locale the C library writes a decimal comma, which would show in any conversion
    // that relied on it. A failed call changes nothing, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) GTEST_SKIP() << "locale pt_BR.UTF-8 not installed";
    const FormatSettings us = FormatSettings::EnUS();
    double v = 0;
    const bool parsed = TryStrToFloat("1.5", v, us);
    // Results are collected first and checked after the locale is restored, so no check runs under
    // the changed locale.
    const std::string results[] = {FloatToStr(1.5, us), FormatFloat("#,0.00", 1234.5, us), DotFixed(2.25, 2),
                                   OracleNumberText(-1234.5678), FloatToStr(1.5e-7, us)};
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_EQ(results[0], "1.5");
    EXPECT_EQ(results[1], "1,234.50");
    EXPECT_EQ(results[2], "2.25");
    EXPECT_EQ(results[3], "-1234.5678");
    EXPECT_EQ(results[4], "1.5E-7");
}

TEST(OracleNumberText, TextMinimumFormat)
{
    // The zero before the point is dropped, so 0.5 is ".5", but zero itself stays "0". The very
    // large and very small values turn scientific with fourteen decimals and a signed exponent,
    // unlike FloatToStr's "1E20".
    const std::pair<double, const char*> cases[] = {{5.0, "5"},
                                                    {0.5, ".5"},
                                                    {-0.5, "-.5"},
                                                    {1.25, "1.25"},
                                                    {12345.0, "12345"},
                                                    {0.0, "0"},
                                                    {0.1 + 0.2, ".3"},
                                                    {-1234.5678, "-1234.5678"},
                                                    {1e45, "1.00000000000000E+45"},
                                                    {-2.5e-140, "-2.50000000000000E-140"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(OracleNumberText(value), text) << value;
}

} // namespace
