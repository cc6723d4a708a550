#include "apps/zorva/ModuleHost.h"

#include "platform/core/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "src/forms/MensagemErro.h"
#include "src/host/Exports.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace zorva::app {
namespace {

std::string ModulePath()
{
    if (const char* path = std::getenv("ZORVA_MODULE"); path && *path) return path;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "libsup055.so";
    std::string folder(exe, static_cast<size_t>(n));
    folder.erase(folder.rfind('/'));
    return folder + "/../lib/libsup055.so";
}

template <class T> T Symbol(void* library, const char* name)
{
    void* p = dlsym(library, name);
    if (!p) throw Exception(std::string("The report module has no entry point ") + name);
    return reinterpret_cast<T>(p);
}

} // namespace

std::string ServerErrorMessage(Database& host, const std::string& errorText)
{
    Query q(&host.GetSession());
    q.SetDatabaseName(host.DatabaseName());
    return sup055::MensagemErroServidor(q, errorText);
}

void PrepareSession(Database& host, int company, const SessionHandOff& handOff)
{
    Query q(&host.GetSession());
    q.SetDatabaseName(host.DatabaseName());
    q.SQL().Add("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");
    q.ParamByName("empresa").SetAsFloat(company);
    q.ExecSQL();

    // The password is not handed over: the module works on the adopted connection and never needs
    // it, and the session table is no place for a secret.
    const std::pair<std::string, std::string> rows[] = {
        {"*BDE*SERVER NAME", handOff.serverName},
        {"*BDE*USER NAME", handOff.userName},
        {"*BDE*LANGUAGE", std::to_string(handOff.language)},
        {"*BDE*DEFAULT COMPANY", std::to_string(handOff.defaultCompany)},
    };
    q.SQL().Clear();
    q.SQL().Add(
        "INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:name, :c_value, :n_value)");
    int order = 0;
    for (const auto& [name, value] : rows) {
        q.ParamByName("name").SetAsString(name);
        q.ParamByName("c_value").SetAsString(value);
        q.ParamByName("n_value").SetAsInteger(++order);
        q.ExecSQL();
    }
}

ModuleHost::ModuleHost()
{
    const std::string path = ModulePath();
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw Exception("Cannot load the report module: " + std::string(dlerror()));
    dbSync_ = Symbol<decltype(dbSync_)>(library_, "DBSync");
    report_ = Symbol<decltype(report_)>(library_, "ex_relatorio_conferencia_nota_entrada");
    libExit_ = Symbol<decltype(libExit_)>(library_, "LibExit");
    lookup_ = dlsym(library_, "ex_pesquisa_global"); // optional: older modules have none
}

ModuleHost::~ModuleHost()
{
    Unload();
}

void ModuleHost::DBSync(Connection* handle)
{
    dbSync_(nullptr, handle, nullptr);
}

void ModuleHost::Report(bool modal)
{
    report_(nullptr, modal ? 1 : 0);
}

void ModuleHost::LibExit()
{
    libExit_();
}

bool ModuleHost::OpenLookup(const Lookup& request, std::vector<std::string>& values)
{
    if (!lookup_) throw Exception("The report module has no lookup entry point");
    const sup055_lookup_request r{request.dialog,
                                  request.sql.c_str(),
                                  request.resultField,
                                  request.defaultField,
                                  request.defaultOperator,
                                  request.wordSearch ? 1 : 0,
                                  request.orderField.c_str(),
                                  request.multi ? 1 : 0,
                                  request.activeColumn.c_str()};
    auto collect = [](const char* value, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(value);
    };
    return reinterpret_cast<LookupProc>(lookup_)(&r, collect, &values) != 0;
}

void ModuleHost::Unload()
{
    if (library_) dlclose(library_);
    library_ = nullptr;
}

} // namespace zorva::app
