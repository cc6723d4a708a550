// Finds the named parameters of an SQL text (":empresa", ":1") the way the access layer does:
// string literals, quoted identifiers and both kinds of comment are skipped, and ":=" or "::" are
// not parameters. Each distinct name (compared without regard to case) is listed once, as first written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorva {

std::vector<std::string> ParseParamNames(std::string_view sql);

// One occurrence of a parameter in a text: where its ":" stands, how long ":name" is, and the name.
struct ParamOccurrence {
    size_t Offset;
    size_t Length;
    std::string Name;
};

// Every occurrence of every parameter, in text order, found by the same rules (a driver that writes
// parameters its engine's own way replaces these spans).
std::vector<ParamOccurrence> FindParamOccurrences(std::string_view sql);

} // namespace zorva
