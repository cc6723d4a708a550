// A host program without a user interface of its own: it loads the report module with dlopen,
// calls the exports named on its command line and prints what each answered, one line each
// ("DBSync: ok", "DBSync: error: ..."), then unloads the module. The load tests run it as a child
// process, without a display or with a malformed translation file beside it.
#include "platform/core/Exceptions.h"

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <string>

namespace zorva {
class Connection;
}

namespace {

void Call(const char* name, const std::function<void()>& call)
{
    try {
        call();
        std::printf("%s: ok\n", name);
    } catch (const zorva::Exception& e) {
        std::printf("%s: error: %s\n", name, e.Message().c_str());
    } catch (...) {
        std::printf("%s: error of an unknown kind\n", name);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: headless_host LIBRARY [dbsync|report|libexit]...\n");
        return 64;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("load: error: %s\n", dlerror());
        return 1;
    }
    std::printf("load: ok\n");
    auto dbSync = reinterpret_cast<void (*)(void*, zorva::Connection*, void*)>(dlsym(library, "DBSync"));
    auto report = reinterpret_cast<void (*)(void*, unsigned char)>(
        dlsym(library, "ex_relatorio_conferencia_nota_entrada"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(library, "LibExit"));
    if (!dbSync || !report || !libExit) return 1;
    for (int i = 2; i < argc; ++i) {
        const std::string what = argv[i];
        if (what == "dbsync")
            Call("DBSync", [&] { dbSync(nullptr, nullptr, nullptr); });
        else if (what == "report")
            Call("report", [&] { report(nullptr, 1); });
        else if (what == "libexit")
            Call("LibExit", [&] { libExit(); });
    }
    dlclose(library);
    std::printf("unloaded\n");
    return 0;
}
