// zorva sample-db: writes the sample enterprise database to a file, or into an existing database of a
// PostgreSQL server when --out is a server address (postgresql://...). The role password comes from
// the setting (ZORVA_ROLE_PASSWORD or role_password in zorva.conf), never from the command line,
// where other users of the machine could read it. It replaces only a database it wrote unless
// --force (and never a folder, device, FIFO or link); Ctrl+C or a SIGTERM while it writes removes
// the partial file before the program ends.
// When no role password is configured, a strong one is made and stored in the user's settings
// file, so a first run works and the module finds it there.
#include "apps/zorva/Commands.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/core/Settings.h"
#include "platform/pg/PgDriver.h"
#include "sampledb/SampleDatabase.h"
#include "sampledb/SampleRoutines.h"

#include <charconv>
#include <iostream>
#include <new>

namespace zorva::app {
namespace {

// Every command of the host may open a sample database (zorva sql, zorva gui and the module it
// loads), so the database's stored routines are registered before main() runs.
const bool sampleRoutinesRegistered = (sampledb::RegisterSampleRoutines(), true);

template <typename T> T NumberOption(const std::string& flag, const std::string& text, T fallback)
{
    if (text.empty()) return fallback;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError{flag + " takes a whole number, not '" + text + "'"};
    return value;
}

} // namespace

int SampleDbCommand(Args& args)
{
    sampledb::SampleOptions options;
    options.OutFile = args.Take("--out");
    const std::string invoices = args.Take("--invoices");
    const std::string key = args.Take("--seed");
    options.Empty = args.TakeSwitch("--empty");
    options.Force = args.TakeSwitch("--force");
    if (!args.Positionals().empty()) throw UsageError{"unexpected argument " + args.Positionals().front()};
    if (options.OutFile.empty()) throw UsageError{"--out is required"};
    options.Invoices = NumberOption<int>("--invoices", invoices, options.Invoices);
    if (options.Invoices < 0 || options.Invoices > sampledb::kMaxInvoices)
        throw UsageError{"--invoices must lie between 0 and " + std::to_string(sampledb::kMaxInvoices)};
    options.GeneratorKey = NumberOption<std::uint64_t>("--seed", key, options.GeneratorKey);

    try {
        options.RolePassword = sampledb::RolePasswordSetting();
        if (options.RolePassword.empty()) {
            options.RolePassword = GenerateRolePassword();
            StoreSetting("role_password", options.RolePassword);
            std::cout << "sample-db: no role password was configured; a new one is stored in "
                      << SettingsFile() << '\n';
        }
        RemovePartialFilesOnInterrupt();
        const auto counts = sampledb::CreateSampleDatabase(options);
        std::int64_t rows = 0;
        for (const auto& [table, n] : counts)
            rows += n;
        std::cout << "sample-db: wrote "
                  << (IsPostgresAddress(options.OutFile) ? sampledb::ServerAddressShown(options.OutFile)
                                                         : options.OutFile);
        if (options.Empty) {
            std::cout << " (schema only)\n";
        } else {
            const auto at = [&counts](const char* table) {
                const auto it = counts.find(table);
                return it == counts.end() ? std::int64_t{0} : it->second;
            };
            std::cout << " (" << at("ZORVA_MAT.NOTA_ENTRADA") << " invoices, " << at("ZORVA_MAT.ITEM_ENTRADA")
                      << " item lines, " << rows << " rows)\n";
        }
        return kExitOk;
    } catch (const EFileRefused& e) {
        std::cerr << "zorva sample-db: " << e.Message()
                  << (e.Overridable() ? " (--force replaces it)\n" : "\n");
        return kExitError;
    } catch (const std::bad_alloc&) {
        std::cerr << "zorva sample-db: " << kOutOfMemoryMessage << '\n';
        return kExitError;
    } catch (const std::exception& e) {
        std::cerr << "zorva sample-db: " << e.what() << '\n';
        return kExitError;
    }
}

} // namespace zorva::app
