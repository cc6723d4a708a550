#include "platform/sqlite/OracleRoles.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleErrors.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace zorva::oracle {
namespace {

constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;

const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS \"SYS.ROLE$\" (ROLE TEXT PRIMARY KEY, SALT BLOB NOT NULL, "
    "HASH BLOB NOT NULL, ITERATIONS INTEGER NOT NULL)";

// PBKDF2-HMAC-SHA256, one block of 32 bytes.
QByteArray Derive(const std::string& password, const QByteArray& salt, int iterations)
{
    const QByteArray key = QByteArray::fromStdString(password);
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    QByteArray block = salt;
    block.append(char(0)).append(char(0)).append(char(0)).append(char(1));
    mac.addData(block);
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < out.size(); ++k)
            out[k] = static_cast<char>(out[k] ^ u[k]);
    }
    return out;
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void Check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw EDatabaseError(sqlite3_errmsg(db), rc);
}

} // namespace

void StoreRole(sqlite3* db, const std::string& role, const std::string& password)
{
    if (role.empty()) Fail(1937, "missing or invalid role name");
    Check(db, sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr));
    QByteArray salt(kSaltBytes, 0);
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const QByteArray hash = Derive(password, salt, kIterations);
    sqlite3_stmt* st = nullptr;
    Check(db,
          sqlite3_prepare_v2(
              db, "INSERT OR REPLACE INTO \"SYS.ROLE$\" (ROLE, SALT, HASH, ITERATIONS) VALUES (?, ?, ?, ?)",
              -1, &st, nullptr));
    sqlite3_bind_text(st, 1, role.c_str(), static_cast<int>(role.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, salt.constData(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, hash.constData(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, kIterations);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    Check(db, rc);
}

void CheckRole(sqlite3* db, const std::string& role, const std::string& password)
{
    sqlite3_stmt* st = nullptr;
    const int prc = sqlite3_prepare_v2(db, "SELECT SALT, HASH, ITERATIONS FROM \"SYS.ROLE$\" WHERE ROLE = ?",
                                       -1, &st, nullptr);
    if (prc != SQLITE_OK) {
        sqlite3_finalize(st);
        Fail(1919, "role '" + role + "' does not exist");
    }
    sqlite3_bind_text(st, 1, role.c_str(), static_cast<int>(role.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_ROW) {
        sqlite3_finalize(st);
        Fail(1919, "role '" + role + "' does not exist");
    }
    auto blob = [&](int col) {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)),
                          sqlite3_column_bytes(st, col));
    };
    const QByteArray salt = blob(0), hash = blob(1);
    const int iterations = sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    if (iterations < 1 || !SameBytes(Derive(password, salt, iterations), hash))
        Fail(1979, "missing or invalid password for role '" + role + "'");
}

} // namespace zorva::oracle
