// Finds the named parameters of an SQL text (":empresa", ":1") the way the access layer does:
// string literals, quoted identifiers and both kinds of comment are skipped, and ":=" or "::" are
// not parameters. Each distinct name (compared without regard to case) is listed once, as first written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorva {

std::vector<std::string> ParseParamNames(std::string_view sql);

} // namespace zorva
