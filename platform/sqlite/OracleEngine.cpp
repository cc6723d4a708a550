// The "ORACLE" driver and what OracleEngine.h offers besides the connection (OracleConnection.cpp):
// the global SYSDATE clock, registration of the drivers and storing a role.
#include "platform/sqlite/OracleEngine.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleRoles.h"

namespace zorva {
namespace {

SysdateClock& GlobalClock()
{
    static SysdateClock clock;
    return clock;
}

} // namespace

void SetOracleClock(SysdateClock clock)
{
    GlobalClock() = std::move(clock);
}

const SysdateClock& OracleClock()
{
    return GlobalClock();
}

std::unique_ptr<Connection> OracleDriver::Connect(const Strings& params)
{
    std::string path = params.Values("SERVER NAME");
    if (path.empty()) path = params.Values("DATABASE NAME");
    return std::make_unique<OracleConnection>(path, params.Values("USER NAME"), OpenModeOf(params));
}

void RegisterOracleEngine()
{
    RegisterDriver("ORACLE", [] { return std::make_unique<OracleDriver>(); });
    RegisterSqliteDriver();
}

void CreateRole(Connection& connection, const std::string& role, const std::string& password)
{
    auto* c = dynamic_cast<SqliteConnection*>(&connection);
    if (!c || !c->Native())
        throw EDatabaseError("CreateRole needs an open connection of the embedded engine");
    oracle::StoreRole(c->Native(), UpperAscii(role), password);
}

} // namespace zorva
