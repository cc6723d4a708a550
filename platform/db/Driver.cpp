/*
 * Holds the table of driver factories, keyed by upper-cased name, and the default behaviour for
 * engines that do not override the optional calls.
 */
#include "platform/db/Driver.h"

#include "platform/core/Exceptions.h"

#include <map>

namespace zorva {
namespace {

std::map<std::string, std::function<std::unique_ptr<Driver>()>>& Registry()
{
    // Built on the first call, so drivers may register during static initialization in any order.
    static std::map<std::string, std::function<std::unique_ptr<Driver>()>> registry;
    return registry;
}

} // namespace

int Statement::ParamSlot(std::string_view name) const
{
    const auto& names = ParamNames();
    for (size_t k = 0; k < names.size(); ++k)
        if (SameText(names[k], name)) return static_cast<int>(k);
    return -1;
}

std::unique_ptr<Statement> Connection::PrepareReadOnly(const std::string&)
{
    // Refusing is the default, so an engine must opt in to read-only texts.
    throw EDatabaseError("This connection cannot run a statement read-only");
}

void Statement::BindSlot(int slot, const Value& value, BindType type)
{
    // Goes back from slot to name; slot -1 becomes a huge index and makes at() throw.
    Bind(ParamNames().at(static_cast<size_t>(slot)), value, type);
}

void RegisterDriver(const std::string& name, std::function<std::unique_ptr<Driver>()> factory)
{
    // Registering a name again, in any letter case, replaces its factory.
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
