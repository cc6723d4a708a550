/*
 * Keeps C++ routines in a map under their upper-case names, so registering and finding agree in
 * any letter case, with one shared registry built on first use.
 */
#include "platform/sqlite/StoredRoutines.h"

#include "platform/core/Strings.h"

namespace zorva {

void RoutineRegistry::Register(StoredRoutine routine)
{
    // The key is made before `routine` is moved from below.
    std::string key = UpperAscii(routine.Name);
    routines_[std::move(key)] = std::move(routine);
}

const StoredRoutine* RoutineRegistry::Find(std::string_view name) const
{
    const auto it = routines_.find(UpperAscii(name));
    return it == routines_.end() ? nullptr : &it->second;
}

std::vector<std::string> RoutineRegistry::Names() const
{
    std::vector<std::string> names;
    for (const auto& [key, r] : routines_) names.push_back(key);
    return names;
}

RoutineRegistry& GlobalRoutines()
{
    static RoutineRegistry registry;
    return registry;
}

} // namespace zorva
