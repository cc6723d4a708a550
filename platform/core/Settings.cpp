#include "platform/core/Settings.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace zorva {
namespace {

std::string_view TrimBlanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The key of a settings line, or nothing for comments and lines without '='.
bool KeyOfLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == '#') return false;
    const size_t eq = content.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimBlanks(content.substr(0, eq));
    value = TrimBlanks(content.substr(eq + 1));
    return true;
}

std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

[[noreturn]] void CannotWrite(const std::string& path)
{
    throw Exception("Cannot write the settings file " + path + ": " + std::strerror(errno));
}

void MakeFolder(const std::string& folder)
{
    // The parents as the user's own folders usually are; the settings folder itself private.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (::mkdir(folder.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) CannotWrite(folder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) CannotWrite(folder);
}

} // namespace

std::string SettingsFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/zorva";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/zorva";
    return {};
}

std::string SettingsFile()
{
    const std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : folder + "/zorva.conf";
}

std::string SettingInText(std::string_view text, std::string_view key)
{
    for (const std::string& line : Lines(text)) {
        std::string_view name, value;
        if (KeyOfLine(line, name, value) && SameText(name, key)) return std::string(value);
    }
    return {};
}

std::string Setting(std::string_view key)
{
    const std::string variable = "ZORVA_" + UpperAscii(key);
    if (const char* env = std::getenv(variable.c_str()); env && *env) return env;
    const std::string file = SettingsFile();
    if (file.empty()) return {};
    return SettingInText(ReadFile(file), key);
}

void StoreSetting(std::string_view key, std::string_view value)
{
    const std::string folder = SettingsFolder();
    if (folder.empty()) throw Exception("No configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
    const std::string file = folder + "/zorva.conf";
    MakeFolder(folder);

    std::string text;
    bool replaced = false;
    for (const std::string& line : Lines(ReadFile(file))) {
        std::string_view name, old;
        if (!replaced && KeyOfLine(line, name, old) && SameText(name, key)) {
            text += std::string(key) + "=" + std::string(value) + "\n";
            replaced = true;
        } else {
            text += line + "\n";
        }
    }
    if (!replaced) text += std::string(key) + "=" + std::string(value) + "\n";

    // Written beside the file and moved over it, so a reader sees the old file or the new one.
    const std::string temporary = file + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) CannotWrite(file);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = error;
            CannotWrite(file);
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        CannotWrite(file);
    }
}

bool IsValidRolePassword(std::string_view password)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (password.empty() || password.size() > 30 || !letter(password.front())) return false;
    for (char c : password)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string GenerateRolePassword()
{
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string password;
    unsigned char bytes[64];
    while (password.size() < 30) {
        const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception(std::string("No random source for a password: ") + std::strerror(errno));
        }
        for (ssize_t i = 0; i < n && password.size() < 30; ++i) {
            // Bytes beyond the largest multiple of the alphabet's size are dropped: no symbol is
            // more likely than another.
            const std::string_view from = password.empty() ? letters : alphabet;
            const unsigned limit = 256 - 256 % from.size();
            if (bytes[i] < limit) password += from[bytes[i] % from.size()];
        }
    }
    return password;
}

} // namespace zorva
