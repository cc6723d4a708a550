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
        server.RunScript("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = "
                         "'ZORVA_USER') THEN CREATE ROLE " +
                         role + " NOLOGIN; END IF; END $$");
        // From PostgreSQL 16 the login takes the role's rights only once it is set, as Oracle's
        // password-protected role; before, a member inherits them unless the login is NOINHERIT.
        server.RunScript(
            "DO $$ BEGIN EXECUTE 'GRANT " + role +
            " TO ' || quote_ident(session_user) || CASE WHEN "
            "current_setting('server_version_num')::integer >= 160000 THEN ' WITH INHERIT FALSE' "
            "ELSE '' END; END $$");
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(
            "the role ZORVA_USER could not be created or granted to this login (a login with "
            "CREATEROLE does it, or the server's administrator: CREATE ROLE \"ZORVA_USER\" "
            "NOLOGIN; GRANT \"ZORVA_USER\" TO the login): " +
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

// The password an address holds (the URI's user information or its password= parameter), as
// written and percent-decoded; none when it holds none.
std::vector<std::string> PasswordsIn(const std::string& address)
{
    std::vector<std::string> found;
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos) return found;
    const size_t from = scheme + 3;
    const size_t end = address.find_first_of("/?", from);
    const std::string authority =
        address.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const size_t colon = authority.find(':');
        if (colon != std::string::npos && colon < at)
            found.push_back(authority.substr(colon + 1, at - colon - 1));
    }
    const size_t query = address.find('?', from);
    for (size_t p = query; p != std::string::npos && p < address.size();) {
        const size_t next = address.find('&', p + 1);
        const std::string pair =
            address.substr(p + 1, next == std::string::npos ? std::string::npos : next - p - 1);
        if (pair.rfind("password=", 0) == 0) found.push_back(pair.substr(9));
        p = next;
    }
    std::vector<std::string> all;
    for (const std::string& raw : found) {
        if (raw.empty()) continue;
        all.push_back(raw);
        std::string decoded;
        for (size_t i = 0; i < raw.size(); ++i) {
            auto hex = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
            };
            if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
                decoded += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
                i += 2;
            } else {
                decoded += raw[i];
            }
        }
        if (decoded != raw && !decoded.empty()) all.push_back(decoded);
    }
    return all;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

std::string ServerAddressShown(const std::string& address)
{
    std::string shown = address;
    for (const std::string& password : PasswordsIn(address))
        shown = ReplaceAll(shown, password, "***");
    return shown;
}

SampleCounts CreateSampleOnServer(const SampleOptions& options)
{
    const std::string shown = ServerAddressShown(options.OutFile);
    SampleCounts counts;
    try {
        PgConnection server(options.OutFile, "", "");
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
    } catch (Exception& e) {
        // Whatever failed, no message shows the address's password (libpq may quote the address).
        for (const std::string& password : PasswordsIn(options.OutFile))
            e.SetMessage(ReplaceAll(e.Message(), password, "***"));
        throw;
    }
    return counts;
}

} // namespace zorva::sampledb
