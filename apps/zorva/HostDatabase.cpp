#include "apps/zorva/HostDatabase.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/sqlite/OracleEngine.h"
#include "sampledb/SampleDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorva::app {
namespace {

// Every database of this system carries its mark in the header; an empty file, another program's
// SQLite database or any other file is refused by name instead of failing on a missing table.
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

} // namespace

// The host speaks Oracle's dialect, as the module's texts do: its connection is the embedded
// engine's "ORACLE" driver on the database file.
HostDatabase::HostDatabase(const std::string& file)
{
    CheckOurDatabase(file);
    RegisterOracleEngine();
    database_.SetDatabaseName("ZORVA_HOST");
    database_.DriverName = "ORACLE";
    database_.Params.SetValue("SERVER NAME", file);
    database_.Params.SetValue("USER NAME", "ZORVA");
    database_.Open();
    // Nothing the program writes (a report's PDF) may take this file's place.
    ProtectFromReplacement(file);
}

} // namespace zorva::app
