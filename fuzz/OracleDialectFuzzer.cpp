// libFuzzer target of the embedded engine's dialect: tokenizer, parser and rewrites on any text,
// then what the translation produced prepared and run (a bounded number of steps) on an
// in-memory SQLite database that carries the engine's functions, plus the number-format and LIKE
// helpers on pieces of the input. Failing with EDatabaseError is a normal outcome; a crash, a
// hang, a leak, undefined behaviour, or translated SQL that SQLite cannot even parse are findings.
// SYSDATE reads a stubbed clock that starts where the input says (the edges of years 1 and 9999
// among the choices) and moves at every reading, so date arithmetic meets the ends of the range.
//
// Built (fuzz/CMakeLists.txt, a clang build with ZORVA_FUZZ) and run by scripts/fuzz.sh.
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleFunctions.h"
#include "platform/sqlite/OracleLexer.h"
#include "platform/sqlite/OracleTranslator.h"
#include "platform/sqlite/Utf8Text.h"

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

// The stubbed clock: a start and a step per input, every reading one step later, always within
// 01/01/0001 .. 31/12/9999.
struct StubClock {
    double days = 0;
    double step = 0;

    void Reset(const std::string& input)
    {
        std::uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : input)
            h = (h ^ c) * 1099511628211ULL;
        static const double starts[] = {
            DateTime::Encode(1, 1, 1).Days(),      DateTime::Encode(1, 1, 31, 23, 59, 59).Days(),
            DateTime::Encode(1899, 12, 30).Days(), DateTime::Encode(2024, 2, 29, 12, 0, 0).Days(),
            DateTime::Encode(9999, 12, 1).Days(),  DateTime::Encode(9999, 12, 31, 23, 59, 59).Days()};
        days = starts[h % 6];
        step = static_cast<double>((h >> 8) % 200000) / 86400.0; // up to a little over two days
    }

    std::string Next()
    {
        static const double first = DateTime::Encode(1, 1, 1).Days();
        static const double last = DateTime::Encode(9999, 12, 31, 23, 59, 59).Days();
        if (days > last) days = first + (days - last);
        const std::string text = DateTime(days).ToIso();
        days += step;
        return text;
    }
};

StubClock& Clock()
{
    static StubClock clock;
    return clock;
}

sqlite3* Database()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_db_config(d, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(d, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        RegisterOracleFunctions(d);
        auto constant = [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); };
        for (const char* f : {"ZORVA.PKG_ZORVA.GET_EMPRESA", "ZORVA.PKG.F", "ORA_USER"})
            sqlite3_create_function_v2(d, f, -1, SQLITE_UTF8, nullptr, constant, nullptr, nullptr, nullptr);
        auto sysdate = [](sqlite3_context* ctx, int, sqlite3_value**) {
            const std::string now = Clock().Next();
            sqlite3_result_text(ctx, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
        };
        sqlite3_create_function_v2(d, "ORA_SYSDATE", 0, SQLITE_UTF8, nullptr, sysdate, nullptr, nullptr,
                                   nullptr);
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
            // SYSDATE from the clock, USER as the engine gives it, binds of several kinds.
            static const char* const values[] = {"7", "-1.5", "2024-02-29 23:59:59", "abc", "0"};
            const auto& slots = step.text.slots;
            for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
                const int slot =
                    static_cast<size_t>(i) <= slots.size() ? slots[static_cast<size_t>(i) - 1] : 0;
                const std::string v = slot == static_cast<int>(HiddenParam::Sysdate) ? Clock().Next()
                                      : slot == static_cast<int>(HiddenParam::User)  ? std::string("ZORVA")
                                                                                     : values[slot % 5];
                sqlite3_bind_text(st, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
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
    Clock().Reset(text);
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
