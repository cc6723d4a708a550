/*
 * Converts UTF-8 to code points and back, and changes letter case one code point at a time.
 * DecodeChar advances the caller's index, which drives the loops here, and EncodeChar appends to
 * the caller's string. A byte that fits no sequence becomes a value from 0xDC80 to 0xDCFF; the
 * case mappings leave it alone and the encoder writes the same byte back.
 */
#include "platform/sqlite/Utf8Text.h"

namespace zorva::oracle {

// Decodes one character at `i`; a malformed byte counts as one character of its own value.
char32_t DecodeChar(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The bounds test comes first, so a sequence cut off by the end of the text is not read past
    // it.
    auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(i + 1)) {
        // Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
        const char32_t c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        i += 2;
        return c;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
        const char32_t c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
        i += 3;
        return c;
    }
    if ((b0 & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        const char32_t c = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
        i += 4;
        return c;
    }
    // Only one byte is passed, so a good character right after a broken lead byte is still
    // decoded.
    ++i;
    return 0xDC00 + b0; // a lone byte, kept apart from real characters
}

void EncodeChar(char32_t c, std::string& out)
{
    // Must be tested before the three-byte case, which would also match: 0xDCE9 has to come out as
    // the single byte E9.
    if (c >= 0xDC80 && c <= 0xDCFF) { // a lone byte decoded above
        out += static_cast<char>(c - 0xDC00);
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string ToChars(std::string_view s)
{
    std::u32string out;
    // Each character takes at least one byte, so the byte count is enough room.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        out += DecodeChar(s, i);
    return out;
}

std::string FromChars(std::u32string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        EncodeChar(c, out);
    return out;
}

char32_t ToUpperChar(char32_t c)
{
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0xE0) return c;
    // 0xF7 is the division sign, not a letter; subtracting 32 would turn it into the
    // multiplication sign 0xD7.
    if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
    if (c == 0xFF) return 0x178;
    // Case pairs are neighbours here with the capital even, so 0x101 gives 0x100; from 0x139 the
    // capital is odd, so 0x13A gives 0x139, and the parity test swaps from range to range.
    if (c >= 0x100 && c <= 0x137) return c & 1 ? c - 1 : c;
    if (c >= 0x139 && c <= 0x148) return c & 1 ? c : c - 1;
    if (c >= 0x14A && c <= 0x177) return c & 1 ? c - 1 : c;
    if (c >= 0x179 && c <= 0x17E) return c & 1 ? c : c - 1;
    return c;
}

char32_t ToLowerChar(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
    // Undoes the 0xFF to 0x178 step of ToUpperChar, a pair that lies outside the neighbour
    // pattern.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137) return c & 1 ? c : c + 1;
    if (c >= 0x139 && c <= 0x148) return c & 1 ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c & 1 ? c : c + 1;
    if (c >= 0x179 && c <= 0x17E) return c & 1 ? c + 1 : c;
    return c;
}

bool IsLetter(char32_t c)
{
    // A letter is whatever either mapping changes, so digits, signs and lone bytes are none, and
    // neither is 0xDF, which both return as it is.
    return ToUpperChar(c) != c || ToLowerChar(c) != c;
}

std::string UpperText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        EncodeChar(ToUpperChar(DecodeChar(s, i)), out);
    return out;
}

std::string LowerText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        EncodeChar(ToLowerChar(DecodeChar(s, i)), out);
    return out;
}

} // namespace zorva::oracle
