// What runs when the host loads and unloads the library. Only the shared library has this unit;
// tests drive the spine through the exports without it.
//
// A host may also end without unloading the library. Then the library's unload runs after Qt's
// own statics are gone, too late to destroy a single widget. So the windows go when the host's
// application object is destroyed (a post routine of Qt's), and an unload during the process's
// exit leaves what is left to the system instead of touching Qt.
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/GuiPlatform.h"
#include "src/host/Library.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
    // Qt would end the host's process when no platform can start: say so through the exports.
    if (!zorva::GuiPlatformCanStart()) throw zorva::Exception(zorva::kNoDisplayMessage);
    static int argc = 1;
    static char name[] = "sup055";
    static char* argv[] = {name, nullptr};
    ownApplication = new QApplication(argc, argv);
}

// Set by an exit handler: one registered by a shared library runs at the process's exit before the
// library's destructor, and at dlclose after it.
bool processExiting = false;

void NoteProcessExit()
{
    processExiting = true;
}

void OnApplicationDestroyed()
{
    sup055::Unload();
}

__attribute__((constructor)) void OnLoad()
{
    std::atexit(NoteProcessExit);
    try {
        EnsureApplication();
        qAddPostRoutine(OnApplicationDestroyed);
        // No message box may open while the host is still loading the library and has no window
        // to show it over: an error of the start-up (a malformed translation file) is raised by the
        // first export instead.
        zorva::Application& app = zorva::Application::Instance();
        const auto showException = app.ShowException;
        std::string notice;
        if (!zorva::ApplicationCanShowWindows())
            app.ShowException = [&notice](const zorva::Exception& e) {
                if (notice.empty()) notice = e.Message();
            };
        try {
            sup055::StartUp();
        } catch (...) {
            app.ShowException = showException;
            throw;
        }
        app.ShowException = showException;
        if (!notice.empty()) sup055::SetStartUpNotice(notice);
    } catch (const std::exception& e) {
        sup055::SetStartUpError(e.what());
    } catch (...) {
        sup055::SetStartUpError("Unknown error while starting the report module");
    }
}

__attribute__((destructor)) void OnUnload()
{
    if (processExiting) return;
    qRemovePostRoutine(OnApplicationDestroyed);
    sup055::Unload();
    delete ownApplication;
    ownApplication = nullptr;
}

} // namespace
