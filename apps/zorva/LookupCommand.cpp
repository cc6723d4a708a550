// zorva lookup: for developers of host programs. Opens one of the module's shared lookup dialogs over
// a SELECT through the loaded library, exactly as a host's call would, and prints what the dialog
// returned, one value a line (the multi-select lookup returns one per chosen row). Exit 0 when the user
// accepted, 1 when they cancelled or on an error (message on stderr), 64 on bad usage.
#include "apps/zorva/Commands.h"
#include "apps/zorva/HostDatabase.h"
#include "apps/zorva/ModuleHost.h"
#include "apps/zorva/Printable.h"
#include "src/host/Exports.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/GuiPlatform.h"

#include <QApplication>
#include <QFileInfo>

#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>

namespace zorva::app {
namespace {

// While alive, an error reaching the module's exception handler is printed first; the module's
// handler is put back by Restore or the destructor, before the module goes.
class ModuleErrorsToStderr {
public:
    explicit ModuleErrorsToStderr(std::string prefix) : saved_(Application::Instance().OnException)
    {
        Application::Instance().OnException = [prefix = std::move(prefix),
                                               inner = saved_](QObject* sender, const Exception& e) {
            if (!dynamic_cast<const EAbort*>(&e)) std::cerr << prefix << PrintableLines(e.Message()) << '\n';
            if (inner) inner(sender, e);
        };
    }
    ~ModuleErrorsToStderr() { Restore(); }
    void Restore()
    {
        if (restored_) return;
        restored_ = true;
        if (Application::Exists()) Application::Instance().OnException = std::move(saved_);
    }

private:
    decltype(Application::OnException) saved_;
    bool restored_ = false;
};

int Number(Args& args, const std::string& flag, int fallback)
{
    const std::string text = args.Take(flag);
    if (text.empty()) return fallback;
    return static_cast<int>(CodeNumber(flag, text, 1000000));
}

} // namespace

int LookupCommand(Args& args, int argc, char** argv)
{
    const std::string dbPath = TakeDatabase(args);
    const std::string dialog = args.Take("--dialog");
    ModuleHost::Lookup request;
    request.wordSearch = args.TakeSwitch("--word-search");
    request.resultField = Number(args, "--result", 1);
    request.defaultField = Number(args, "--field", 1);
    request.defaultOperator = Number(args, "--operator", 1);
    request.orderField = args.Take("--order");
    request.multi = args.TakeSwitch("--multi");
    request.activeColumn = args.Take("--active-column");
    const std::vector<std::string> rest = args.Positionals();
    if (dbPath.empty()) throw UsageError{"--db is required"};
    if (dialog == "1" || dialog == "2" || dialog == "5")
        request.dialog = dialog[0] - '0';
    else if (dialog == "5report")
        request.dialog = sup055_lookup_5report;
    else if (dialog.empty())
        throw UsageError{"--dialog is required"};
    else
        throw UsageError{"--dialog takes 1, 2, 5 or 5report"};
    if (request.dialog != sup055_lookup_5report && (request.multi || !request.activeColumn.empty()))
        throw UsageError{"--multi and --active-column belong to --dialog 5report"};
    if (rest.size() > 1) throw UsageError{"unexpected argument " + rest[1]};
    if (!rest.empty()) {
        request.sql = rest[0];
    } else {
        std::ostringstream in;
        in << std::cin.rdbuf();
        request.sql = in.str();
    }
    while (!request.sql.empty() && (request.sql.back() == '\n' || request.sql.back() == '\r' ||
                                    request.sql.back() == ' ' || request.sql.back() == ';'))
        request.sql.pop_back();
    if (request.sql.empty()) throw UsageError{"no SELECT given"};

    // Opening a database never creates it.
    if (!IsServerAddress(dbPath) && !QFileInfo(QString::fromStdString(dbPath)).isFile()) {
        std::cerr << "zorva lookup: Database file not found: " << dbPath << '\n';
        return kExitError;
    }
    // Without a display Qt would end the process before the module could say why.
    if (!GuiPlatformCanStart()) {
        std::cerr << "zorva lookup: " << kNoDisplayMessage << '\n';
        return kExitError;
    }
    QApplication app(argc, argv);
    // The module outlives the handler below: an error it raised is an object of its code, which must
    // still be loaded while the handler reads and frees it.
    std::unique_ptr<ModuleHost> module;
    try {
        HostDatabase host(dbPath);
        PrepareSession(host.GetDatabase(), 1, {ShownAddress(dbPath), host.GetConnection().UserName(), 1, 1});
        module = std::make_unique<ModuleHost>();
        module->DBSync(&host.GetConnection());
        // An error inside a dialog goes to the module's error window, and to stderr for the developer.
        {
            ModuleErrorsToStderr echo("zorva lookup: ");
            std::vector<std::string> values;
            const bool accepted = module->OpenLookup(request, values);
            echo.Restore();
            module->LibExit();
            module->Unload();
            for (const std::string& v : values)
                std::cout << Printable(v) << '\n';
            return accepted ? kExitOk : kExitError;
        }
    } catch (const Exception& e) {
        std::cerr << "zorva lookup: " << PrintableLines(e.Message()) << '\n';
        return kExitError;
    } catch (const std::bad_alloc&) {
        std::cerr << "zorva lookup: " << kOutOfMemoryMessage << '\n';
        return kExitError;
    }
}

} // namespace zorva::app
