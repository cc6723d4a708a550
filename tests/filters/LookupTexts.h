// The texts the module's lookups hand to the dialog, as the report's filter window documents them
// (one entry per line, blanks included), kept here apart from the module's own copy.
#pragma once

#include <string>
#include <vector>

namespace sup055::test {

inline const std::vector<std::string> kFornecedorLines = {
    "SELECT razao_social \"Razão Social\", Codigo_Fornecedor \"Código\"",
    "  FROM ZORVA_MAT.Fornecedor",
    " WHERE razao_social like :wordsearch ",
};

inline const std::vector<std::string> kCategoriaLines = {
    "SELECT DESCRICAO \"Descrição\", SEQUENCIAL_CATEGORIA_ENTRADA \"Sequencial\"",
    "  FROM ZORVA_MAT.Categoria_nota_entrada",
    " WHERE DESCRICAO like :wordsearch ",
};

// clang-format off
inline const std::vector<std::string> kNotaLines = {
    "SELECT Nota_Entrada \"Nota\", Serie \"Série\", Especie \"Esp.\", Data_Entrada \"Entrada\", Codigo_Empresa \"Empresa\"  ",
    "      FROM (",
    "      SELECT  NOTA_ENTRADA.Nota_entrada",
    "             ,NOTA_ENTRADA.Serie",
    "             ,NOTA_ENTRADA.Especie",
    "             ,NOTA_ENTRADA.Data_Entrada",
    "             ,NOTA_ENTRADA.Codigo_Empresa",
    "        FROM ZORVA_MAT.ITEM_ENTRADA,",
    "             ZORVA_MAT.NOTA_ENTRADA,",
    "             ZORVA_MAT.FORNECEDOR,",
    "             ZORVA_MAT.MATERIAL,",
    "             ZORVA_MAT.ALMOXARIFADO,",
    "             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,",
    "             ZORVA_GER.OBJETO_CUSTO OBJ,",
    "             ZORVA_GER.EMPENHO EMP",
    "       WHERE ITEM_ENTRADA.SEQUENCIAL_NOTA_ENTRADA      = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA",
    "         AND FORNECEDOR.CODIGO_FORNECEDOR              = NOTA_ENTRADA.CODIGO_FORNECEDOR",
    "         AND MATERIAL.CODIGO_MATERIAL                  = ITEM_ENTRADA.CODIGO_MATERIAL",
    "         AND ITEM_ENTRADA.CODIGO_ALMOXARIFADO          > 0",
    "         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO          = ITEM_ENTRADA.CODIGO_ALMOXARIFADO",
    "         AND C.SEQUENCIAL_CATEGORIA_ENTRADA            = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA",
    "         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO          = OBJ.CODIGO_OBJETO_CUSTO (+)",
    "         AND NOTA_ENTRADA.CODIGO_EMPENHO               = EMP.CODIGO_EMPENHO (+)",
    "         AND NOTA_ENTRADA.CODIGO_FORNECEDOR            = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)",
    "         AND NOTA_ENTRADA.CODIGO_EMPRESA               = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)",
    "         AND NOTA_ENTRADA.ORIGEM                       IN ('M', 'D')",
    "         AND C.devolucao                               = 0",
    "         AND NOT EXISTS ( select 1 from zorva_ven.devolucao_cliente d",
    "                           where d.sequencial_nota_entrada = NOTA_ENTRADA.sequencial_nota_entrada )",
    "       AND NOTA_ENTRADA.DATA_ENTRADA  BETWEEN :DATA_INICIAL AND :DATA_FINAL ",
    "      UNION ALL",
    "      SELECT  NOTA_ENTRADA.Nota_entrada",
    "             ,NOTA_ENTRADA.Serie",
    "             ,NOTA_ENTRADA.Especie",
    "             ,NOTA_ENTRADA.Data_Entrada",
    "             ,NOTA_ENTRADA.Codigo_Empresa",
    "        FROM ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO, ZORVA_MAT.NOTA_ENTRADA,",
    "             ZORVA_FIN.CLIENTE, ZORVA_VEN.PRODUTO, ZORVA_MAT.ALMOXARIFADO,",
    "             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,",
    "             ZORVA_GER.OBJETO_CUSTO OBJ,",
    "             ZORVA_GER.EMPENHO EMP",
    "       WHERE ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_NOTA_ENTRADA = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA",
    "         AND CLIENTE.CODIGO_CLIENTE                         = NOTA_ENTRADA.CODIGO_CLIENTE",
    "         AND PRODUTO.SEQUENCIAL_PRODUTO                     = ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_PRODUTO",
    "         AND ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO     > 0",
    "         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO               = ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO",
    "         AND C.SEQUENCIAL_CATEGORIA_ENTRADA                 = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA",
    "         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO               = OBJ.CODIGO_OBJETO_CUSTO (+)",
    "         AND NOTA_ENTRADA.CODIGO_EMPENHO                    = EMP.CODIGO_EMPENHO (+)",
    "         AND NOTA_ENTRADA.CODIGO_FORNECEDOR                 = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)",
    "         AND NOTA_ENTRADA.CODIGO_EMPRESA                    = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)",
    "         AND NOTA_ENTRADA.ORIGEM                            = 'M'",
    "       AND NOTA_ENTRADA.DATA_ENTRADA  BETWEEN :DATA_INICIAL AND :DATA_FINAL ",
    ")x",
    "ORDER BY x.Nota_entrada",
};
// clang-format on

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
