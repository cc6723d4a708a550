// What the two homes of the sample database share (SampleDatabase.cpp writes the file and the rows,
// SampleServer.cpp a PostgreSQL server's side): the password rule, the rows, the server's writer.
#pragma once

#include "sampledb/SampleDatabase.h"

#include <cstdint>
#include <string>

namespace zorva {
class Connection;
}

namespace zorva::sampledb {

// The module enables the role with "SET ROLE ZORVA_USER IDENTIFIED BY <password>", where the password
// stands unquoted: it must read as an Oracle identifier of letters and digits. Raises Exception
// naming the setting when it is missing or unusable.
void CheckPassword(const std::string& password);

// Writes the deterministic rows for `key` and `invoices` through `connection` (the schema must exist)
// and gives the rows written per table. A server connection gets them in batches, all sent on return.
SampleCounts WriteSampleRows(Connection& connection, std::uint64_t key, int invoices);

// CreateSampleDatabase for a PostgreSQL address (SampleServer.cpp).
SampleCounts CreateSampleOnServer(const SampleOptions& options);

} // namespace zorva::sampledb
