/*
 * Keeps an ordered list of text lines and tells its owner about edits. An edit finishes its work
 * on the lines before it calls Changed, so the OnChange callback already sees the new list.
 * Lookups by name go through IndexOfName, which takes the first match.
 */
#include "platform/core/Strings.h"

#include <stdexcept>

namespace zorva {

namespace {
// A plain range test rather than toupper, whose result depends on the locale.
char UpperAsciiChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
    return true;
}

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UpperAsciiChar(c);
    return out;
}

// Copies the lines alone: the target keeps its own OnChange and is notified through it.
// Self-assignment changes nothing and stays silent.
Strings& Strings::operator=(const Strings& other)
{
    if (this != &other) {
        lines_ = other.lines_;
        Changed();
    }
    return *this;
}

void Strings::Add(std::string line)
{
    lines_.push_back(std::move(line));
    Changed();
}

void Strings::Insert(int index, std::string line)
{
    // An index equal to Count() is accepted and appends; Delete and Set refuse it.
    if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds");
    lines_.insert(lines_.begin() + index, std::move(line));
    Changed();
}

void Strings::Delete(int index)
{
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
    lines_.erase(lines_.begin() + index);
    Changed();
}

void Strings::Set(int index, std::string line)
{
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
    lines_[static_cast<size_t>(index)] = std::move(line);
    Changed();
}

void Strings::Clear()
{
    // An already empty list does not change, so the owner is not called.
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

std::string Strings::Text() const
{
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void Strings::SetText(std::string_view text)
{
    lines_.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines_.emplace_back(text.substr(start, i - start));
            // Steps over the LF of a CRLF pair, so "a\r\nb" gives two lines and not three.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end. After "a\r\n" nothing is left here, so what Text
    // writes reads back without an extra empty line.
    if (start < text.size()) lines_.emplace_back(text.substr(start));
    Changed();
}

std::string Strings::Joined() const
{
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i];
    }
    return out;
}

int Strings::IndexOfName(std::string_view name) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Lines without '=' are passed over, and blanks before the '=' count as part of the name.
        const auto eq = lines_[i].find('=');
        if (eq != std::string::npos && SameText(std::string_view(lines_[i]).substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string Strings::Values(std::string_view name) const
{
    const int i = IndexOfName(name);
    if (i < 0) return {};
    const auto& l = lines_[static_cast<size_t>(i)];
    // Only the first '=' splits the line: "A=b=c" gives "b=c".
    return l.substr(l.find('=') + 1);
}

void Strings::SetValue(std::string_view name, std::string_view value)
{
    // The matching line is replaced whole, so its name takes the caller's spelling. Later lines
    // with the same name stay as they are.
    const int i = IndexOfName(name);
    std::string line = std::string(name) + "=" + std::string(value);
    if (i < 0)
        lines_.push_back(std::move(line));
    else
        lines_[static_cast<size_t>(i)] = std::move(line);
    Changed();
}

} // namespace zorva
