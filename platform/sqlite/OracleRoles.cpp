/*
 * Turns a role's password into a salted PBKDF2 hash when the role is stored, and repeats the
 * derivation when the role is claimed. StoreRole writes salt, hash and iteration count in one row;
 * CheckRole reads that row back, derives with the row's own salt and count, and compares. Both
 * report failure by throwing, so a normal return from CheckRole means the password matched.
 */
#include "platform/sqlite/OracleRoles.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleErrors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace zorva::oracle {
namespace {

// Used for new rows only: CheckRole takes the count from the row, so changing this leaves stored
// roles valid.
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
// Stored hashes must keep this length, since SameBytes rejects a size mismatch.
constexpr int kHashBytes = 32;

const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS \"SYS.ROLE$\" (ROLE TEXT PRIMARY KEY, SALT BLOB NOT NULL, "
    "HASH BLOB NOT NULL, ITERATIONS INTEGER NOT NULL)";

using Bytes = std::vector<unsigned char>;

// PBKDF2-HMAC-SHA256, 32 bytes (one block), from libcrypto. Empty when libcrypto refuses.
Bytes Derive(const std::string& password, const Bytes& salt, int iterations)
{
    Bytes out(kHashBytes, 0);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          out.data()) != 1)
        return {};
    return out;
}

// In constant time, so the comparison tells nothing of where a guess goes wrong.
bool SameBytes(const Bytes& a, const Bytes& b)
{
    // The empty test matters: a failed Derive and a NULL hash column both give empty vectors,
    // which would otherwise compare equal.
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void Check(sqlite3* db, int rc)
{
    // DONE and ROW are successes of sqlite3_step, so one check serves exec, prepare and step.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw EDatabaseError(sqlite3_errmsg(db), rc);
}

} // namespace

void StoreRole(sqlite3* db, const std::string& role, const std::string& password)
{
    if (role.empty()) Fail(1937, "missing or invalid role name");
    Check(db, sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr));
    // A fresh salt per call gives the same password a different hash each time.
    Bytes salt(kSaltBytes, 0);
    if (RAND_bytes(salt.data(), kSaltBytes) != 1)
        throw EDatabaseError("no random salt for the role's password");
    const Bytes hash = Derive(password, salt, kIterations);
    if (hash.empty()) throw EDatabaseError("the role's password could not be hashed");
    sqlite3_stmt* st = nullptr;
    Check(db,
          sqlite3_prepare_v2(
              db, "INSERT OR REPLACE INTO \"SYS.ROLE$\" (ROLE, SALT, HASH, ITERATIONS) VALUES (?, ?, ?, ?)",
              -1, &st, nullptr));
    sqlite3_bind_text(st, 1, role.c_str(), static_cast<int>(role.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, salt.data(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, kIterations);
    const int rc = sqlite3_step(st);
    // Finalized before the check, because Check may throw and would leak the statement.
    sqlite3_finalize(st);
    Check(db, rc);
}

void CheckRole(sqlite3* db, const std::string& role, const std::string& password)
{
    sqlite3_stmt* st = nullptr;
    const int prc = sqlite3_prepare_v2(db, "SELECT SALT, HASH, ITERATIONS FROM \"SYS.ROLE$\" WHERE ROLE = ?",
                                       -1, &st, nullptr);
    // Until the first StoreRole creates the table, this prepare fails, which is answered like an
    // unknown role.
    if (prc != SQLITE_OK) {
        sqlite3_finalize(st);
        Fail(1919, "role '" + role + "' does not exist");
    }
    sqlite3_bind_text(st, 1, role.c_str(), static_cast<int>(role.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_ROW) {
        sqlite3_finalize(st);
        Fail(1919, "role '" + role + "' does not exist");
    }
    // Copies the bytes out, as SQLite's column pointers die with the finalize below.
    auto blob = [&](int col) {
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
        return data ? Bytes(data, data + sqlite3_column_bytes(st, col)) : Bytes();
    };
    const Bytes salt = blob(0), hash = blob(1);
    const int iterations = sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    if (iterations < 1 || !SameBytes(Derive(password, salt, iterations), hash))
        Fail(1979, "missing or invalid password for role '" + role + "'");
}

} // namespace zorva::oracle
