// Roles with a password on a PostgreSQL server (the table zorva_ora.role_keys and the functions
// zorva_ora.role_challenge / role_verify of oracle::PostgresSupportSchema): the client's half. The
// password is derived here (PBKDF2-HMAC-SHA256, libcrypto's, as the embedded engine derives it) and
// never sent: the server sees a stored key when the password is set and a one-challenge answer when
// it is checked (a SCRAM-like exchange), so no statement, log line or error of the server holds it.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleDialect.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

namespace zorva {
namespace {

using Key = std::vector<unsigned char>;

constexpr int kIterations = 20000; // as the embedded engine's role hashes
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

const std::string kSchema(oracle::kPostgresSupportSchema);

// Wipes a key or a password copy when it goes.
struct Wiped {
    Key bytes;
    ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// HMAC(salted password, "Client Key"): what only the password's holder can compute.
void ClientKey(const std::string& password, const Key& salt, int iterations, Wiped& out)
{
    Wiped salted{Key(kKeyBytes)};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                          salted.bytes.data()) != 1)
        throw EDatabaseError("the role's password could not be derived");
    out.bytes.assign(kKeyBytes, 0);
    unsigned int length = 0;
    static const char label[] = "Client Key";
    if (!HMAC(EVP_sha256(), salted.bytes.data(), kKeyBytes, reinterpret_cast<const unsigned char*>(label),
              sizeof label - 1, out.bytes.data(), &length) ||
        length != kKeyBytes)
        throw EDatabaseError("the role's password could not be derived");
}

Key Sha256(const Key& data)
{
    Key out(SHA256_DIGEST_LENGTH);
    SHA256(data.data(), data.size(), out.data());
    return out;
}

Key HmacSha256(const Key& key, const Key& message)
{
    Key out(kKeyBytes);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
              out.data(), &length) ||
        length != kKeyBytes)
        throw EDatabaseError("the role's password could not be checked");
    return out;
}

Key KeyOf(const Value& v)
{
    if (v.IsNull()) return {};
    const zorva::Bytes b = v.AsBytes();
    return Key(b.begin(), b.end());
}

// Runs `body` inside a savepoint of its own when a transaction is open, so a failure leaves it usable.
template <typename Body> void InSavepoint(PGconn* conn, Body body)
{
    auto command = [conn](const char* sql) {
        PGresult* r = PQexec(conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw pg::ConnectionError(conn, false);
    };
    if (PQtransactionStatus(conn) != PQTRANS_INTRANS) {
        body();
        return;
    }
    command("SAVEPOINT zorva_role");
    try {
        body();
    } catch (...) {
        PGresult* r = PQexec(conn, "ROLLBACK TO SAVEPOINT zorva_role; RELEASE SAVEPOINT zorva_role");
        PQclear(r);
        throw;
    }
    command("RELEASE SAVEPOINT zorva_role");
}

// One statement with its values bound (text, or bytes for a Key), its rows read whole.
std::vector<std::vector<Value>> Ask(PGconn* conn, const std::string& sql, const std::string& text,
                                    const Key* bytes)
{
    const char* values[2] = {text.c_str(), bytes ? reinterpret_cast<const char*>(bytes->data()) : nullptr};
    const int lengths[2] = {static_cast<int>(text.size()), bytes ? static_cast<int>(bytes->size()) : 0};
    const int formats[2] = {0, 1};
    const Oid types[2] = {25 /* text */, 17 /* bytea */};
    PGresult* result = PQexecParams(conn, sql.c_str(), bytes ? 2 : 1, types, values, lengths, formats, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        // The server's words about the statement, which holds no password.
        EDatabaseError error = pg::FailureOf(result, conn, "SELECT", sql);
        PQclear(result);
        throw error;
    }
    std::vector<std::vector<Value>> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<Value> row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.push_back(
                PQgetisnull(result, r, c)
                    ? Value()
                    : pg::FromText(PQgetvalue(result, r, c), PQgetlength(result, r, c), PQftype(result, c)));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

} // namespace

namespace pg {

void CheckRolePassword(PGconn* conn, const std::string& role, const std::string& password)
{
    InSavepoint(conn, [&] {
        const auto challenge = Ask(
            conn, "SELECT salt, iterations, nonce FROM " + kSchema + ".role_challenge($1)", role, nullptr);
        if (challenge.empty()) {
            // A role without a password here is set on the server's word alone (its membership);
            // a password given for it has nothing to be checked against.
            if (password.empty()) return;
            throw OracleError(1919, "role '" + role + "' does not exist", "");
        }
        if (password.empty())
            throw OracleError(1979, "missing or invalid password for role '" + role + "'", "");
        const Key salt = KeyOf(challenge[0][0]);
        const auto iterations = challenge[0][1].AsInteger();
        const Key nonce = KeyOf(challenge[0][2]);
        if (salt.empty() || nonce.empty() || iterations < 1 || iterations > 10'000'000)
            throw OracleError(1979, "missing or invalid password for role '" + role + "'", "");
        Wiped clientKey;
        ClientKey(password, salt, static_cast<int>(iterations), clientKey);
        Key proof = HmacSha256(Sha256(clientKey.bytes), nonce);
        for (size_t i = 0; i < proof.size(); ++i)
            proof[i] ^= clientKey.bytes[i];
        const auto verdict =
            Ask(conn, "SELECT CAST(" + kSchema + ".role_verify($1, $2) AS integer)", role, &proof);
        const bool right = !verdict.empty() && !verdict[0][0].IsNull() && verdict[0][0].AsInteger() == 1;
        if (!right) throw OracleError(1979, "missing or invalid password for role '" + role + "'", "");
    });
}

} // namespace pg

void StoreRolePassword(PgConnection& connection, const std::string& role, const std::string& password)
{
    if (role.empty()) throw pg::OracleError(1937, "missing or invalid role name", "");
    Key salt(kSaltBytes);
    if (RAND_bytes(salt.data(), kSaltBytes) != 1)
        throw EDatabaseError("no random salt for the role's password");
    Wiped clientKey;
    ClientKey(password, salt, kIterations, clientKey);
    const Key stored = Sha256(clientKey.bytes);
    auto insert = connection.PrepareNative(
        "INSERT INTO " + kSchema +
        ".role_keys (role, salt, iterations, stored_key) "
        "VALUES (:ROLE, :SALT, :ITERATIONS, :STORED) ON CONFLICT (role) DO UPDATE SET salt = EXCLUDED.salt, "
        "iterations = EXCLUDED.iterations, stored_key = EXCLUDED.stored_key");
    insert->Bind("ROLE", Value(role), BindType::String);
    insert->Bind("SALT", Value::FromBytes(zorva::Bytes(salt.begin(), salt.end())), BindType::Blob);
    insert->Bind("ITERATIONS", Value(std::int64_t{kIterations}), BindType::Integer);
    insert->Bind("STORED", Value::FromBytes(zorva::Bytes(stored.begin(), stored.end())), BindType::Blob);
    insert->Execute();
}

} // namespace zorva
