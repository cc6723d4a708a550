/*
 * Pins down how a Value converts between null, text, number, date and byte kinds, and how Strings
 * holds lines that double as name=value pairs. Conversions take a FormatSettings where the decimal
 * mark or the date order matters. Text that cannot be read raises EConvertError instead of giving
 * a default, while a null Value reads as zero or blank without raising.
 */
#include "platform/core/Value.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <gtest/gtest.h>

using namespace zorva;

TEST(Value, NullReadsAsEmptyOrZero)
{
    const Value v;
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.AsString(), "");
    EXPECT_EQ(v.AsInteger(), 0);
    EXPECT_EQ(v.AsFloat(), 0.0);
    EXPECT_EQ(v.AsDateTime(), DateTime());
}

TEST(Value, ConversionsBetweenKinds)
{
    const FormatSettings br = FormatSettings::PtBR();
    EXPECT_EQ(Value(2.5).AsString(br), "2,5");
    EXPECT_EQ(Value(2.5).AsInteger(), 2); // ties to even
    // Together with 2.5 giving 2, this rules out truncation (3.5 would give 3) and rounding halves
    // up (2.5 would give 3).
    EXPECT_EQ(Value(3.5).AsInteger(), 4);
    EXPECT_EQ(Value("7").AsInteger(), 7);
    EXPECT_EQ(Value("7,5").AsFloat(br), 7.5);
    EXPECT_EQ(Value(std::int64_t{42}).AsString(), "42");
    EXPECT_EQ(Value(DateTime::Encode(2024, 5, 1)).AsString(br), "01/05/2024");
    EXPECT_EQ(Value("01/05/2024").AsDateTime(br), DateTime::Encode(2024, 5, 1));
    EXPECT_TRUE(Value("True").AsBoolean());
    EXPECT_EQ(Value::FromBytes({'B', 'M'}).AsString(), "BM");
}

TEST(Value, FailedConversionsRaiseConvertError)
{
    const FormatSettings br = FormatSettings::PtBR();
    EXPECT_THROW(Value("abc").AsInteger(br), EConvertError);
    EXPECT_THROW(Value("abc").AsFloat(br), EConvertError);
    EXPECT_THROW(Value("32/13/2024").AsDateTime(br), EConvertError);
    EXPECT_THROW(Value::FromBytes({1, 2}).AsFloat(), EConvertError);
    // The largest 64-bit integer is about 9.2e18, so a float of 1e300 has no integer to become.
    EXPECT_THROW(Value(1e300).AsInteger(), EConvertError);
    try {
        Value("x1").AsInteger(br);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
    }
}

TEST(Value, EqualityKeepsKinds)
{
    EXPECT_EQ(Value(1), Value(std::int64_t{1}));
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_EQ(Value(), Value(nullptr));
    EXPECT_EQ(Value::FromBytes({1, 2}), Value::FromBytes({1, 2}));
}

TEST(Strings, LinesTextAndValues)
{
    Strings s;
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    // CRLF and a bare LF both end a line on the way in; Text() writes CRLF after all three.
    s.SetText("SERVER NAME=db\r\nuser name=ana\nLANGUAGE=2");
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Values("USER NAME"), "ana");
    EXPECT_EQ(s.Values("missing"), "");
    s.SetValue("language", "3");
    EXPECT_EQ(s.Values("LANGUAGE"), "3");
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Text(), "SERVER NAME=db\r\nuser name=ana\r\nlanguage=3\r\n");
    // SetText counts once although it makes three lines, and SetValue once for the line it
    // replaces.
    EXPECT_EQ(changes, 2);
    s.SetText("");
    EXPECT_EQ(s.Count(), 0);
}
