// The embedded engine's dialect (OracleDialect.h): one quoted name per table holding schema, dot and
// table; ?N parameters; the engine's own C functions (OracleFunctions.h) under the names the table
// gives; stored routines as SQL functions named by their dotted name; Oracle's type names as SQLite
// keeps them (its column affinity reads NUMBER as numeric, VARCHAR2 as text).
#include "platform/sqlite/OracleDialect.h"

#include <sqlite3.h>

namespace zorva::oracle {

namespace {

std::string Quoted(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out += '"';
}

bool IsSimpleIdent(std::string_view s)
{
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || s[0] == '_')) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return sqlite3_keyword_check(s.data(), static_cast<int>(s.size())) == 0;
}

class Sqlite final : public Dialect {
public:
    // SQLite matches names without regard to ASCII case either way.
    std::string Ident(std::string_view name) const override
    {
        return IsSimpleIdent(name) ? std::string(name) : Quoted(name);
    }
    std::string Table(std::string_view physical) const override { return Ident(physical); }
    std::string IndexName(std::string_view physicalIndex) const override { return Quoted(physicalIndex); }
    std::string Placeholder(int number) const override { return "?" + std::to_string(number); }
    std::string Call(std::string_view function, const std::vector<std::string>& args) const override
    {
        std::string s(function);
        s += '(';
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) s += ", ";
            s += args[i];
        }
        return s += ')';
    }
    std::string Routine(std::string_view dottedName, const std::string& args) const override
    {
        return Quoted(dottedName) + "(" + args + ")";
    }
    // SQLite has no LATERAL and would compute it for every row all the same.
    std::string SharedCallItem(const std::string&, const std::string&, const std::string&) const override
    {
        return {};
    }
    std::string SameOrBothNull(const std::string& a, const std::string& b) const override
    {
        return a + " IS " + b;
    }
    // SQLite lets an ON condition name any table written before it.
    std::string CommaJoin(bool) const override { return ", "; }
    // SQLite groups by sorting on the keys: its groups come out in their order.
    std::string GroupOrder(const std::vector<std::string>&) const override { return {}; }
    // SQLite's DISTINCT gives each row where it first comes.
    std::string FirstOccurrenceOrder(const std::string&) const override { return {}; }
    // SQLite reads each table by rowid and sorts keeping ties in the order they come.
    std::string StorageOrder(const std::string&) const override { return {}; }
    std::string ArrivalOrder() const override { return {}; }
    // A unary + keeps the group one expression instead of SQLite splitting WHERE into one long list.
    std::string ConditionGroup(const std::string& conditions) const override
    {
        return "+(" + conditions + ")";
    }
    std::string ColumnType(std::string_view type, const std::string& args) const override
    {
        return std::string(type) + args;
    }
    std::string SysdateDefault() const override
    {
        return "(strftime('%Y-%m-%d %H:%M:%S','now','localtime'))";
    }
    // DATE values are stored in one canonical form, so that they compare as Oracle's dates do.
    std::string DateColumnCheck(const std::string& column, const std::string& constraintName) const override
    {
        return " CONSTRAINT " + Quoted(constraintName) + " CHECK (" + column + " IS NULL OR " + column +
               " GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')";
    }
};

} // namespace

const Dialect& SqliteDialect()
{
    static const Sqlite dialect;
    return dialect;
}

} // namespace zorva::oracle
