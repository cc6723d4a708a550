// Writes the module's SQL texts as seed inputs of the dialect's fuzzer: one file a text in the folder
// given, read from where the module keeps them, so the seeds follow every change of a text.
// fuzz/corpus keeps only the hand-made cases. Usage: fuzz_seed_texts FOLDER
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_seed_texts FOLDER\n", stderr);
        return 64;
    }
    for (const auto& text : sup055::texts::AllTexts()) {
        const std::string path = std::string(argv[1]) + "/text-" + text.Name + ".sql";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(text.Sql.data(), 1, text.Sql.size(), file) != text.Sql.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "fuzz_seed_texts: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
