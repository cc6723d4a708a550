// A command's server address: a libpq URI, told from a file name, shown without its password.
#include "platform/pg/PgDriver.h"

#include <vector>

namespace zorva {
namespace {

// The parts of a libpq URI that may hold a password: the user information before the host
// ("user:password@") and the "password" parameter after '?'. libpq takes the text up to the first
// '@' or '/' as the user information when an '@' ends it.
struct UriParts {
    std::string scheme; // "postgresql://"
    std::string user;   // without the password
    bool userPassword = false;
    std::string rest;                    // host, port and database, up to '?'
    std::vector<std::string> parameters; // "key=value", as written
};

std::string PercentDecoded(const std::string& text)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

UriParts SplitUri(const std::string& address)
{
    UriParts parts;
    const size_t start = address.find("://") + 3;
    parts.scheme = address.substr(0, start);
    std::string tail = address.substr(start);
    const size_t at = tail.find_first_of("@/");
    if (at != std::string::npos && tail[at] == '@') {
        const std::string userInfo = tail.substr(0, at);
        const size_t colon = userInfo.find(':');
        parts.user = userInfo.substr(0, colon);
        parts.userPassword = colon != std::string::npos;
        tail.erase(0, at + 1);
    }
    const size_t question = tail.find('?');
    parts.rest = tail.substr(0, question);
    if (question != std::string::npos) {
        const std::string query = tail.substr(question + 1);
        size_t from = 0;
        for (;;) {
            const size_t amp = query.find('&', from);
            parts.parameters.push_back(query.substr(from, amp - from));
            if (amp == std::string::npos) break;
            from = amp + 1;
        }
    }
    return parts;
}

bool IsPasswordParameter(const std::string& parameter)
{
    return PercentDecoded(parameter.substr(0, parameter.find('='))) == "password";
}

} // namespace

bool IsPostgresAddress(std::string_view address)
{
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::string ShownPostgresAddress(const std::string& address)
{
    if (!IsPostgresAddress(address)) return address;
    const UriParts parts = SplitUri(address);
    std::string shown = parts.scheme;
    if (!parts.user.empty() || parts.userPassword) shown += parts.user + "@";
    shown += parts.rest;
    char separator = '?';
    for (const std::string& p : parts.parameters) {
        if (IsPasswordParameter(p)) continue;
        shown += separator + p;
        separator = '&';
    }
    return shown;
}

bool PostgresAddressHoldsPassword(const std::string& address)
{
    if (!IsPostgresAddress(address)) return false;
    const UriParts parts = SplitUri(address);
    bool password = parts.userPassword;
    for (const std::string& p : parts.parameters)
        password = password || IsPasswordParameter(p);
    return password;
}

} // namespace zorva
