/*
 * Converts a value held as one of several kinds into the type a caller asks for, and compares two
 * values. Each conversion switches on Kind() and reads the matching alternative of data_; text
 * goes through the conversions of Format.h, so its separators matter. Null yields the empty or
 * zero result of the target type. A blob can be read as text or bytes, and the other conversions
 * raise EConvertError for it.
 */
#include "platform/core/Value.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

#include <cmath>
#include <limits>

namespace zorva {
namespace {

// Never returns, which is why the cases that call it need no return or break.
[[noreturn]] void CannotConvert(ValueKind from, const char* to)
{
    throw EConvertError(std::string("Could not convert variant of type (") + ValueKindName(from) +
                        ") into type (" + to + ")");
}

// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4.
std::int64_t RoundToInteger(double v)
{
    // Variants round to the nearest integer, ties to even, like the original's conversion.
    const double r = std::nearbyint(v);
    // The test is negated so that NaN, which fails both comparisons, raises as well. The upper
    // bound is 2^63, one more than the largest int64, and is therefore excluded, while -2^63 fits.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        throw EConvertError("Floating point value out of integer range");
    return static_cast<std::int64_t>(r);
}

} // namespace

const char* ValueKindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Null:
        return "Null";
    case ValueKind::Integer:
        return "Int64";
    case ValueKind::Float:
        return "Double";
    case ValueKind::DateTime:
        return "Date";
    case ValueKind::Text:
        return "String";
    case ValueKind::Blob:
        return "Array Byte";
    }
    return "Unknown";
}

Value Value::FromBytes(Bytes bytes)
{
    Value v;
    // The buffer is const and held by a shared pointer, so copies of the value can share it
    // without copying the bytes.
    v.data_ = std::make_shared<const Bytes>(std::move(bytes));
    return v;
}

std::string Value::AsString(const FormatSettings& fs) const
{
    switch (Kind()) {
    case ValueKind::Null:
        return {};
    case ValueKind::Integer:
        return std::to_string(std::get<std::int64_t>(data_));
    case ValueKind::Float:
        return FloatToStr(std::get<double>(data_), fs);
    case ValueKind::DateTime:
        return DateTimeToStr(std::get<DateTime>(data_), fs);
    case ValueKind::Text:
        return std::get<std::string>(data_);
    case ValueKind::Blob: {
        // The bytes are taken over unchanged, zero bytes included, with no decoding.
        const auto& b = *std::get<std::shared_ptr<const Bytes>>(data_);
        return std::string(b.begin(), b.end());
    }
    }
    return {};
}

std::int64_t Value::AsInteger(const FormatSettings& fs) const
{
    switch (Kind()) {
    case ValueKind::Null:
        return 0;
    case ValueKind::Integer:
        return std::get<std::int64_t>(data_);
    case ValueKind::Float:
        return RoundToInteger(std::get<double>(data_));
    case ValueKind::DateTime:
        // A date counts as its number of days, rounded like a float: 10.75 days gives 11.
        return RoundToInteger(std::get<DateTime>(data_).Days());
    case ValueKind::Text: {
        const auto& s = std::get<std::string>(data_);
        std::int64_t i;
        // Whole numbers are tried first because a double holds integers exactly only up to 2^53.
        // With '.' as the decimal separator, "2.6" fails here, reads as a float below and gives 3.
        if (TryStrToInt(s, i)) return i;
        double d;
        if (TryStrToFloat(s, d, fs)) return RoundToInteger(d);
        throw EConvertError("'" + s + "' is not a valid integer value");
    }
    case ValueKind::Blob:
        CannotConvert(Kind(), "Int64");
    }
    return 0;
}

double Value::AsFloat(const FormatSettings& fs) const
{
    switch (Kind()) {
    case ValueKind::Null:
        return 0.0;
    case ValueKind::Integer:
        // Beyond 2^53 the result may be the nearest double and not the exact integer.
        return static_cast<double>(std::get<std::int64_t>(data_));
    case ValueKind::Float:
        return std::get<double>(data_);
    case ValueKind::DateTime:
        return std::get<DateTime>(data_).Days();
    case ValueKind::Text:
        return StrToFloat(std::get<std::string>(data_), fs);
    case ValueKind::Blob:
        CannotConvert(Kind(), "Double");
    }
    return 0.0;
}

DateTime Value::AsDateTime(const FormatSettings& fs) const
{
    switch (Kind()) {
    case ValueKind::Null:
        return DateTime();
    case ValueKind::Integer:
        return DateTime(static_cast<double>(std::get<std::int64_t>(data_)));
    case ValueKind::Float:
        return DateTime(std::get<double>(data_));
    case ValueKind::DateTime:
        return std::get<DateTime>(data_);
    case ValueKind::Text:
        return StrToDateTime(std::get<std::string>(data_), fs);
    case ValueKind::Blob:
        CannotConvert(Kind(), "Date");
    }
    return DateTime();
}

bool Value::AsBoolean() const
{
    switch (Kind()) {
    case ValueKind::Null:
        return false;
    case ValueKind::Integer:
        return std::get<std::int64_t>(data_) != 0;
    case ValueKind::Float:
        return std::get<double>(data_) != 0.0;
    case ValueKind::Text: {
        const auto& s = std::get<std::string>(data_);
        // Other spellings must read as a number under the default settings: "0" is false, "2" is
        // true, and text that is no number raises from StrToFloat.
        if (s == "True" || s == "TRUE" || s == "true") return true;
        if (s == "False" || s == "FALSE" || s == "false") return false;
        return AsFloat() != 0.0;
    }
    // Dates and blobs have no truth value.
    default:
        CannotConvert(Kind(), "Boolean");
    }
}

Bytes Value::AsBytes() const
{
    if (Kind() == ValueKind::Blob) return *std::get<std::shared_ptr<const Bytes>>(data_);
    if (Kind() == ValueKind::Null) return {};
    // Numbers and dates become bytes through their text, written with the default settings.
    const std::string s = AsString();
    return Bytes(s.begin(), s.end());
}

bool Value::operator==(const Value& other) const
{
    // There is no conversion between kinds: Integer 1 and Float 1.0 are not equal.
    if (Kind() != other.Kind()) return false;
    // Comparing the variants directly would compare the shared pointers by address, and two blobs
    // with the same bytes in separate buffers would differ.
    if (Kind() == ValueKind::Blob)
        return *std::get<std::shared_ptr<const Bytes>>(data_) ==
               *std::get<std::shared_ptr<const Bytes>>(other.data_);
    return data_ == other.data_;
}

} // namespace zorva
