// Values to and from libpq's text form. Numbers never pass through the process locale (to_chars and
// from_chars), so a decimal comma of the user's locale never reaches the server or comes back.
#include "platform/pg/PgPrivate.h"

#include <charconv>
#include <cstring>

namespace zorva::pg {
namespace {

// Type numbers of pg_type (they are fixed in every PostgreSQL release).
// clang-format off
constexpr Oid kBool        = 16;
constexpr Oid kBytea       = 17;
constexpr Oid kInt8        = 20;
constexpr Oid kInt2        = 21;
constexpr Oid kInt4        = 23;
constexpr Oid kFloat4      = 700;
constexpr Oid kFloat8      = 701;
constexpr Oid kDate        = 1082;
constexpr Oid kTimestamp   = 1114;
constexpr Oid kTimestampTz = 1184;
constexpr Oid kNumeric     = 1700;
// clang-format on

std::string IntegerText(std::int64_t n)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string FloatText(double d)
{
    if (d != d) return "NaN";
    if (d > 1e308 * 10) return "Infinity";
    if (d < -1e308 * 10) return "-Infinity";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

ParamText ToParam(const Value& value, BindType type)
{
    ParamText p;
    if (type == BindType::Auto) {
        switch (value.Kind()) {
        case ValueKind::Integer:
            type = BindType::Integer;
            break;
        case ValueKind::Float:
            type = BindType::Float;
            break;
        case ValueKind::DateTime:
            type = BindType::DateTime;
            break;
        case ValueKind::Blob:
            type = BindType::Blob;
            break;
        default:
            type = BindType::String;
            break;
        }
    }
    switch (type) {
    case BindType::Integer:
        p.type = kInt8;
        break;
    case BindType::Float:
        p.type = kNumeric;
        break;
    case BindType::Date:
    case BindType::DateTime:
        p.type = kTimestamp;
        break;
    case BindType::Blob:
        p.type = kBytea;
        break;
    default:
        p.type = 0;
        break;
    }
    if (value.IsNull()) {
        p.null = true;
        return p;
    }
    switch (type) {
    case BindType::Integer:
        // A float bound as an integer keeps its value's own text: the server refuses a fraction
        // rather than dropping it.
        p.text = value.Kind() == ValueKind::Float ? FloatText(value.AsFloat())
                 : value.IsNumeric()              ? IntegerText(value.AsInteger())
                                                  : value.AsString();
        break;
    case BindType::Float:
        p.text = value.Kind() == ValueKind::Integer ? IntegerText(value.AsInteger())
                 : value.IsNumeric()                ? FloatText(value.AsFloat())
                                                    : value.AsString();
        break;
    case BindType::Date:
        p.text = value.AsDateTime().DatePart().ToIso();
        break;
    case BindType::DateTime:
        p.text = value.AsDateTime().ToIso();
        break;
    case BindType::Blob: {
        const Bytes bytes = value.AsBytes();
        p.binary = true;
        p.text.assign(bytes.begin(), bytes.end());
        break;
    }
    default:
        if (value.Kind() == ValueKind::Integer)
            p.text = IntegerText(value.AsInteger());
        else if (value.Kind() == ValueKind::Float)
            p.text = FloatText(value.AsFloat());
        else if (value.Kind() == ValueKind::DateTime)
            p.text = value.AsDateTime().ToIso();
        else
            p.text = value.AsString();
        // Oracle's rule: a text of length zero is NULL.
        if (p.text.empty()) p.null = true;
        break;
    }
    // A text parameter ends at its first NUL for libpq, and the server stores none.
    if (!p.binary && p.text.find('\0') != std::string::npos)
        throw OracleError(911, "invalid character", "a value holds a NUL character");
    return p;
}

FieldType FieldTypeOf(Oid type, int modifier)
{
    switch (type) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
        return FieldType::Integer;
    case kNumeric:
        // NUMERIC(p, s) keeps (p << 16 | s) + 4 as its modifier; -1 when declared without.
        return modifier >= 4 && ((modifier - 4) & 0xffff) == 0 ? FieldType::Integer : FieldType::Float;
    case kFloat4:
    case kFloat8:
        return FieldType::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return FieldType::DateTime;
    case kBytea:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

Value FromText(const char* text, int length, Oid type)
{
    const char* end = text + length;
    switch (type) {
    case kBool:
        return Value::FromBool(length > 0 && text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kNumeric:
    case kFloat4:
    case kFloat8: {
        // NUMERIC without a fraction is read exactly as an integer when it fits one.
        std::int64_t n = 0;
        const auto ri = std::from_chars(text, end, n);
        if (ri.ec == std::errc() && ri.ptr == end && type != kFloat4 && type != kFloat8) return Value(n);
        double d = 0;
        const auto rd = std::from_chars(text, end, d);
        if (rd.ec == std::errc() && rd.ptr == end) return Value(d);
        return Value(std::string_view(text, static_cast<size_t>(length)));
    }
    case kDate:
    case kTimestamp:
    case kTimestampTz: {
        std::string_view s(text, static_cast<size_t>(length));
        // A zone offset after the time ("+00", "-03:30") is dropped: values are local times.
        if (type == kTimestampTz && s.size() > 19) {
            const size_t sign = s.find_first_of("+-", 19);
            if (sign != std::string_view::npos) s = s.substr(0, sign);
        }
        if (auto dt = DateTime::ParseIso(s)) return Value(*dt);
        return Value(std::string_view(text, static_cast<size_t>(length)));
    }
    case kBytea: {
        // The server's hex form: "\x" and two digits a byte.
        Bytes bytes;
        if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
            bytes.reserve(static_cast<size_t>(length - 2) / 2);
            for (const char* p = text + 2; p + 1 < end; p += 2) {
                const int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
                if (hi < 0 || lo < 0) break;
                bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
        } else {
            bytes.assign(text, end);
        }
        return Value::FromBytes(std::move(bytes));
    }
    default:
        if (length == 0) return Value(); // Oracle's rule: a text of length zero is NULL
        return Value(std::string_view(text, static_cast<size_t>(length)));
    }
}

} // namespace zorva::pg
