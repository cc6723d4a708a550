// Database roles of the embedded engine: "SET ROLE name IDENTIFIED BY password" checks the
// password against the role's salted, iterated hash (PBKDF2-HMAC-SHA256, libcrypto's) kept in the
// table "SYS.ROLE$" (ROLE, SALT, HASH of 32 bytes, ITERATIONS); CreateRole (OracleEngine.h) stores
// it. Passwords are never stored, logged or placed in an error text.
#pragma once

#include <string>

struct sqlite3;

namespace zorva::oracle {

// `role` in capitals as Oracle stores it.
void StoreRole(sqlite3* db, const std::string& role, const std::string& password);
// ORA-01919 for an unknown role, ORA-01979 for a missing or wrong password.
void CheckRole(sqlite3* db, const std::string& role, const std::string& password);

} // namespace zorva::oracle
