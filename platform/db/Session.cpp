/*
 * Holds plain pointers to databases and finds one by a linear search on its name. Only the friend
 * class Database can register or remove itself here, and the session never deletes what it lists.
 */
#include "platform/db/Session.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Database.h"

#include <algorithm>

namespace zorva {

Session& Session::Default()
{
    static Session session("Default");
    return session;
}

Database* Session::FindDatabase(std::string_view name) const
{
    for (Database* db : databases_)
        if (SameText(db->DatabaseName(), name)) return db;
    return nullptr;
}

Database& Session::DatabaseByName(std::string_view name) const
{
    Database* db = FindDatabase(name);
    if (!db) throw EDatabaseError("Unknown database: " + std::string(name));
    return *db;
}

void Session::Add(Database* db)
{
    // Names stay unique because the lookup stops at the first match.
    if (FindDatabase(db->DatabaseName()))
        throw EDatabaseError("Duplicate database name '" + db->DatabaseName() + "'");
    databases_.push_back(db);
}

void Session::Remove(Database* db)
{
    // Compares pointers, not names, so an unlisted database changes nothing.
    databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

} // namespace zorva
