// The schema of the sample enterprise database: every table and view the module's SQL reads, with
// Oracle's types, plus the tables the stored routines keep (error messages, delivered purchase
// orders).
#pragma once

#include <string>
#include <vector>

namespace zorva {
class Connection;
}

namespace zorva::sampledb {

// The DDL statements in Oracle's dialect, in the order they run.
const std::vector<std::string>& SchemaStatements();

// Runs every statement of the schema on `connection`, which must speak the Oracle dialect.
void CreateSchema(Connection& connection);

} // namespace zorva::sampledb
