// zorva sql: runs one statement or block on a database (a file or a server) and prints the result as
// tab-separated lines (column names first). NULL prints as an empty field, numbers as Oracle's TO_CHAR prints
// them, dates as YYYY-MM-DD HH:MM:SS. Control characters of the data print escaped (\t, \n, \r,
// \xHH, \u0080..\u009F, and \\ for the backslash itself), so stored text can neither break the
// one-row-a-line layout nor drive the terminal.
#include "apps/zorva/Commands.h"
#include "apps/zorva/HostDatabase.h"
#include "apps/zorva/Printable.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <iostream>
#include <iterator>
#include <string_view>

namespace zorva::app {
namespace {

bool AllDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// -p values: an integer binds as integer, a decimal as float, DD/MM/YYYY as a date, the rest as text.
void BindCommandLineValue(Param& p, const std::string& name, const std::string& text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    const auto point = digits.find('.');
    std::int64_t i;
    double number = 0;
    if (AllDigits(digits) && TryStrToInt(text, i)) {
        p.SetAsInteger(i);
    } else if (point != std::string_view::npos && (AllDigits(digits.substr(0, point)) || point == 0) &&
               (AllDigits(digits.substr(point + 1)) || point + 1 == digits.size()) && digits.size() > 1) {
        // A decimal too large for a float is refused, not rounded to infinity nor bound as text.
        if (!TryParseDotNumber(text, number)) throw UsageError{"-p " + name + ": the number is out of range"};
        p.SetAsFloat(number);
    } else if (text.size() == 10 && text[2] == '/' && text[5] == '/' && AllDigits(text.substr(0, 2)) &&
               AllDigits(text.substr(3, 2)) && AllDigits(text.substr(6))) {
        FormatSettings fs;
        fs.ShortDateFormat = "dd/mm/yyyy";
        DateTime d;
        if (TryStrToDateTime(text, d, fs))
            p.SetAsDate(d);
        else
            p.SetAsString(text);
    } else {
        p.SetAsString(text);
    }
}

std::string PrintValue(const Value& v)
{
    switch (v.Kind()) {
    case ValueKind::Null:
        return {};
    case ValueKind::Integer:
        return OracleNumberText(v.AsInteger());
    case ValueKind::Float:
        return OracleNumberText(v.AsFloat());
    case ValueKind::DateTime:
        return v.AsDateTime().ToIso();
    case ValueKind::Blob:
        return "<BLOB " + std::to_string(v.AsBytes().size()) + " bytes>";
    case ValueKind::Text:
        return Printable(v.AsString());
    }
    return {};
}

} // namespace

int SqlCommand(Args& args)
{
    const std::string dbPath = TakeDatabase(args);
    const auto paramArgs = args.TakeAll("-p");
    const auto rest = args.Positionals();
    if (dbPath.empty()) throw UsageError{"--db is required"};
    if (rest.size() > 1) throw UsageError{"give the SQL as one argument (quote it)"};
    std::string sql;
    if (rest.empty())
        sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    else
        sql = rest[0];

    try {
        HostDatabase host(dbPath);
        Query q;
        q.SetDatabaseName(host.Name());
        q.SQL().SetText(sql);
        for (const auto& pv : paramArgs) {
            const auto eq = pv.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError{"-p takes NAME=VALUE, not '" + pv + "'"};
            BindCommandLineValue(q.ParamByName(pv.substr(0, eq)), pv.substr(0, eq), pv.substr(eq + 1));
        }
        // A statement that describes columns is a query; everything else is executed.
        q.Open();
        if (q.FieldCount() == 0) {
            q.Close();
            return kExitOk;
        }
        std::string line;
        for (int i = 0; i < q.FieldCount(); ++i)
            line += (i ? "\t" : "") + Printable(q.Fields(i).FieldName());
        std::cout << line << '\n';
        for (; !q.Eof(); q.Next()) {
            line.clear();
            for (int i = 0; i < q.FieldCount(); ++i)
                line += (i ? "\t" : "") + PrintValue(q.Fields(i).AsValue());
            std::cout << line << '\n';
        }
        return kExitOk;
    } catch (const Exception& e) {
        std::cerr << "zorva sql: " << PrintableLines(e.Message()) << '\n';
        return kExitError;
    }
}

} // namespace zorva::app
