#include "platform/core/Settings.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The lines of a settings text, without a UTF-8 byte-order mark at its start (editors write one).
std::vector<std::string> Lines(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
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

[[noreturn]] void CannotRead(const std::string& path, const std::string& why)
{
    throw Exception("Cannot read the settings file " + path + ": " + why);
}

// Whether a key names a password ("password", "role_password" ...).
bool IsPasswordKey(std::string_view key)
{
    const std::string upper = UpperAscii(key);
    return upper.size() >= 8 && upper.compare(upper.size() - 8, 8, "PASSWORD") == 0;
}

// A file holding a password that others may read: said once per process, on one line.
void WarnIfReadableByOthers(const std::string& path, const struct stat& info, std::string_view text)
{
    static bool warned = false;
    if (warned || (info.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
    for (const std::string& line : Lines(text)) {
        std::string_view name, value;
        if (KeyOfLine(line, name, value) && !value.empty() && IsPasswordKey(name)) {
            warned = true;
            std::fprintf(stderr,
                         "zorva: warning: %s holds a password and others can read it (chmod 600 %s)\n",
                         path.c_str(), path.c_str());
            return;
        }
    }
}

// The text of the settings file; "" when there is none. Only a regular file of at most
// kMaxSettingsFile bytes is read (a FIFO would block for ever, a link to a device never end); a
// byte-order mark at its start is dropped. Anything else that keeps it from being read is an error:
// a file the user has is never taken for a missing one (and then replaced by StoreSetting).
std::string ReadFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        CannotRead(path, std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0) CannotRead(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) CannotRead(path, "not a regular file");
    const auto tooLarge = [&] {
        CannotRead(path, "larger than " + std::to_string(kMaxSettingsFile / 1024) + " KiB");
    };
    if (info.st_size > static_cast<off_t>(kMaxSettingsFile)) tooLarge();
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CannotRead(path, std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kMaxSettingsFile) tooLarge();
    }
    WarnIfReadableByOthers(path, info, text);
    return text;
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
