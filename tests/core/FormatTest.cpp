#include "platform/core/Format.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace zorva;

namespace {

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

TEST(FormatDateTime, Patterns)
{
    const DateTime dt = DateTime::Encode(2024, 3, 7, 9, 5, 4);
    const FormatSettings fs = FormatSettings::PtBR();
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", dt, fs), "07/03/2024");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", dt, fs), "07/03/2024 09:05");
    EXPECT_EQ(FormatDateTime("d/m/yy h:n:s", dt, fs), "7/3/24 9:5:4");
    EXPECT_EQ(FormatDateTime("hh:mm", dt, fs), "09:05"); // m after an hour is minutes
    EXPECT_EQ(FormatDateTime("dd 'de' mmmm", dt, fs), "07 de março");
    EXPECT_EQ(FormatDateTime("ddd", dt, FormatSettings::EnUS()), "Thu");
    EXPECT_EQ(DateTimeToStr(dt, fs), "07/03/2024 09:05:04");
    EXPECT_EQ(DateTimeToStr(dt.DatePart(), fs), "07/03/2024");
}

TEST(DateTime, CountsDaysFromTheEpochOfTheOriginal)
{
    EXPECT_DOUBLE_EQ(DateTime::Encode(1899, 12, 30).Days(), 0.0);
    EXPECT_DOUBLE_EQ(DateTime::Encode(1900, 1, 1).Days(), 2.0);
    EXPECT_DOUBLE_EQ(DateTime::Encode(2024, 1, 1, 3).Days(), 45292.125);
    const DateParts p = DateTime(45292.125).Decode();
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.hour, 3);
    // A count a hair below midnight rounds to the next day, not to 23:59:59.999.
    EXPECT_EQ(DateTime(45292.99999999999).Decode().day, 2);
    EXPECT_THROW(DateTime::Encode(2024, 2, 30), EConvertError);
    EXPECT_TRUE(DateTime::IsValidDate(2024, 2, 29));
    EXPECT_FALSE(DateTime::IsValidDate(2023, 2, 29));
    EXPECT_FALSE(DateTime::IsValidDate(1900, 2, 29));
}

TEST(DateTime, IsoRoundTripAndRejects)
{
    const DateTime dt = DateTime::Encode(2024, 1, 31, 14, 30, 0);
    EXPECT_EQ(dt.ToIso(), "2024-01-31 14:30:00");
    EXPECT_EQ(*DateTime::ParseIso("2024-01-31 14:30:00"), dt);
    EXPECT_EQ(*DateTime::ParseIso("2024-01-31"), dt.DatePart());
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
    EXPECT_THROW(StrToInt("99999999999999999999"), EConvertError);
    EXPECT_EQ(StrToDateTime("31/01/2024", br), DateTime::Encode(2024, 1, 31));
    EXPECT_EQ(StrToDateTime("31/01/2024 10:20", br), DateTime::Encode(2024, 1, 31, 10, 20));
    EXPECT_THROW(StrToDateTime("31/02/2024", br), EConvertError);
    EXPECT_THROW(StrToDateTime("  /  /    ", br), EConvertError);
    EXPECT_EQ(FloatToStr(1.5, br), "1,5");
    EXPECT_EQ(FloatToStr(0.1 + 0.2, br), "0,3");
    EXPECT_EQ(FloatToStr(1e20, FormatSettings::EnUS()), "1E20");
}

TEST(OracleNumberText, TextMinimumFormat)
{
    const std::pair<double, const char*> cases[] = {
        {5.0, "5"},         {0.5, ".5"}, {-0.5, "-.5"},     {1.25, "1.25"},
        {12345.0, "12345"}, {0.0, "0"},  {0.1 + 0.2, ".3"}, {-1234.5678, "-1234.5678"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(OracleNumberText(value), text) << value;
}

} // namespace
