// The host program's commands. Each returns the process exit status: 0 success, 1 any error (user
// message and technical text on stderr), 2 filters refused, 64 bad usage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorva::app {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitRefused = 2;
constexpr int kExitUsage = 64;

struct UsageError {
    std::string message;
};

// The largest code a filter field takes: 15 digits, held exactly by the window's numeric fields.
constexpr std::int64_t kMaxCode = 999'999'999'999'999;

// A whole number from 0 to `max`, as `flag`'s value; UsageError naming the text as typed otherwise.
std::int64_t CodeNumber(const std::string& flag, const std::string& text, std::int64_t max);

class Args;

// The value of --db: a database file or a server's address ("" when absent). UsageError when the
// address carries a password, which never goes on a command line.
std::string TakeDatabase(Args& args);

// Arguments after the command name, read as "--flag value" options and positionals.
class Args {
public:
    explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}
    // The value after `flag`, removed from the list; empty when absent; UsageError when it has none
    // (another option is never taken as a value: "--pdf --without-items" has none).
    std::string Take(const std::string& flag);
    std::vector<std::string> TakeAll(const std::string& flag);
    bool TakeSwitch(const std::string& flag);
    // What is left; UsageError on a leftover option.
    std::vector<std::string> Positionals() const;

private:
    std::vector<std::string> args_;
};

int SqlCommand(Args& args);
int SampleDbCommand(Args& args);
// Needs the process arguments for the QApplication it creates.
int GuiCommand(Args& args, int argc, char** argv);
int LookupCommand(Args& args, int argc, char** argv);
int ReportCommand(Args& args, int argc, char** argv);

} // namespace zorva::app
