// The texts the module's lookups hand to the dialog, one entry per line, read from where the module
// keeps them (the report window's _Texts.h).
#pragma once

#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

#include <string>
#include <vector>

namespace sup055::test {

// Every line of a lookup's text, the period lines included.
template <std::size_t N> std::vector<std::string> AllLines(const texts::TextLine (&lines)[N])
{
    std::vector<std::string> all;
    for (const texts::TextLine& line : lines)
        all.emplace_back(line.Text);
    return all;
}

inline const std::vector<std::string> kFornecedorLines = AllLines(texts::Pesquisa_Fornecedor);

inline const std::vector<std::string> kCategoriaLines = AllLines(texts::Pesquisa_Categoria);

inline const std::vector<std::string> kNotaLines = AllLines(texts::Pesquisa_Nota);

// The invoice lookup's lines without the two that limit the entry date.
inline std::vector<std::string> NotaLinesWithoutPeriod()
{
    std::vector<std::string> lines;
    for (const std::string& line : kNotaLines)
        if (line.find("DATA_ENTRADA  BETWEEN") == std::string::npos) lines.push_back(line);
    return lines;
}

// Lines as a query's text holds them: each followed by CR LF.
inline std::string Crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace sup055::test
