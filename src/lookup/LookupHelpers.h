// Small pieces the lookup dialogs share: the trimming their search words go through and the wait
// cursor shown while a query opens.
#pragma once

#include <QApplication>

#include <string>

namespace sup055::lookup {

// Blanks and control characters count as blanks when a word is trimmed.
inline std::string Trimmed(const std::string& s)
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// The hourglass for as long as it lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace sup055::lookup
