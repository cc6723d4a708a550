// zorva: the host program. It plays the part of the enterprise application that loads the report
// module, and carries the command-line tools that work on its databases.
#include "apps/zorva/Commands.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

void PrintUsage()
{
    std::cerr
        << "usage:\n"
           "  zorva sql --db DATABASE [-p NAME=VALUE]... [SQL]\n"
           "  zorva sample-db --out FILE [--invoices N] [--seed S] [--empty] [--force]\n"
           "  zorva report --db DATABASE --from DD/MM/YYYY --to DD/MM/YYYY [--company N] [--supplier N]\n"
           "               [--category N] [--invoice N] [--without-items] --pdf OUT\n"
           "  zorva gui --db DATABASE [--modeless] [--company N] [--language N]\n"
           "  zorva lookup --db DATABASE --dialog 1|2|5|5report [--word-search] [--result N] [--field N]\n"
           "               [--operator N] [--order NAME] [--multi] [--active-column NAME] [SQL]\n"
           "DATABASE is a file, or a PostgreSQL server's address: postgresql://[USER@]HOST[:PORT]/DB or\n"
           "postgresql:///DB?host=SOCKETDIR&port=N&user=U (its password from ~/.pgpass or the setting\n"
           "\"password\", never the command line)\n";
}

} // namespace

int main(int argc, char** argv)
{
    using namespace zorva::app;
    if (argc < 2) {
        PrintUsage();
        return kExitUsage;
    }
    const std::string command = argv[1];
    Args args(std::vector<std::string>(argv + 2, argv + argc));
    try {
        if (command == "sql") return SqlCommand(args);
        if (command == "sample-db") return SampleDbCommand(args);
        if (command == "gui") return GuiCommand(args, argc, argv);
        if (command == "report") return ReportCommand(args, argc, argv);
        if (command == "lookup") return LookupCommand(args, argc, argv);
        if (command == "--help" || command == "help") {
            PrintUsage();
            return kExitOk;
        }
        std::cerr << "zorva: unknown command '" << command << "'\n";
        PrintUsage();
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << "zorva " << command << ": " << e.message << "\n";
        PrintUsage();
        return kExitUsage;
    } catch (const std::exception& e) {
        // Each command reports its own errors; whatever slips past it still ends as an error
        // status with its message, never in std::terminate.
        std::cerr << "zorva " << command << ": " << e.what() << '\n';
        return kExitError;
    } catch (...) {
        std::cerr << "zorva " << command << ": unexpected error\n";
        return kExitError;
    }
}
