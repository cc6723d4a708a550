// Shared helpers of the sample database tests: generating a file, opening it the way the module
// does (a Database of the ORACLE driver and Query objects) and reading whole results.
#pragma once

#include "platform/core/Exceptions.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/sqlite/OracleEngine.h"
#include "sampledb/SampleDatabase.h"
#include "sampledb/SampleRoutines.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zorva::sampledb::test {

// The role password of test databases: drawn once per run, so no password lives in the source.
inline const char* TestRolePassword()
{
    static const std::string password = [] {
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device device;
        std::string p;
        p += "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[device() % 26]; // an identifier begins with a letter
        for (int i = 1; i < 29; ++i)
            p += alphabet[device() % 36];
        return p;
    }();
    return password.c_str();
}

inline std::string Generate(const std::string& file, int invoices, std::uint64_t key = 1, bool empty = false)
{
    SampleOptions options;
    options.OutFile = file;
    options.Invoices = invoices;
    options.GeneratorKey = key;
    options.Empty = empty;
    options.RolePassword = TestRolePassword();
    CreateSampleDatabase(options);
    return file;
}

// A result read to the end: column names as the engine reports them, values per row.
struct Result {
    std::vector<std::string> Names;
    std::vector<std::vector<Value>> Rows;

    int Column(const std::string& name) const
    {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == name) return static_cast<int>(i);
        throw Exception("no column " + name);
    }
    const Value& At(size_t row, const std::string& name) const
    {
        return Rows.at(row).at(static_cast<size_t>(Column(name)));
    }
    std::vector<Value> ColumnValues(const std::string& name) const
    {
        std::vector<Value> values;
        for (size_t r = 0; r < Rows.size(); ++r)
            values.push_back(At(r, name));
        return values;
    }
    bool Any(const std::function<bool(size_t row)>& test) const
    {
        for (size_t r = 0; r < Rows.size(); ++r)
            if (test(r)) return true;
        return false;
    }
};

// One database file opened as the module opens its connection, under a name of its own.
class SampleDb {
public:
    explicit SampleDb(const std::string& file, const std::string& name = "SAMPLE_DB")
    {
        RegisterOracleEngine();
        RegisterSampleRoutines();
        database_.SetDatabaseName(name);
        database_.DriverName = "ORACLE";
        database_.Params.SetValue("SERVER NAME", file);
        database_.Params.SetValue("USER NAME", "ZORVA");
        database_.Open();
    }

    Result Run(const std::string& sql, const std::function<void(Query&)>& bind = {})
    {
        Query q;
        q.SetDatabaseName(database_.DatabaseName());
        q.SQL().SetText(sql);
        if (bind) bind(q);
        q.Open();
        Result result;
        for (int i = 0; i < q.FieldCount(); ++i)
            result.Names.push_back(q.Fields(i).FieldName());
        for (; !q.Eof(); q.Next()) {
            std::vector<Value> row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.Fields(i).AsValue());
            result.Rows.push_back(std::move(row));
        }
        q.Close();
        return result;
    }

    void Exec(const std::string& sql, const std::function<void(Query&)>& bind = {})
    {
        Query q;
        q.SetDatabaseName(database_.DatabaseName());
        q.SQL().SetText(sql);
        if (bind) bind(q);
        q.ExecSQL();
    }

    Database& Db() { return database_; }

private:
    Database database_;
};

} // namespace zorva::sampledb::test
