// Text from a database as the host's tools print it: control characters escaped (\t, \n, \r, \xHH,
// \u0080..\u009F, and \\ for the backslash itself), so stored text can neither break the
// one-value-a-line layout nor drive the terminal. Well-formed UTF-8 prints as it is.
#pragma once

#include <string>
#include <string_view>

namespace zorva::app {

std::string Printable(std::string_view s);

// A message of several lines (a database error: Oracle's words, then the server's own), each line
// made printable and the lines kept apart.
std::string PrintableLines(std::string_view s);

} // namespace zorva::app
