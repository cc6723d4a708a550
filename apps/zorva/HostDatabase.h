// The host's own connection to a database file, registered in the default session under a name of
// the host's. The module never sees this object, only the connection it hands over.
#pragma once

#include "platform/db/Database.h"

#include <memory>
#include <string>

namespace zorva::app {

class HostDatabase {
public:
    explicit HostDatabase(const std::string& file);
    const std::string& Name() const { return database_.DatabaseName(); }
    Database& GetDatabase() { return database_; }
    Connection& GetConnection() { return database_.GetConnection(); }

private:
    Database database_;
};

} // namespace zorva::app
