/*
 * Owns or borrows one connection and keeps two lists of queries apart: those with an open result,
 * and those that still hold a prepared statement, open or not. Queries enter and leave both lists
 * themselves through the private calls. Connecting sets the connection and bumps the generation
 * number; closing works in reverse, ending results and freeing statements while the connection
 * still exists.
 */
#include "platform/db/Database.h"

#include "platform/core/Exceptions.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"

#include <algorithm>

namespace zorva {

Database::Database(Session* session) : session_(session ? session : &Session::Default())
{
}

Database::~Database()
{
    Close();
    if (!name_.empty()) session_->Remove(this);
}

void Database::SetDatabaseName(std::string name)
{
    // A change of letter case only, such as "main" to "MAIN", is accepted even while connected and
    // leaves the session's registration alone.
    if (SameText(name, name_)) {
        name_ = std::move(name);
        return;
    }
    // Both checks come before the old registration is removed, so a refused name leaves the
    // database registered as it was.
    if (Connected()) throw EDatabaseError("Cannot perform this operation on an open database");
    if (!name.empty() && session_->FindDatabase(name))
        throw EDatabaseError("Duplicate database name '" + name + "'");
    if (!name_.empty()) session_->Remove(this);
    name_ = std::move(name);
    if (!name_.empty()) session_->Add(this);
}

void Database::SetHandle(Connection* handle)
{
    // Adopting the same handle again, or passing null while nothing is connected, must not close
    // the open queries.
    if (handle == connection_ && !own_) return;
    Close();
    // The previous connection is already let go here, so a handle refused below leaves the
    // database disconnected.
    if (!handle) return;
    if (!handle->IsOpen()) throw EDatabaseError("Invalid database handle: the connection is closed");
    if (!SameText(handle->SessionName, session_->SessionName()))
        throw EDatabaseError("Database handle belongs to session '" + handle->SessionName + "', not to '" +
                             session_->SessionName() + "'");
    connection_ = handle;
    ++generation_;
}

void Database::Open()
{
    if (Connected()) return;
    // The driver object lives only until this method returns, so a connection has to work without
    // it. If the login throws, the database stays closed.
    auto driver = CreateDriver(DriverName);
    own_ = driver->Connect(Params);
    own_->SessionName = session_->SessionName();
    connection_ = own_.get();
    ++generation_;
    // Called last, so the handler already sees the database as connected and can run queries on
    // it.
    if (AfterConnect) AfterConnect(*this);
}

void Database::Close()
{
    CloseDataSets();
    ReleaseClients();
    connection_ = nullptr;
    if (own_) {
        own_->Close();
        own_.reset();
    }
    // Opening counts too: from 1, Open gives 2, Close 3 and the next Open 4, so no earlier number
    // comes back.
    ++generation_;
}

void Database::CloseDataSets()
{
    // Closing a query removes it from the list; work on a copy.
    const auto open = openQueries_;
    for (Query* q : open)
        q->Close();
    openQueries_.clear();
}

Connection& Database::GetConnection()
{
    if (!Connected()) Open();
    return *connection_;
}

void Database::QueryOpened(Query* q)
{
    if (std::find(openQueries_.begin(), openQueries_.end(), q) == openQueries_.end())
        openQueries_.push_back(q);
}

void Database::QueryClosed(Query* q)
{
    openQueries_.erase(std::remove(openQueries_.begin(), openQueries_.end(), q), openQueries_.end());
}

void Database::AddClient(Query* q)
{
    if (std::find(clients_.begin(), clients_.end(), q) == clients_.end()) clients_.push_back(q);
}

void Database::RemoveClient(Query* q)
{
    clients_.erase(std::remove(clients_.begin(), clients_.end(), q), clients_.end());
}

void Database::ReleaseClients()
{
    const auto clients = clients_;
    // ReleaseStatement calls RemoveClient on this object, so the loop runs over a copy and the
    // list is emptied first.
    clients_.clear();
    for (Query* q : clients)
        q->ReleaseStatement();
}

} // namespace zorva
