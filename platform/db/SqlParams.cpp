/*
 * A single left-to-right scan records where each parameter stands, and the list of names is that
 * scan's result with repeats dropped, so both functions agree on what a parameter is.
 */
#include "platform/db/SqlParams.h"

#include "platform/core/Strings.h"

namespace zorva {
namespace {

// Bytes from 0x80 up count, which keeps multi-byte UTF-8 letters whole within a name.
bool IsNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#' || c >= 0x80;
}

} // namespace

std::vector<std::string> ParseParamNames(std::string_view sql)
{
    std::vector<std::string> names;
    for (auto& p : FindParamOccurrences(sql)) {
        bool seen = false;
        for (const auto& existing : names)
            if (SameText(existing, p.Name)) seen = true;
        if (!seen) names.push_back(std::move(p.Name));
    }
    return names;
}

std::vector<ParamOccurrence> FindParamOccurrences(std::string_view sql)
{
    std::vector<ParamOccurrence> found;
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside stays inside; an unterminated literal runs to the end.
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing quote; after an unterminated literal i becomes n + 1, which
            // still ends the loop.
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == ':') {
            // In "a::int" the second colon has one before it, so "int" is passed over.
            const bool previousIsColon = i > 0 && sql[i - 1] == ':';
            size_t j = i + 1;
            while (j < n && IsNameChar(static_cast<unsigned char>(sql[j])))
                ++j;
            // For "x=:id", i is 2 and j is 5, giving offset 2, length 3 and name "id".
            if (j > i + 1 && !previousIsColon)
                found.push_back({i, j - i, std::string(sql.substr(i + 1, j - i - 1))});
            i = j == i + 1 ? i + 1 : j;
        } else {
            ++i;
        }
    }
    return found;
}

} // namespace zorva
