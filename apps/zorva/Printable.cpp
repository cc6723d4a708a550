#include "apps/zorva/Printable.h"

#include <cstdio>

namespace zorva::app {
namespace {

// The length of the well-formed UTF-8 sequence at `s[i]`, or 0.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
    return n;
}

} // namespace

std::string Printable(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    char hex[8];
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t n = Utf8Length(s, i);
            if (n == 0) {
                // Not UTF-8: a lone byte that a terminal could read as a C1 control.
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
                out += hex;
                ++i;
            } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                // C1 controls (U+0080..U+009F) act on terminals as ESC sequences do.
                std::snprintf(hex, sizeof hex, "\\u%04X",
                              static_cast<unsigned>(static_cast<unsigned char>(s[i + 1])));
                out += hex;
                i += n;
            } else {
                out.append(s, i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    return out;
}

std::string PrintableLines(std::string_view s)
{
    std::string out;
    for (;;) {
        const size_t end = s.find('\n');
        out += Printable(s.substr(0, end));
        if (end == std::string_view::npos) return out;
        out += '\n';
        s.remove_prefix(end + 1);
    }
}

} // namespace zorva::app
