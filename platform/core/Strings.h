// A list of text lines, like the SQL of a query or the parameter list of a database ("KEY=VALUE").
// Owners that must react to a change (a query re-reading its parameters) set `OnChange`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

class Strings {
public:
    Strings() = default;
    Strings(std::initializer_list<std::string> lines) : lines_(lines) {}
    Strings(const Strings& other) : lines_(other.lines_) {}
    Strings& operator=(const Strings& other);

    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
    const std::vector<std::string>& Lines() const { return lines_; }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

    void Add(std::string line);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Set(int index, std::string line);
    void Clear();
    // Lines joined, each followed by "\r\n" (as the original's Text); `SetText` splits on CR, LF or CRLF.
    std::string Text() const;
    void SetText(std::string_view text);
    // The lines joined by a single '\n', without a trailing one: what a driver receives.
    std::string Joined() const;

    // "KEY=VALUE" lines: the value of the first line whose key matches without regard to case
    // (ASCII), or "" when there is none.
    std::string Values(std::string_view name) const;
    void SetValue(std::string_view name, std::string_view value);
    int IndexOfName(std::string_view name) const;

    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange) OnChange();
    }
    std::vector<std::string> lines_;
};

// The one case-insensitive comparison of names in the platform: ASCII letters only, whatever the
// process locale (other bytes, UTF-8 included, compare as they are).
bool SameText(std::string_view a, std::string_view b);
// ASCII letters in capitals, other bytes unchanged.
std::string UpperAscii(std::string_view s);

} // namespace zorva
