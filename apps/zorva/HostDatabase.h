// The host's own connection to a database, registered in the default session under a name of the
// host's. The module never sees this object, only the connection it hands over.
//
// A command's database is a file (the embedded engine, driver "ORACLE") or a PostgreSQL server named
// by a libpq URI ("postgresql://host/db", "postgresql:///db?host=/socket/dir&port=N&user=U"; driver
// "POSTGRESQL"). Either must be a database of this system: a file carries the mark in its header, a
// server database a row of zorva_ora.system; anything else is refused by name. A server's password
// never comes on the command line: libpq's password file (~/.pgpass) or the user's setting
// "password" (platform/core/Settings.h) gives it, and an address that carries one is refused.
#pragma once

#include "platform/db/Database.h"

#include <memory>
#include <string>

namespace zorva::app {

// Whether a command's --db names a server rather than a file.
bool IsServerAddress(const std::string& address);

// The address as messages and the session rows show it: a server address without any password it
// carries ("postgresql://ana:secret@db1/zorva" shows as "postgresql://ana@db1/zorva").
std::string ShownAddress(const std::string& address);

// Why the address may not be used as given when it carries a password (commands refuse it as bad
// usage before anything runs); "" otherwise.
std::string PasswordInAddress(const std::string& address);

class HostDatabase {
public:
    explicit HostDatabase(const std::string& address);
    const std::string& Name() const { return database_.DatabaseName(); }
    Database& GetDatabase() { return database_; }
    Connection& GetConnection() { return database_.GetConnection(); }

private:
    Database database_;
};

} // namespace zorva::app
