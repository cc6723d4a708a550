// UTF-8 text as the engine's functions read it, one character at a time, and the case mapping
// Oracle applies to it (UPPER, LOWER, INITCAP; the translator's names are ASCII and need none).
//
// A malformed byte is a character of its own, kept apart from real characters and written back
// unchanged, so a text that is no valid UTF-8 comes back byte for byte where nothing mapped it.
#pragma once

#include <string>
#include <string_view>

namespace zorva::oracle {

// The character at `i`, moving `i` past it.
char32_t DecodeChar(std::string_view s, size_t& i);
// Appends `c` to `out`.
void EncodeChar(char32_t c, std::string& out);
// The characters of a text, and back: positions, lengths and padding count characters.
std::u32string ToChars(std::string_view s);
std::string FromChars(std::u32string_view s);

// Letters of the Latin-1 Supplement and Latin Extended-A, mapped one to one as Oracle does;
// other characters unchanged.
char32_t ToUpperChar(char32_t c);
char32_t ToLowerChar(char32_t c);
bool IsLetter(char32_t c);
std::string UpperText(std::string_view s);
std::string LowerText(std::string_view s);

} // namespace zorva::oracle
