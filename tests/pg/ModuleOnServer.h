// The module's test fixture (tests/sqlite/SystemFixture.h) on a PostgreSQL server: a database of its
// own on the server ZORVA_TEST_PG names, holding the support functions, the module's schemas, the
// fixture's tables and rows (its Oracle DDL and rows translated by the driver) and its routines in
// PL/pgSQL. The database is dropped when the object goes.
#pragma once

#include "platform/pg/PgDriver.h"

#include <memory>
#include <string>

namespace zorva::test {

class ModuleOnServer {
public:
    // The server to use, in key=value form; empty when there is none (the test skips), with the
    // reason in `why`.
    static std::string ServerAddress(std::string& why);
    // Creates the database `name` on the server at `address` and fills it.
    ModuleOnServer(const std::string& address, const std::string& name);
    ~ModuleOnServer();
    ModuleOnServer(const ModuleOnServer&) = delete;
    ModuleOnServer& operator=(const ModuleOnServer&) = delete;

    // The database's address, for further connections.
    std::string Address() const { return address_ + " dbname=" + name_; }
    // A connection to the database, made when it was filled.
    PgConnection& Connection() { return *server_; }

private:
    std::string address_;
    std::string name_;
    std::unique_ptr<PgConnection> admin_;
    std::unique_ptr<PgConnection> server_;
};

} // namespace zorva::test
