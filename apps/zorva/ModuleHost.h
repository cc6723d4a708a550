// The host's side of the report module: writes the session rows a real host writes, loads
// libsup055.so, and drives its three exports.
#pragma once

#include <string>
#include <vector>

namespace zorva {
class Connection;
class Database;
} // namespace zorva

namespace zorva::app {

struct SessionHandOff {
    std::string serverName;
    std::string userName;
    int language = 1;
    int defaultCompany = 1;
};

// Makes `company` current on the host's connection and leaves the "*BDE*" session rows for the module.
void PrepareSession(Database& host, int company, const SessionHandOff& handOff);

// The server's user message for a database error text, from the routine the module's error window
// asks (zorva.pkg_erro.mensagem_erro, through the same statement), on the host's own connection; ""
// when the routine gives null. A failure of the statement reaches the caller.
std::string ServerErrorMessage(Database& host, const std::string& errorText);

class ModuleHost {
public:
    // Loads the library (ZORVA_MODULE, else ../lib/libsup055.so beside this program).
    ModuleHost();
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    void DBSync(Connection* handle);
    void Report(bool modal);
    void LibExit();
    // Opens a shared lookup dialog (see the module's lookup export); its values, and whether the user
    // accepted.
    struct Lookup {
        int dialog = 1;
        std::string sql;
        int resultField = 1, defaultField = 1, defaultOperator = 1;
        bool wordSearch = false;
        std::string orderField;
        bool multi = false;
        std::string activeColumn;
    };
    bool OpenLookup(const Lookup& request, std::vector<std::string>& values);
    // Unloads the library (also done by the destructor).
    void Unload();

private:
    void* library_ = nullptr;
    void (*dbSync_)(void*, Connection*, void*) = nullptr;
    void (*report_)(void*, unsigned char) = nullptr;
    void (*libExit_)() = nullptr;
    void* lookup_ = nullptr;
};

} // namespace zorva::app
