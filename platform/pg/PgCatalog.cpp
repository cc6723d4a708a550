// What the Oracle translator asks of a PostgreSQL server (oracle::Catalog): tables an unqualified
// name means, a table's columns and their declared types, the stored routines by their dotted
// names, and the schema of the login user. Each answer is one small query on the connection, kept
// only while one text is translated, so there is nothing to keep in step with the schema.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Strings.h"

namespace zorva {
namespace {

// The rows of a catalog query with text parameters, each row's columns as text.
std::vector<std::vector<std::string>> Ask(PGconn* conn, const char* sql, std::vector<std::string> params)
{
    std::vector<const char*> values;
    for (const std::string& p : params)
        values.push_back(p.c_str());
    pg::CountRoundTrip();
    PGresult* result =
        PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        EDatabaseError error = pg::FailureOf(result, conn, "", sql);
        PQclear(result);
        throw error;
    }
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.emplace_back(PQgetvalue(result, r, c));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

// "SCHEMA.TABLE" split at its first dot.
std::pair<std::string, std::string> SplitPhysical(const std::string& physical)
{
    const size_t dot = physical.find('.');
    if (dot == std::string::npos) return {std::string(), physical};
    return {physical.substr(0, dot), physical.substr(dot + 1)};
}

} // namespace

std::optional<std::string> PgCatalog::ResolveTable(const std::string& name)
{
    // What the session's search path shows first, then the user's own schema; DUAL is ours.
    auto rows =
        Ask(conn_,
            "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND c.relname = $1 "
            "AND (pg_table_is_visible(c.oid) OR n.nspname = upper(session_user)) "
            "ORDER BY pg_table_is_visible(c.oid) DESC LIMIT 1",
            {name});
    if (!rows.empty()) return rows[0][0] + "." + rows[0][1];
    if (name == "DUAL") return std::string(oracle::kPostgresSupportSchema) + ".dual";
    return std::nullopt;
}

bool PgCatalog::StoresRows(const std::string& physical)
{
    const auto [schema, table] = SplitPhysical(physical);
    return !Ask(conn_,
                "SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p')",
                {schema, table})
                .empty();
}

// A table's columns and their declared types in one question.
std::vector<std::string> PgCatalog::Columns(const std::string& physical)
{
    const auto known = columns_.find(physical);
    if (known != columns_.end()) return known->second;
    const auto [schema, table] = SplitPhysical(physical);
    std::vector<std::string> names;
    for (auto& row :
         Ask(conn_,
             "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
             "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
             "WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped "
             "ORDER BY a.attnum",
             {schema, table})) {
        types_[physical + "\n" + row[0]] = row[1];
        names.push_back(std::move(row[0]));
    }
    return columns_.emplace(physical, std::move(names)).first->second;
}

std::string PgCatalog::ColumnType(const std::string& physical, const std::string& column)
{
    Columns(physical);
    const auto it = types_.find(physical + "\n" + column);
    return it == types_.end() ? std::string() : it->second;
}

std::optional<oracle::RoutineInfo> PgCatalog::FindRoutine(const std::string& dottedName)
{
    // SCHEMA.PACKAGE.ROUTINE is the function "PACKAGE.ROUTINE" of schema SCHEMA; SCHEMA.ROUTINE the
    // function "ROUTINE".
    const size_t dot = dottedName.find('.');
    if (dot == std::string::npos) return std::nullopt;
    auto rows = Ask(conn_,
                    "SELECT p.pronargs, p.pronargdefaults, p.prokind, p.provolatile FROM pg_proc p "
                    "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = $1 AND p.proname = $2 "
                    "ORDER BY p.pronargs DESC LIMIT 1",
                    {dottedName.substr(0, dot), dottedName.substr(dot + 1)});
    if (rows.empty()) return std::nullopt;
    oracle::RoutineInfo info;
    info.name = dottedName;
    info.maxArgs = std::stoi(rows[0][0]);
    info.minArgs = info.maxArgs - std::stoi(rows[0][1]);
    info.isFunction = rows[0][2] != "p";
    info.volatility = rows[0][3] == "i"   ? oracle::Volatility::Immutable
                      : rows[0][3] == "s" ? oracle::Volatility::Stable
                                          : oracle::Volatility::Volatile;
    return info;
}

std::string PgCatalog::CurrentSchema()
{
    return UpperAscii(user_);
}

} // namespace zorva
