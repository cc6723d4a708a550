// Helpers of the dialect tests: a fresh database file opened with the "ORACLE" driver, and short
// ways to run a text with binds and read its rows.
#pragma once

#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorva::test {

using Binds = std::vector<std::pair<std::string, Value>>;
using RowList = std::vector<std::vector<Value>>;

// The process id keeps test programs running side by side apart, and the counter separates the
// databases within one process. A process id can come round again, so a file left under the same
// name is removed first; remove does not complain when there is none.
inline std::string TempDbPath()
{
    static int counter = 0;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string name =
        "zorva-dialect-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".db";
    const auto path = dir / name;
    std::filesystem::remove(path);
    return path.string();
}

// Owns both the connection and its file. The unique_ptr member rules out copies, so two objects
// cannot end up deleting the same file.
struct OracleDb {
    std::string path = TempDbPath();
    std::unique_ptr<OracleConnection> conn;

    explicit OracleDb(const std::string& user = "ZORVA")
    {
        conn = std::make_unique<OracleConnection>(path, user, OpenMode::Create);
        // Skips waiting for the disk on each write. A crash could cost data, which does not matter
        // for a file that is deleted after the test.
        conn->ExecScript("PRAGMA synchronous=OFF");
    }
    ~OracleDb()
    {
        // The connection is closed before its file is removed; left to the member's own
        // destructor, it would close only after the removal.
        conn.reset();
        std::filesystem::remove(path);
    }

    static void BindAll(Statement& st, const Binds& binds)
    {
        for (const auto& [name, value] : binds)
            st.Bind(name, value);
    }

    std::int64_t Exec(const std::string& sql, const Binds& binds = {})
    {
        auto st = conn->Prepare(sql);
        BindAll(*st, binds);
        st->Execute();
        std::vector<Value> row;
        // A statement without columns has nothing to fetch. The rows of a query are read to the
        // end and dropped, so an error that shows up at a later row is still raised.
        while (st->ColumnCount() > 0 && st->Fetch(row)) {
        }
        return st->RowsAffected();
    }

    RowList Rows(const std::string& sql, const Binds& binds = {})
    {
        auto st = conn->Prepare(sql);
        BindAll(*st, binds);
        st->Execute();
        RowList rows;
        std::vector<Value> row;
        // Fetch refills the same vector, so a copy of it is kept for each row.
        while (st->Fetch(row))
            rows.push_back(row);
        return rows;
    }

    // The first column of the first row.
    Value One(const std::string& sql, const Binds& binds = {})
    {
        auto rows = Rows(sql, binds);
        if (rows.empty() || rows[0].empty()) throw std::runtime_error("no row for: " + sql);
        return rows[0][0];
    }

    std::vector<std::string> Columns(const std::string& sql)
    {
        // Prepares without executing, so a text with binds needs no values here.
        auto st = conn->Prepare(sql);
        std::vector<std::string> names;
        for (int i = 0; i < st->ColumnCount(); ++i)
            names.push_back(st->Column(i).Name);
        return names;
    }

    // Goes past the dialect translation straight to SQLite, so the text must use physical names: a
    // table S.T is the single quoted identifier "S.T".
    std::int64_t NativeInt(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failed prepare the handle is null: stepping it gives an error code, finalizing it does
        // nothing, and the caller gets -1, as it does when there is no row.
        EXPECT_EQ(sqlite3_prepare_v2(conn->Native(), sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(conn->Native());
        std::int64_t v = -1;
        if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }

    // Runs the text through Rows, so the error may arise at any stage from preparing to fetching.
    // The whole message must match; an exception of another type is not caught here.
    void ExpectError(const std::string& sql, const std::string& message, const Binds& binds = {})
    {
        try {
            Rows(sql, binds);
            ADD_FAILURE() << "no error for: " << sql;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), message) << sql;
        }
    }
};

} // namespace zorva::test
