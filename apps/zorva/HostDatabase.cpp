#include "apps/zorva/HostDatabase.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/core/Settings.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/sqlite/SqliteDriver.h"
#include "sampledb/SampleDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace zorva::app {
namespace {

// Every database file of this system carries its mark in the header; an empty file, another
// program's SQLite database or any other file is refused by name instead of failing on a missing
// table.
void CheckOurDatabase(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return; // the engine says why it cannot open it
    struct stat info;
    unsigned char head[FileRule::kHeadSize];
    ssize_t size = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) size = ::read(fd, head, sizeof head);
    ::close(fd);
    if (size >= 0 && !sampledb::kSampleDatabaseRule.Accepts(head, static_cast<std::size_t>(size)))
        throw Exception("'" + file + "' is not a database of this system");
}

// A server database of this system holds the same mark as a row of zorva_ora.system. A database
// without that table (someone else's, or an empty one) is refused by name; any other failure (a role
// that may not read it) is the server's own error.
void CheckOurServerDatabase(PgConnection& server, const std::string& address)
{
    bool marked = false;
    try {
        auto st = server.PrepareNative("SELECT application_id FROM zorva_ora.system");
        st->Execute();
        std::vector<Value> row;
        while (st->Fetch(row))
            if (!row.empty() && !row[0].IsNull() &&
                row[0].AsInteger() == static_cast<std::int64_t>(kSystemApplicationId))
                marked = true;
    } catch (const EDatabaseError& e) {
        if (e.NativeCode() != 942) throw;
    }
    if (!marked) throw Exception("'" + ShownAddress(address) + "' is not a database of this system");
}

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

bool IsServerAddress(const std::string& address)
{
    return IsPostgresAddress(address);
}

std::string ShownAddress(const std::string& address)
{
    if (!IsServerAddress(address)) return address;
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

std::string PasswordInAddress(const std::string& address)
{
    if (!IsServerAddress(address)) return {};
    const UriParts parts = SplitUri(address);
    bool password = parts.userPassword;
    for (const std::string& p : parts.parameters)
        password = password || IsPasswordParameter(p);
    if (!password) return {};
    return "the address " + ShownAddress(address) +
           " carries a password; give it in libpq's password file (~/.pgpass) or the setting "
           "\"password\" (ZORVA_PASSWORD, or password=... in zorva.conf), never on the command line";
}

// The host speaks Oracle's dialect, as the module's texts do: its connection is the embedded
// engine's "ORACLE" driver on a database file, or the "POSTGRESQL" driver on a server, which
// translates the same texts.
HostDatabase::HostDatabase(const std::string& address)
{
    database_.SetDatabaseName("ZORVA_HOST");
    if (IsServerAddress(address)) {
        if (const std::string refusal = PasswordInAddress(address); !refusal.empty())
            throw Exception(refusal);
        RegisterPgDriver();
        database_.DriverName = "POSTGRESQL";
        database_.Params.SetValue("SERVER NAME", address);
        if (const std::string password = Setting("password"); !password.empty())
            database_.Params.SetValue("PASSWORD", password);
        database_.Open();
        CheckOurServerDatabase(dynamic_cast<PgConnection&>(GetConnection()), address);
        return;
    }
    CheckOurDatabase(address);
    RegisterOracleEngine();
    database_.DriverName = "ORACLE";
    database_.Params.SetValue("SERVER NAME", address);
    database_.Params.SetValue("USER NAME", "ZORVA");
    database_.Open();
    // Nothing the program writes (a report's PDF) may take this file's place.
    ProtectFromReplacement(address);
}

} // namespace zorva::app
