#include "apps/zorva/Commands.h"
#include "apps/zorva/HostDatabase.h"

#include "platform/core/Format.h"

#include <algorithm>
#include <cctype>

namespace zorva::app {
namespace {

// "--pdf", "-p": what reads as an option. "-3" is a (negative) value.
bool LooksLikeOption(const std::string& text)
{
    return text.size() > 1 && text[0] == '-' &&
           (text[1] == '-' || std::isalpha(static_cast<unsigned char>(text[1])));
}

} // namespace

std::int64_t CodeNumber(const std::string& flag, const std::string& text, std::int64_t max)
{
    const bool digits =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t value = 0;
    // All digits but too large (even for 64 bits): a number, out of range, never quietly changed.
    if (digits && (!TryStrToInt(text, value) || value > max))
        throw UsageError{flag + " " + text + " is out of range (0 to " + std::to_string(max) + ")"};
    if (!digits || !TryStrToInt(text, value)) throw UsageError{flag + " takes a whole number"};
    return value;
}

std::string TakeDatabase(Args& args)
{
    std::string address = args.Take("--db");
    if (const std::string refusal = PasswordInAddress(address); !refusal.empty()) throw UsageError{refusal};
    return address;
}

std::string Args::Take(const std::string& flag)
{
    const auto it = std::find(args_.begin(), args_.end(), flag);
    if (it == args_.end()) return {};
    if (it + 1 == args_.end() || LooksLikeOption(*(it + 1))) throw UsageError{flag + " needs a value"};
    std::string value = *(it + 1);
    args_.erase(it, it + 2);
    return value;
}

std::vector<std::string> Args::TakeAll(const std::string& flag)
{
    std::vector<std::string> values;
    while (std::find(args_.begin(), args_.end(), flag) != args_.end())
        values.push_back(Take(flag));
    return values;
}

bool Args::TakeSwitch(const std::string& flag)
{
    const auto it = std::find(args_.begin(), args_.end(), flag);
    if (it == args_.end()) return false;
    args_.erase(it);
    return true;
}

std::vector<std::string> Args::Positionals() const
{
    for (const auto& a : args_)
        if (a.size() > 1 && a[0] == '-' && a[1] == '-') throw UsageError{"unknown option " + a};
    return args_;
}

} // namespace zorva::app
