// The module's fixture on a server (ModuleOnServer.h).
#include "tests/pg/ModuleOnServer.h"

#include "tests/sqlite/SystemFixture.h"

#include "platform/sqlite/OracleDialect.h"

#include <cstdlib>

namespace zorva::test {
namespace {

// The fixture's routines as the server keeps them: functions and procedures named by their dotted
// name in their schema, the company of the session in a setting of the session.
const char* const kRoutines = R"SQL(
CREATE FUNCTION "ZORVA"."PKG_ZORVA.GET_EMPRESA"() RETURNS numeric LANGUAGE sql STABLE
    AS $$ SELECT CAST(NULLIF(current_setting('zorva.empresa', true), '') AS numeric) $$;
CREATE PROCEDURE "ZORVA"."PKG_ZORVA.SET_EMPRESA"(e numeric) LANGUAGE plpgsql
    AS $$ BEGIN PERFORM set_config('zorva.empresa', CAST(trunc(e) AS text), false); END $$;
CREATE PROCEDURE "ZORVA"."SET_NLS_PARAMETERS"() LANGUAGE plpgsql
    AS $$ BEGIN PERFORM set_config('zorva.nls', 'PT-BR', false); END $$;
CREATE FUNCTION "ZORVA"."PKG_ERRO.MENSAGEM_ERRO"(m text) RETURNS text LANGUAGE sql IMMUTABLE
    AS $$ SELECT 'Mensagem: ' || m $$;
CREATE FUNCTION "ZORVA_MAT"."PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA"(s numeric) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN s = 1 THEN 'OC 55, OC 56' END $$;
CREATE FUNCTION "ZORVA_FIN"."PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA"(s numeric) RETURNS text
    LANGUAGE sql STABLE AS $$
    SELECT NULLIF(string_agg(to_char("DATA_VENCIMENTO", 'DD/MM/YYYY'), ', ' ORDER BY "DATA_VENCIMENTO"), '')
    FROM "ZORVA_FIN"."TITULO_PAGAR" WHERE "SEQUENCIAL_NOTA_ENTRADA" = s $$;
)SQL";

} // namespace

// On success `why` is left as the caller passed it; SetUp tests only the returned text for
// emptiness before it skips.
std::string ModuleOnServer::ServerAddress(std::string& why)
{
    const char* address = std::getenv("ZORVA_TEST_PG");
    // Unset and set to nothing count alike; the null test must come first, since `*address` reads
    // through the pointer.
    if (!address || !*address) {
        why = "no PostgreSQL server: ZORVA_TEST_PG is not set (scripts/test.sh sets it)";
        return std::string();
    }
    const std::string a = address;
    if (a.rfind("postgres", 0) == 0) {
        why = "ZORVA_TEST_PG is a URI; this test needs key=value";
        return std::string();
    }
    return a;
}

ModuleOnServer::ModuleOnServer(const std::string& address, const std::string& name)
    : address_(address), name_(name)
{
    // Stays on the address's own database, because PostgreSQL refuses to drop the database a
    // session is connected to.
    admin_ = std::make_unique<PgConnection>(address_, "", "");
    // Process ids come round again, so a killed run may have left this name behind; FORCE ends
    // sessions still on it.
    admin_->RunScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    // The name goes in unquoted and is folded to lower case, while dbname= is not, so callers must
    // pass a plain lower-case identifier.
    admin_->RunScript("CREATE DATABASE " + name_);
    server_ = std::make_unique<PgConnection>(Address(), "", "");
    server_->RunScript(oracle::PostgresSupportSchema());
    // Quoted to keep the upper case that kRoutines spells out.
    for (const char* schema :
         {"ZORVA", "ZORVA_FIN", "ZORVA_FIS", "ZORVA_GER", "ZORVA_MAT", "ZORVA_RH", "ZORVA_VEN"})
        server_->RunScript(std::string("CREATE SCHEMA \"") + schema + "\"");
    for (const auto& s : FixtureSchema())
        server_->Prepare(s)->Execute();
    for (const auto& s : FixtureRows())
        server_->Prepare(s)->Execute();
    // Last, because PostgreSQL checks an SQL function's body on creation, and one here reads
    // TITULO_PAGAR.
    server_->RunScript(kRoutines);
}

ModuleOnServer::~ModuleOnServer()
{
    // Members outlive the destructor's body, so this session is closed by hand before the drop.
    server_.reset();
    // An exception leaving a destructor would end the whole test program.
    try {
        if (admin_) admin_->RunScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
        // A server gone away leaves nothing to drop.
    }
}

} // namespace zorva::test
