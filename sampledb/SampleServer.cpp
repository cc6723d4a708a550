// The sample database on a PostgreSQL server: written into an existing database, in one transaction
// (the server's DDL is transactional, so a failure or an interrupted run leaves the database as it
// was): our functions' schema, the module's schemas and tables (the same Oracle DDL as the file,
// through the driver), the routines in PL/pgSQL, the role ZORVA_USER, the same rows as the file for
// the same options, and the mark of a sample this program wrote (zorva_ora.sample). A database
// already holding that mark is replaced, its schemas dropped inside the same transaction; one holding
// any of the module's schemas without it is refused and left untouched, --force or not: a server's
// schemas may be anyone's.
#include "sampledb/SampleWriting.h"

#include "sampledb/SampleRoutines.h"
#include "sampledb/SampleSchema.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleDialect.h"

#include <set>
#include <vector>

namespace zorva::sampledb {
namespace {

// Serialises sample-db runs on one database: a second run waits, then finds the first one's sample.
constexpr const char* kWriterLock = "SELECT pg_advisory_xact_lock(5505527, 1)";

// The module's schemas, as the schema's DDL names its tables and views ("ZORVA_MAT.NOTA_ENTRADA").
std::vector<std::string> ModuleSchemas()
{
    std::set<std::string> names;
    for (const std::string& ddl : SchemaStatements()) {
        for (const char* head : {"CREATE TABLE ", "CREATE VIEW "}) {
            if (ddl.rfind(head, 0) != 0) continue;
            const size_t from = std::string(head).size();
            const size_t dot = ddl.find('.', from);
            if (dot != std::string::npos) names.insert(ddl.substr(from, dot - from));
        }
    }
    return {names.begin(), names.end()};
}

std::string Literal(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The module's schemas the database holds already.
std::vector<std::string> ExistingSchemas(PgConnection& server)
{
    std::string list;
    for (const std::string& name : ModuleSchemas())
        list += (list.empty() ? "" : ", ") + Literal(name);
    auto query = server.PrepareNative("SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname IN (" +
                                      list + ") ORDER BY 1");
    query->Execute();
    std::vector<std::string> found;
    std::vector<Value> row;
    while (query->Fetch(row))
        found.push_back(row.at(0).AsString());
    return found;
}

bool HoldsOurSample(PgConnection& server)
{
    auto query = server.PrepareNative("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = " +
                                      Literal(std::string(oracle::kPostgresSupportSchema)) +
                                      " AND tablename = 'sample'");
    query->Execute();
    std::vector<Value> row;
    return query->Fetch(row) && row.at(0).AsInteger() > 0;
}

// Drops the schemas of a sample this program wrote; refuses (nothing touched) anything else.
void ClearForSample(PgConnection& server, const std::string& shown)
{
    const std::vector<std::string> found = ExistingSchemas(server);
    if (found.empty()) return;
    std::string names;
    for (const std::string& name : found)
        names += (names.empty() ? "" : ", ") + oracle::PostgresDialect().Ident(name);
    if (!HoldsOurSample(server)) {
        std::string listed;
        for (const std::string& name : found)
            listed += (listed.empty() ? "" : ", ") + name;
        throw EFileRefused("the database " + shown + " already holds the schema" +
                               (found.size() > 1 ? "s " : " ") + listed +
                               ", not written by sample-db: nothing was changed (on a server sample-db "
                               "replaces only a sample database it wrote, even with --force)",
                           false);
    }
    server.RunScript("DROP SCHEMA " + names + " CASCADE");
}

// The role the module enables with its password: made when the cluster lacks it (roles are the
// cluster's, shared by its databases), given the rights the module needs here, granted to the login
// that runs this, and its password stored for SET ROLE ... IDENTIFIED BY to check.
void GrantRole(PgConnection& server, const std::string& password)
{
    const oracle::Dialect& pg = oracle::PostgresDialect();
    const std::string role = pg.Ident("ZORVA_USER");
    std::string grants;
    for (const std::string& schema : ModuleSchemas()) {
        const std::string s = pg.Ident(schema);
        grants += "GRANT USAGE ON SCHEMA " + s + " TO " + role + "; GRANT SELECT ON ALL TABLES IN SCHEMA " +
                  s + " TO " + role + "; GRANT EXECUTE ON ALL ROUTINES IN SCHEMA " + s + " TO " + role + "; ";
    }
    // What the module writes: the session's hand-off rows and the accounting inconsistencies.
    grants += "GRANT INSERT, DELETE ON " + pg.Table("ZORVA.ZORVA_SESSION") + ", " +
              pg.Table("ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO") + " TO " + role;
    try {
        // Another run may make the role or grant it at the same time, in another database of the
        // cluster: whichever commits first makes it, the other finds it made.
        // A login already given the role (by the server's administrator) keeps it as it is. From
        // PostgreSQL 16 the login takes the role's rights only once it is set, as Oracle's
        // password-protected role; before, a member inherits them unless the login is NOINHERIT.
        server.RunScript(
            "DO $$ BEGIN "
            "IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'ZORVA_USER') THEN "
            "BEGIN CREATE ROLE " +
            role +
            " NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
            "IF NOT pg_has_role(session_user, 'ZORVA_USER', 'MEMBER') THEN "
            "BEGIN EXECUTE 'GRANT " +
            role +
            " TO ' || quote_ident(session_user) || CASE WHEN "
            "current_setting('server_version_num')::integer >= 160000 THEN ' WITH INHERIT FALSE' ELSE '' "
            "END; "
            "EXCEPTION WHEN unique_violation THEN NULL; END; END IF; END $$");
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(
            "The role ZORVA_USER could not be created or granted to this login: a login with "
            "CREATEROLE does it, or the server's administrator runs CREATE ROLE \"ZORVA_USER\" "
            "NOLOGIN and GRANT \"ZORVA_USER\" TO the login.\n" +
                e.Message(),
            e.NativeCode());
    }
    server.RunScript(grants);
    StoreRolePassword(server, "ZORVA_USER", password);
}

void MarkAsSample(PgConnection& server, const SampleOptions& options)
{
    const std::string table = std::string(oracle::kPostgresSupportSchema) + ".sample";
    server.RunScript("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                     " (written timestamp(0) NOT NULL, invoices integer NOT NULL, seed numeric NOT NULL, "
                     "empty boolean NOT NULL)");
    auto insert = server.PrepareNative(
        "INSERT INTO " + table + " VALUES (LOCALTIMESTAMP(0), :INVOICES, CAST(:SEED AS numeric), :EMPTY)");
    insert->Bind("INVOICES", Value(std::int64_t{options.Empty ? 0 : options.Invoices}), BindType::Integer);
    insert->Bind("SEED", Value(std::to_string(options.GeneratorKey)), BindType::String);
    insert->Bind("EMPTY", Value(options.Empty ? "true" : "false"), BindType::String);
    insert->Execute();
}

} // namespace

SampleCounts CreateSampleOnServer(const SampleOptions& options)
{
    // A password belongs in libpq's password file or options.ServerPassword: one in the address could
    // reach a message (libpq may quote the address).
    if (PostgresAddressHoldsPassword(options.OutFile))
        throw Exception("the address " + ShownPostgresAddress(options.OutFile) +
                        " carries a password; give it apart from the address");
    const std::string shown = ShownPostgresAddress(options.OutFile);
    SampleCounts counts;
    PgConnection server(options.OutFile, "", options.ServerPassword);
    server.StartTransaction();
    server.RunScript(kWriterLock);
    ClearForSample(server, shown);
    server.RunScript(oracle::PostgresSupportSchema());
    for (const std::string& schema : ModuleSchemas())
        server.RunScript("CREATE SCHEMA " + oracle::PostgresDialect().Ident(schema));
    CreateSchema(server);
    server.RunScript(PostgresRoutinesScript());
    GrantRole(server, options.RolePassword);
    if (!options.Empty) counts = WriteSampleRows(server, options.GeneratorKey, options.Invoices);
    MarkAsSample(server, options);
    server.Commit();
    return counts;
}

} // namespace zorva::sampledb
