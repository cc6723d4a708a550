// zorva gui: plays the host application. Opens its own connection, makes the company current,
// leaves the session rows, loads the report module, hands it the connection, opens the report
// window (modal, or modeless until the last window closes), then tears the module down.
#include "apps/zorva/Commands.h"
#include "apps/zorva/HostDatabase.h"
#include "apps/zorva/ModuleHost.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/ui/GuiPlatform.h"

#include <QApplication>

#include <iostream>
#include <limits>
#include <memory>

namespace zorva::app {

int GuiCommand(Args& args, int argc, char** argv)
{
    const std::string dbPath = TakeDatabase(args);
    const std::string companyText = args.Take("--company");
    const std::string languageText = args.Take("--language");
    const bool modeless = args.TakeSwitch("--modeless");
    if (!args.Positionals().empty()) throw UsageError{"unexpected argument " + args.Positionals()[0]};
    if (dbPath.empty()) throw UsageError{"--db is required"};
    std::int64_t company = 1, language = 1;
    if (!companyText.empty()) company = CodeNumber("--company", companyText, std::numeric_limits<int>::max());
    if (!languageText.empty())
        language = CodeNumber("--language", languageText, std::numeric_limits<int>::max());

    // Without a display Qt would end the process before the module could say why.
    if (!GuiPlatformCanStart()) {
        std::cerr << "zorva gui: " << kNoDisplayMessage << '\n';
        return kExitError;
    }
    QApplication app(argc, argv);
    // The module outlives the handler below: an error it raised is an object of its code, which must
    // still be loaded while the handler reads and frees it.
    std::unique_ptr<ModuleHost> module;
    try {
        HostDatabase host(dbPath);
        PrepareSession(host.GetDatabase(), static_cast<int>(company),
                       {ShownAddress(dbPath), host.GetConnection().UserName(), static_cast<int>(language),
                        static_cast<int>(company)});
        module = std::make_unique<ModuleHost>();
        module->DBSync(&host.GetConnection());
        module->Report(!modeless);
        if (modeless) app.exec();
        module->LibExit();
        module->Unload();
        return kExitOk;
    } catch (const Exception& e) {
        std::cerr << "zorva gui: " << e.Message() << '\n';
        return kExitError;
    }
}

} // namespace zorva::app
