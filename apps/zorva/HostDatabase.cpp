#include "apps/zorva/HostDatabase.h"

#include "platform/sqlite/SqliteDriver.h"

namespace zorva::app {

HostDatabase::HostDatabase(const std::string& file)
{
    RegisterSqliteDriver();
    database_.SetDatabaseName("ZORVA_HOST");
    database_.DriverName = "SQLITE";
    database_.Params.SetValue("SERVER NAME", file);
    database_.Params.SetValue("USER NAME", "ZORVA");
    database_.Open();
}

} // namespace zorva::app
