// A host program that ends with the report module still loaded, as some hosts do: it opens the
// sample database it is given, loads the library, hands over its connection, opens a modeless
// report window, and ends without LibExit or dlclose. The load tests run it as a child process.
//   sup055_exit_host MODE DATABASE LIBRARY
// MODE "return": its QApplication lives on main's stack and goes when main returns; "exit": it
// calls std::exit with its QApplication still alive; "no-application": it has none, and the
// library makes its own.
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/sqlite/OracleEngine.h"
#include "sampledb/SampleRoutines.h"

#include <QApplication>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sup055_exit_host return|exit|no-application DATABASE LIBRARY\n");
        return 64;
    }
    const std::string mode = argv[1];
    std::unique_ptr<QApplication> app;
    if (mode != "no-application") app = std::make_unique<QApplication>(argc, argv);

    zorva::RegisterOracleEngine();
    zorva::sampledb::RegisterSampleRoutines();
    zorva::Session session("Default");
    zorva::Database host(&session);
    host.SetDatabaseName("HOST");
    host.DriverName = "ORACLE";
    host.Params.SetValue("SERVER NAME", argv[2]);
    host.Params.SetValue("USER NAME", "ana");
    host.Open();

    void* library = dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto dbSync = reinterpret_cast<void (*)(void*, zorva::Connection*, void*)>(dlsym(library, "DBSync"));
    auto report = reinterpret_cast<void (*)(void*, unsigned char)>(
        dlsym(library, "ex_relatorio_conferencia_nota_entrada"));
    if (!dbSync || !report) return 3;
    dbSync(nullptr, host.Handle(), nullptr);
    report(nullptr, 0);
    if (mode == "exit") std::exit(0);
    return 0;
}
