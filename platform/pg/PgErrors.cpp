// PostgreSQL's errors in Oracle's words. The kind comes from the SQLSTATE, never from the server's
// text; the server's text follows on the next line so that nothing it said is lost. The names in the
// Oracle texts (constraint, table, column) come from the error's own fields.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zorva::pg {
namespace {

// clang-format off
struct StateCode {
    const char* state; // SQLSTATE, or its class followed by "*"
    int ora;           // Oracle's number
    const char* text;  // Oracle's text; "%s" takes the object's name where Oracle names it
};

const StateCode kStates[] = {
    {"23505", 1,     "unique constraint (%s) violated"},
    {"23502", 1400,  "cannot insert NULL into (%s)"},
    {"23514", 2290,  "check constraint (%s) violated"},
    {"23503", 2291,  "integrity constraint (%s) violated - parent key not found"},
    {"42P01", 942,   "table or view does not exist"},
    {"42703", 904,   "%s: invalid identifier"},
    {"42883", 904,   "%s: invalid identifier"},
    {"3F000", 904,   "%s: invalid identifier"},
    {"42702", 918,   "column ambiguously defined"},
    {"42P07", 955,   "name is already used by an existing object"},
    {"42710", 955,   "name is already used by an existing object"},
    {"42601", 900,   "invalid SQL statement"},
    {"42803", 979,   "not a GROUP BY expression"},
    {"42501", 1031,  "insufficient privileges"},
    {"22P02", 1722,  "invalid number"},
    {"22007", 1861,  "literal does not match format string"},
    {"22008", 1861,  "literal does not match format string"},
    {"22003", 1426,  "numeric overflow"},
    {"22012", 1476,  "divisor is equal to zero"},
    {"22023", 6502,  "PL/SQL: numeric or value error"},
    {"22001", 12899, "value too large for column"},
    {"21000", 1427,  "single-row subquery returns more than one row"},
    {"55P03", 54,    "resource busy and acquire with NOWAIT specified or timeout expired"},
    {"40P01", 60,    "deadlock detected while waiting for resource"},
    {"40001", 8177,  "can't serialize access for this transaction"},
    {"57014", 1013,  "user requested cancel of current operation"},
    {"28P01", 1017,  "invalid username/password; logon denied"},
    {"28000", 1017,  "invalid username/password; logon denied"},
    {"3D000", 12514, "TNS:listener does not currently know of service requested in connect descriptor"},
    {"57P03", 1033,  "ORACLE initialization or shutdown in progress"},
    {"57P*",  3113,  "end-of-file on communication channel"},
    {"08*",   3113,  "end-of-file on communication channel"},
    {"53300", 18,    "maximum number of sessions exceeded"},
    {"53*",   4031,  "unable to allocate shared memory"},
};
// clang-format on

const StateCode* Find(const char* state)
{
    for (const StateCode& s : kStates) {
        const size_t n = std::strlen(s.state);
        if (s.state[n - 1] == '*' ? std::strncmp(state, s.state, n - 1) == 0
                                  : std::strcmp(state, s.state) == 0)
            return &s;
    }
    return nullptr;
}

std::string Field(const PGresult* result, int field)
{
    const char* s = PQresultErrorField(result, field);
    return s ? s : "";
}

// The name at the place of the text the server points at (its position counts characters from 1):
// an identifier, with its qualifier, or a quoted one. Oracle writes it in capitals, quoted.
std::string NameAt(const std::string& text, int position)
{
    auto continuation = [&](size_t k) { return (static_cast<unsigned char>(text[k]) & 0xc0) == 0x80; };
    size_t i = 0;
    for (int skip = position - 1; skip > 0 && i < text.size(); --skip) {
        ++i;
        while (i < text.size() && continuation(i))
            ++i;
    }
    if (i >= text.size()) return "";
    if (text[i] == '"') {
        const size_t close = text.find('"', i + 1);
        return close == std::string::npos ? "" : text.substr(i, close - i + 1);
    }
    size_t j = i;
    auto isName = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '#' || c == '.' || c >= 0x80;
    };
    while (j < text.size() && isName(static_cast<unsigned char>(text[j])))
        ++j;
    if (j == i) return "";
    std::string out;
    size_t start = i;
    for (;;) {
        const size_t dot = text.find('.', start);
        const size_t end = dot == std::string::npos || dot >= j ? j : dot;
        if (!out.empty()) out += ".";
        out += "\"" + UpperAscii(text.substr(start, end - start)) + "\"";
        if (end == j) break;
        start = end + 1;
    }
    return out;
}

// The first name the server's text quotes ("column "x" does not exist"): the one thing its words
// carry that no field does. Oracle writes it in capitals, quoted.
std::string QuotedName(const std::string& message)
{
    const size_t open = message.find('"');
    if (open == std::string::npos) return "";
    const size_t close = message.find('"', open + 1);
    if (close == std::string::npos) return "";
    return "\"" + UpperAscii(message.substr(open + 1, close - open - 1)) + "\"";
}

bool WantsName(const std::string& format)
{
    return format.find("%s") != std::string::npos;
}

