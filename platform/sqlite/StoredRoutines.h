// Stored routines of the embedded engine, written in C++. A database that needs server routines
// (package functions and procedures such as "ZORVA.PKG_ZORVA.GET_EMPRESA") registers them here
// before its connections open; the engine resolves calls written with or without parentheses in
// SQL and in PL/SQL blocks through this registry.
//
// A routine runs on the calling connection. State that belongs to one database session (the
// current company, say) lives in `RoutineContext::Session`, which the engine keeps per connection.
#pragma once

#include "platform/core/Value.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

class SqliteConnection;

struct RoutineContext {
    SqliteConnection& Connection;
    std::map<std::string, Value>& Session;
};

using StoredRoutineBody = std::function<Value(RoutineContext& context, const std::vector<Value>& args)>;

struct StoredRoutine {
    std::string Name;       // "SCHEMA.PACKAGE.ROUTINE" or "SCHEMA.ROUTINE", as Oracle spells it
    int MinArgs = 0;
    int MaxArgs = 0;
    bool IsFunction = true; // a procedure returns nothing and is called only from blocks
    StoredRoutineBody Body;
};

class RoutineRegistry {
public:
    // Names match without regard to case; registering a name again replaces the routine.
    void Register(StoredRoutine routine);
    const StoredRoutine* Find(std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, StoredRoutine> routines_; // by upper-case name
};

// The routines every connection of the embedded engine sees.
RoutineRegistry& GlobalRoutines();

} // namespace zorva
