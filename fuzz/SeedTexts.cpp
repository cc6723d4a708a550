// Writes the seed inputs of the dialect's fuzzer into the folder given: the module's SQL texts, read
// from where the module keeps them (so the seeds follow every change of a text), and long texts
// built here, which mutation alone takes far too long to grow to: chains of a hundred thousand
// operators, deep nesting, long lists, many query blocks and outer-join conditions. fuzz/corpus
// keeps only the hand-made cases. Usage: fuzz_seed_texts FOLDER
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The long seeds: each well formed, so that the fuzzer starts from texts the translator takes in
// whole and mutates them from there.
std::vector<std::pair<std::string, std::string>> LongTexts()
{
    return {
        {"long-plus-chain", "SELECT 1" + Repeat(" + 1", 100000) + " FROM DUAL"},
        {"long-concat-chain", "SELECT K" + Repeat(" || 'a' || K", 50000) + " FROM A"},
        {"long-and-chain", "SELECT ID FROM A WHERE X = 1" + Repeat(" AND X <> ID", 50000)},
        {"long-or-chain", "SELECT ID FROM A WHERE K = 'S'" + Repeat(" OR K LIKE '%a_'", 40000)},
        {"long-nested-parens", "SELECT " + Repeat("(", 20000) + "1" + Repeat(")", 20000) + " FROM DUAL"},
        {"long-nested-nvl", "SELECT " + Repeat("NVL(", 5000) + "X" + Repeat(", 0)", 5000) + " FROM A"},
        {"long-nested-decode",
         "SELECT " + Repeat("DECODE(X, 0, ", 5000) + "ID" + Repeat(", X)", 5000) + " FROM A"},
        {"long-nested-subquery",
         Repeat("SELECT * FROM (", 3000) + "SELECT ID FROM A" + Repeat(") T", 3000)},
        {"long-in-list", "SELECT ID FROM A WHERE ID IN (0" + Repeat(", 1", 100000) + ")"},
        {"long-union-all", "SELECT ID FROM A" + Repeat(" UNION ALL SELECT ID FROM B", 20000)},
        {"long-outer-joins",
         "SELECT A.ID FROM A, B, C WHERE A.ID = B.ID(+)" + Repeat(" AND A.X = B.X(+) AND B.ID = C.Y(+)", 20000)},
        {"long-binds", "SELECT ID FROM A WHERE ID = :P0" + Repeat(" OR ID = :P1 OR X = DECODE(:P2, 0, X, :P2)", 20000)},
        {"long-block", "BEGIN" + Repeat(" ZORVA.PKG.P(1);", 30000) + " END;"},
        {"long-literal", "SELECT '" + Repeat("x''y", 200000) + "' FROM DUAL"},
    };
}

bool Write(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_seed_texts FOLDER\n", stderr);
        return 64;
    }
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const auto& text : sup055::texts::AllTexts())
        seeds.emplace_back("text-" + std::string(text.Name), text.Sql);
    for (auto& seed : LongTexts())
        seeds.push_back(std::move(seed));
    for (const auto& [name, sql] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name + ".sql";
        if (!Write(path, sql)) {
            std::fprintf(stderr, "fuzz_seed_texts: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
