#include "apps/zorva/Commands.h"

#include <algorithm>

namespace zorva::app {

std::string Args::Take(const std::string& flag)
{
    const auto it = std::find(args_.begin(), args_.end(), flag);
    if (it == args_.end()) return {};
    if (it + 1 == args_.end()) throw UsageError{flag + " needs a value"};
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
