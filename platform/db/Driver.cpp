#include "platform/db/Driver.h"

#include "platform/core/Exceptions.h"

#include <map>

namespace zorva {
namespace {

std::map<std::string, std::function<std::unique_ptr<Driver>()>>& Registry()
{
    static std::map<std::string, std::function<std::unique_ptr<Driver>()>> registry;
    return registry;
}

} // namespace

void RegisterDriver(const std::string& name, std::function<std::unique_ptr<Driver>()> factory)
{
    Registry()[UpperAscii(name)] = std::move(factory);
}

bool HasDriver(const std::string& name)
{
    return Registry().count(UpperAscii(name)) != 0;
}

std::unique_ptr<Driver> CreateDriver(const std::string& name)
{
    const auto it = Registry().find(UpperAscii(name));
    if (it == Registry().end()) throw EDatabaseError("Driver not found: " + name);
    return it->second();
}

} // namespace zorva
