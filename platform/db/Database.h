// A named database of a session: either a connection it logged in to by itself, with its
// `Params` and driver, or a connection adopted from someone else through `SetHandle`.
//
// An adopted connection is never closed here: `Close` (and `SetHandle(nullptr)`) only let go of it.
// `AfterConnect` runs only after a login of the object's own, never on adoption. Queries open the
// database on demand; `CloseDataSets` closes every open query on it.
#pragma once

#include "platform/core/Strings.h"
#include "platform/db/Driver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorva {

class Query;
class Session;

class Database {
public:
    explicit Database(Session* session = nullptr);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& DatabaseName() const { return name_; }
    void SetDatabaseName(std::string name);
    Session& GetSession() const { return *session_; }

    std::string DriverName;
    bool LoginPrompt = false;
    Strings Params;
    std::function<void(Database& sender)> AfterConnect;

    Connection* Handle() const { return connection_; }
    // Adopts `handle` (closing whatever was open first); nullptr lets go of the adopted one.
    void SetHandle(Connection* handle);

    // Logs in with `DriverName` and `Params` unless connected, then runs `AfterConnect`.
    void Open();
    void Close();
    bool Connected() const { return connection_ != nullptr; }
    void CloseDataSets();
    int DataSetCount() const { return static_cast<int>(openQueries_.size()); }

    // The open connection, logging in first when needed.
    Connection& GetConnection();
    // Changes every time the connection changes, so queries know their prepared statements are stale.
    std::uint64_t ConnectionGeneration() const { return generation_; }

private:
    friend class Query;
    void QueryOpened(Query* q);
    void QueryClosed(Query* q);
    void AddClient(Query* q);
    void RemoveClient(Query* q);
    void ReleaseClients();

    Session* session_;
    std::string name_;
    Connection* connection_ = nullptr;
    std::unique_ptr<Connection> own_;
    std::vector<Query*> openQueries_;
    std::vector<Query*> clients_; // queries holding statements of the current connection
    std::uint64_t generation_ = 1;
};

} // namespace zorva
