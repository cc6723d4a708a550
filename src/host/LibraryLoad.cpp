// What runs when the host loads and unloads the library. Only the shared library has this unit;
// tests drive the spine through the exports without it.
#include "platform/core/Exceptions.h"
#include "src/host/Library.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// Our own application object, when the host brought none.
QApplication* ownApplication = nullptr;

void EnsureApplication()
{
    if (auto* core = QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(core))
            throw zorva::Exception(
                "The host's application object has no user interface; the report module needs one");
        return;
    }
    static int argc = 1;
    static char name[] = "sup055";
    static char* argv[] = {name, nullptr};
    ownApplication = new QApplication(argc, argv);
}

__attribute__((constructor)) void OnLoad()
{
    try {
        EnsureApplication();
        sup055::StartUp();
    } catch (const std::exception& e) {
        sup055::SetStartUpError(e.what());
    } catch (...) {
        sup055::SetStartUpError("Unknown error while starting the report module");
    }
}

__attribute__((destructor)) void OnUnload()
{
    sup055::Unload();
    delete ownApplication;
    ownApplication = nullptr;
}

} // namespace