bool IsStateChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A refused login's message as libpq writes it when verbose (Login): "...failed: FATAL:  3D000:
// database "x" does not exist", then its other lines (LOCATION ...). Gives the SQLSTATE of the last
// error the server sent ("" when none came from a server) and sets `message` to the text as libpq
// writes it by default: without the SQLSTATE and the lines after that error's own.
std::string LoginState(std::string& message)
{
    std::string state;
    size_t at = std::string::npos;
    for (size_t i = message.find(":  "); i != std::string::npos; i = message.find(":  ", i + 1)) {
        const size_t c = i + 3;
        if (c + 7 <= message.size() && message.compare(c + 5, 2, ": ") == 0 &&
            std::all_of(message.begin() + static_cast<std::ptrdiff_t>(c),
                        message.begin() + static_cast<std::ptrdiff_t>(c + 5), IsStateChar))
            at = c;
    }
    if (at == std::string::npos) return state;
    state = message.substr(at, 5);
    message.erase(at, 7);
    const size_t end = message.find('\n', at);
    if (end != std::string::npos) message.erase(end);
    return state;
}

EDatabaseError Make(int ora, const std::string& text, const std::string& server)
{
    char num[16];
    std::snprintf(num, sizeof num, "ORA-%05d", ora);
    std::string message = std::string(num) + ": " + text;
    if (!server.empty()) message += "\n" + server;
    return EDatabaseError(message, ora);
}

} // namespace

EDatabaseError ErrorOf(const PGresult* result, const std::string& verb, const std::string& text)
{
    const std::string state = Field(result, PG_DIAG_SQLSTATE);
    std::string server = Field(result, PG_DIAG_MESSAGE_PRIMARY);
    if (server.empty()) server = result ? PQresultErrorMessage(result) : "";
    while (!server.empty() && (server.back() == '\n' || server.back() == ' '))
        server.pop_back();
    const StateCode* code = Find(state.c_str());
    if (!code) return Make(600, "internal error code, arguments: [postgresql], [" + state + "]", server);

    int ora = code->ora;
    std::string format = code->text;
    // PostgreSQL reports a broken foreign key as one state; Oracle tells the child row without a
    // parent (insert, update) from the parent that still has children (delete).
    if (state == "23503" && verb == "DELETE") {
        ora = 2292;
        format = "integrity constraint (%s) violated - child record found";
    }
    std::string name;
    if (state == "23502") {
        name = "\"" + UpperAscii(Field(result, PG_DIAG_SCHEMA_NAME)) + "\".\"" +
               UpperAscii(Field(result, PG_DIAG_TABLE_NAME)) + "\".\"" +
               UpperAscii(Field(result, PG_DIAG_COLUMN_NAME)) + "\"";
    } else if (state.rfind("23", 0) == 0) {
        name = UpperAscii(Field(result, PG_DIAG_SCHEMA_NAME)) + "." +
               UpperAscii(Field(result, PG_DIAG_CONSTRAINT_NAME));
    } else if (WantsName(format)) {
        const std::string position = Field(result, PG_DIAG_STATEMENT_POSITION);
        if (!position.empty()) name = NameAt(text, std::atoi(position.c_str()));
        if (name.empty()) name = QuotedName(Field(result, PG_DIAG_MESSAGE_PRIMARY));
    }
    const size_t slot = format.find("%s");
    if (slot != std::string::npos) format.replace(slot, 2, name);
    return Make(ora, format, server);
}

EDatabaseError ConnectionError(const PGconn* conn, bool connecting)
{
    std::string server = conn ? PQerrorMessage(conn) : "out of memory";
    while (!server.empty() && (server.back() == '\n' || server.back() == ' '))
        server.pop_back();
    if (connecting) {
        // The server's refusal, by its SQLSTATE: a database that does not exist is not a server
        // that cannot be reached.
        const std::string state = LoginState(server);
        const StateCode* code = state.empty() ? nullptr : Find(state.c_str());
        if (code && !WantsName(code->text)) return Make(code->ora, code->text, server);
    }
    // Without one: a refused password is told by the server having asked for one, the rest is a
    // server that could not be reached.
    if (connecting && conn && PQconnectionNeedsPassword(conn))
        return Make(1017, "invalid username/password; logon denied", server);
    if (connecting && conn && PQconnectionUsedPassword(conn))
        return Make(1017, "invalid username/password; logon denied", server);
    if (connecting) return Make(12541, "TNS:no listener", server);
    // A connection still up refused what it was asked on our side (libpq's own limits).
    if (conn && PQstatus(conn) == CONNECTION_OK)
        return Make(600, "internal error code, arguments: [libpq]", server);
    return Make(3113, "end-of-file on communication channel", server);
}

EDatabaseError FailureOf(const PGresult* result, const PGconn* conn, const std::string& verb,
                         const std::string& text)
{
    return result && PQresultErrorField(result, PG_DIAG_SQLSTATE) ? ErrorOf(result, verb, text)
                                                                  : ConnectionError(conn, false);
}

PGconn* Login(const char* const* keys, const char* const* values)
{
    // libpq keeps a refused login's SQLSTATE to itself and writes it in the message only when told
    // to be verbose, which needs a connection object before the attempt: the attempt is started,
    // made verbose and made again whole (libpq's own waits and its tries of each host and address).
    // The first, left before it sends anything, costs the server nothing it logs.
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) return conn;
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    PQreset(conn);
    if (PQstatus(conn) == CONNECTION_OK) PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    return conn;
}

EDatabaseError OracleError(int ora, const std::string& text, const std::string& technical)
{
    return Make(ora, text, technical);
}

} // namespace zorva::pg
