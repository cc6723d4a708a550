// A database or variant value: null, 64-bit integer, double, DateTime, UTF-8 text or bytes.
//
// Conversions follow the field rules of the original: null reads as "", 0, 0.0 or day 0; text is
// parsed with the given settings; a text that is not a number or a date raises EConvertError, and
// so does any conversion of bytes other than to text.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zorva {

enum class ValueKind { Null, Integer, Float, DateTime, Text, Blob };

using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : data_(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(DateTime v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    static Value FromBytes(Bytes bytes);
    static Value FromBool(bool b) { return Value(b ? 1 : 0); }

    ValueKind Kind() const { return static_cast<ValueKind>(data_.index()); }
    bool IsNull() const { return data_.index() == 0; }
    bool IsNumeric() const { return Kind() == ValueKind::Integer || Kind() == ValueKind::Float; }

    std::string AsString(const FormatSettings& fs = DefaultFormatSettings()) const;
    std::int64_t AsInteger(const FormatSettings& fs = DefaultFormatSettings()) const;
    double AsFloat(const FormatSettings& fs = DefaultFormatSettings()) const;
    DateTime AsDateTime(const FormatSettings& fs = DefaultFormatSettings()) const;
    bool AsBoolean() const;
    // The bytes of a blob, or the UTF-8 bytes of a text; empty for null.
    Bytes AsBytes() const;

    // Same kind and same content (1 and 1.0 differ; two nulls are equal).
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, std::int64_t, double, DateTime, std::string, std::shared_ptr<const Bytes>>
        data_;
};

const char* ValueKindName(ValueKind kind);

} // namespace zorva
