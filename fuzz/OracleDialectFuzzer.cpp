// libFuzzer target of the embedded engine's dialect: tokenizer, parser and rewrites on any text,
// then what the translation produced prepared and run (a bounded number of steps) on an
// in-memory SQLite database that carries the engine's functions, plus the number-format and LIKE
// helpers on pieces of the input. Failing with EDatabaseError is a normal outcome; a crash, a
// hang, a leak, undefined behaviour, or translated SQL that SQLite cannot even parse are findings.
//
// Built and run by scripts/fuzz.sh (clang, outside the CMake build).
#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleFunctions.h"
#include "platform/sqlite/OracleLexer.h"
#include "platform/sqlite/OracleTranslator.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace zorva;
using namespace zorva::oracle;

class FuzzCatalog : public Catalog {
public:
    std::optional<std::string> ResolveTable(const std::string& name) override
    {
        if (name == "DUAL") return std::string("DUAL");
        if (name == "A" || name == "B" || name == "C") return PhysicalTableName("S", name);
        return std::nullopt;
    }
    std::vector<std::string> Columns(const std::string& physical) override
    {
        if (physical == "S.A" || physical == "S.B") return {"ID", "X", "K"};
        if (physical == "S.C") return {"Y", "NOME"};
        return {};
    }
    std::optional<RoutineInfo> FindRoutine(const std::string& name) override
    {
        if (name == "ZORVA.PKG_ZORVA.GET_EMPRESA") return RoutineInfo{name, 0, 0, true};
        if (name == "ZORVA.PKG.F") return RoutineInfo{name, 1, 2, true};
        if (name == "ZORVA.PKG.P") return RoutineInfo{name, 0, 1, false};
        return std::nullopt;
    }
    std::string CurrentSchema() override { return "ZORVA"; }
};

sqlite3* Database()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_db_config(d, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(d, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        RegisterOracleFunctions(d);
        auto constant = [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); };
        for (const char* f : {"ZORVA.PKG_ZORVA.GET_EMPRESA", "ZORVA.PKG.F", "ORA_SYSDATE", "ORA_USER"})
            sqlite3_create_function_v2(d, f, -1, SQLITE_UTF8, nullptr, constant, nullptr, nullptr, nullptr);
        sqlite3_exec(d,
                     "CREATE TABLE \"S.A\" (ID NUMERIC, X NUMERIC, K TEXT);"
                     "CREATE TABLE \"S.B\" (ID NUMERIC, X NUMERIC, K TEXT);"
                     "CREATE TABLE \"S.C\" (Y NUMERIC, NOME TEXT);"
                     "CREATE VIEW DUAL AS SELECT 'X' AS DUMMY;"
                     "INSERT INTO \"S.A\" VALUES (1, 10, 'S'), (2, NULL, 'abc'), (3, 0.5, NULL);"
                     "INSERT INTO \"S.B\" VALUES (1, 10, 'S'), (4, 40, '');"
                     "INSERT INTO \"S.C\" VALUES (100, 'c100');",
                     nullptr, nullptr, nullptr);
        // Every statement stops after a bounded amount of work.
        sqlite3_progress_handler(
            d, 10000, [](void*) { return 1; }, nullptr);
        return d;
    }();
    return db;
}

void RunTranslated(const Program& program)
{
    sqlite3* db = Database();
    for (const Step& step : program.steps) {
        if (step.text.sql.empty()) continue;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, step.text.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            const std::string msg = sqlite3_errmsg(db);
            // The printer must always write SQL that SQLite can parse.
            if (msg.find("syntax error") != std::string::npos ||
                msg.find("unrecognized token") != std::string::npos) {
                std::fprintf(stderr, "translated SQL does not parse: %s\n%s\n", msg.c_str(),
                             step.text.sql.c_str());
                std::abort();
            }
            sqlite3_finalize(st);
            continue;
        }
        // Only reads run: the schema stays the same for every input.
        if (sqlite3_stmt_readonly(st)) {
            for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i)
                sqlite3_bind_text(st, i, "7", 1, SQLITE_STATIC);
            for (int rows = 0; rows < 50 && sqlite3_step(st) == SQLITE_ROW; ++rows) {
            }
        }
        sqlite3_finalize(st);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)Tokenize(text);
    } catch (const EDatabaseError&) {
    }
    FuzzCatalog catalog;
    try {
        const Program program = Translate(text, catalog);
        RunTranslated(program);
    } catch (const EDatabaseError&) {
    }
    // The runtime helpers on halves of the input.
    const std::string first = text.substr(0, size / 2), second = text.substr(size / 2);
    try {
        (void)FormatNumberModel(static_cast<double>(size) * (size % 2 ? -1.37 : 12.5), first.substr(0, 40));
    } catch (const EDatabaseError&) {
    }
    try {
        (void)OracleLike(second, first, size % 3 ? U"\\" : U"");
    } catch (const EDatabaseError&) {
    }
    (void)UpperText(text);
    (void)LowerText(text);
    return 0;
}
