#include "apps/zorva/HostDatabase.h"

#include "platform/sqlite/OracleEngine.h"

namespace zorva::app {

// The host speaks Oracle's dialect, as the module's texts do: its connection is the embedded
// engine's "ORACLE" driver on the database file.
HostDatabase::HostDatabase(const std::string& file)
{
    RegisterOracleEngine();
    database_.SetDatabaseName("ZORVA_HOST");
    database_.DriverName = "ORACLE";
    database_.Params.SetValue("SERVER NAME", file);
    database_.Params.SetValue("USER NAME", "ZORVA");
    database_.Open();
}

} // namespace zorva::app
