// The module's own SQL texts as its windows and routines hold them, line breaks as the query's lines
// are joined ("\n"); trailing blanks of the lines are kept where the texts have them. The report's
// query texts are read from the report window's own source; the others are copies. Only the texts
// the fixture tests run are here.
#pragma once

#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

namespace zorva::test {

// Report window: Q_Empresa, the company list.
inline const char* const kQEmpresa = R"SQL(select * from(
select codigo_empresa,
       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social
from zorva_fis.empresa
where exists (select E.codigo_empresa
                from zorva_rh.funcionario_empresa E,
                     zorva_rh.funcionario F
               where F.username = USERNAME
                 and E.codigo_funcionario = F.codigo_funcionario
                 and E.codigo_empresa = empresa.codigo_empresa)
               union all
               select 0,'<Todas>' from dual
)order by  razao_social)SQL";

// Report window: the supplier lookup (third line begins and ends with one blank).
inline const char* const kLookupFornecedor = R"SQL(SELECT razao_social "Razão Social", Codigo_Fornecedor "Código"
  FROM ZORVA_MAT.Fornecedor
 WHERE razao_social like :wordsearch )SQL";

// Report window: the category lookup.
inline const char* const kLookupCategoria = R"SQL(SELECT DESCRICAO "Descrição", SEQUENCIAL_CATEGORIA_ENTRADA "Sequencial"
  FROM ZORVA_MAT.Categoria_nota_entrada
 WHERE DESCRICAO like :wordsearch )SQL";

// Report window: the invoice lookup, both period fields filled.
inline const char* const kLookupNotaComPeriodo = R"SQL(SELECT Nota_Entrada "Nota", Serie "Série", Especie "Esp.", Data_Entrada "Entrada", Codigo_Empresa "Empresa"  
      FROM (
      SELECT  NOTA_ENTRADA.Nota_entrada
             ,NOTA_ENTRADA.Serie
             ,NOTA_ENTRADA.Especie
             ,NOTA_ENTRADA.Data_Entrada
             ,NOTA_ENTRADA.Codigo_Empresa
        FROM ZORVA_MAT.ITEM_ENTRADA,
             ZORVA_MAT.NOTA_ENTRADA,
             ZORVA_MAT.FORNECEDOR,
             ZORVA_MAT.MATERIAL,
             ZORVA_MAT.ALMOXARIFADO,
             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,
             ZORVA_GER.OBJETO_CUSTO OBJ,
             ZORVA_GER.EMPENHO EMP
       WHERE ITEM_ENTRADA.SEQUENCIAL_NOTA_ENTRADA      = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA
         AND FORNECEDOR.CODIGO_FORNECEDOR              = NOTA_ENTRADA.CODIGO_FORNECEDOR
         AND MATERIAL.CODIGO_MATERIAL                  = ITEM_ENTRADA.CODIGO_MATERIAL
         AND ITEM_ENTRADA.CODIGO_ALMOXARIFADO          > 0
         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO          = ITEM_ENTRADA.CODIGO_ALMOXARIFADO
         AND C.SEQUENCIAL_CATEGORIA_ENTRADA            = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA
         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO          = OBJ.CODIGO_OBJETO_CUSTO (+)
         AND NOTA_ENTRADA.CODIGO_EMPENHO               = EMP.CODIGO_EMPENHO (+)
         AND NOTA_ENTRADA.CODIGO_FORNECEDOR            = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)
         AND NOTA_ENTRADA.CODIGO_EMPRESA               = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)
         AND NOTA_ENTRADA.ORIGEM                       IN ('M', 'D')
         AND C.devolucao                               = 0
         AND NOT EXISTS ( select 1 from zorva_ven.devolucao_cliente d
                           where d.sequencial_nota_entrada = NOTA_ENTRADA.sequencial_nota_entrada )
       AND NOTA_ENTRADA.DATA_ENTRADA  BETWEEN :DATA_INICIAL AND :DATA_FINAL 
      UNION ALL
      SELECT  NOTA_ENTRADA.Nota_entrada
             ,NOTA_ENTRADA.Serie
             ,NOTA_ENTRADA.Especie
             ,NOTA_ENTRADA.Data_Entrada
             ,NOTA_ENTRADA.Codigo_Empresa
        FROM ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO, ZORVA_MAT.NOTA_ENTRADA,
             ZORVA_FIN.CLIENTE, ZORVA_VEN.PRODUTO, ZORVA_MAT.ALMOXARIFADO,
             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,
             ZORVA_GER.OBJETO_CUSTO OBJ,
             ZORVA_GER.EMPENHO EMP
       WHERE ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_NOTA_ENTRADA = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA
         AND CLIENTE.CODIGO_CLIENTE                         = NOTA_ENTRADA.CODIGO_CLIENTE
         AND PRODUTO.SEQUENCIAL_PRODUTO                     = ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_PRODUTO
         AND ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO     > 0
         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO               = ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO
         AND C.SEQUENCIAL_CATEGORIA_ENTRADA                 = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA
         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO               = OBJ.CODIGO_OBJETO_CUSTO (+)
         AND NOTA_ENTRADA.CODIGO_EMPENHO                    = EMP.CODIGO_EMPENHO (+)
         AND NOTA_ENTRADA.CODIGO_FORNECEDOR                 = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)
         AND NOTA_ENTRADA.CODIGO_EMPRESA                    = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)
         AND NOTA_ENTRADA.ORIGEM                            = 'M'
       AND NOTA_ENTRADA.DATA_ENTRADA  BETWEEN :DATA_INICIAL AND :DATA_FINAL 
)x
ORDER BY x.Nota_entrada)SQL";

// Report window: the invoice lookup, a period field blank (the two DATA_ENTRADA lines left out).
inline const char* const kLookupNotaSemPeriodo = R"SQL(SELECT Nota_Entrada "Nota", Serie "Série", Especie "Esp.", Data_Entrada "Entrada", Codigo_Empresa "Empresa"  
      FROM (
      SELECT  NOTA_ENTRADA.Nota_entrada
             ,NOTA_ENTRADA.Serie
             ,NOTA_ENTRADA.Especie
             ,NOTA_ENTRADA.Data_Entrada
             ,NOTA_ENTRADA.Codigo_Empresa
        FROM ZORVA_MAT.ITEM_ENTRADA,
             ZORVA_MAT.NOTA_ENTRADA,
             ZORVA_MAT.FORNECEDOR,
             ZORVA_MAT.MATERIAL,
             ZORVA_MAT.ALMOXARIFADO,
             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,
             ZORVA_GER.OBJETO_CUSTO OBJ,
             ZORVA_GER.EMPENHO EMP
       WHERE ITEM_ENTRADA.SEQUENCIAL_NOTA_ENTRADA      = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA
         AND FORNECEDOR.CODIGO_FORNECEDOR              = NOTA_ENTRADA.CODIGO_FORNECEDOR
         AND MATERIAL.CODIGO_MATERIAL                  = ITEM_ENTRADA.CODIGO_MATERIAL
         AND ITEM_ENTRADA.CODIGO_ALMOXARIFADO          > 0
         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO          = ITEM_ENTRADA.CODIGO_ALMOXARIFADO
         AND C.SEQUENCIAL_CATEGORIA_ENTRADA            = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA
         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO          = OBJ.CODIGO_OBJETO_CUSTO (+)
         AND NOTA_ENTRADA.CODIGO_EMPENHO               = EMP.CODIGO_EMPENHO (+)
         AND NOTA_ENTRADA.CODIGO_FORNECEDOR            = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)
         AND NOTA_ENTRADA.CODIGO_EMPRESA               = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)
         AND NOTA_ENTRADA.ORIGEM                       IN ('M', 'D')
         AND C.devolucao                               = 0
         AND NOT EXISTS ( select 1 from zorva_ven.devolucao_cliente d
                           where d.sequencial_nota_entrada = NOTA_ENTRADA.sequencial_nota_entrada )
      UNION ALL
      SELECT  NOTA_ENTRADA.Nota_entrada
             ,NOTA_ENTRADA.Serie
             ,NOTA_ENTRADA.Especie
             ,NOTA_ENTRADA.Data_Entrada
             ,NOTA_ENTRADA.Codigo_Empresa
        FROM ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO, ZORVA_MAT.NOTA_ENTRADA,
             ZORVA_FIN.CLIENTE, ZORVA_VEN.PRODUTO, ZORVA_MAT.ALMOXARIFADO,
             ZORVA_MAT.CATEGORIA_NOTA_ENTRADA C,
             ZORVA_GER.OBJETO_CUSTO OBJ,
             ZORVA_GER.EMPENHO EMP
       WHERE ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_NOTA_ENTRADA = NOTA_ENTRADA.SEQUENCIAL_NOTA_ENTRADA
         AND CLIENTE.CODIGO_CLIENTE                         = NOTA_ENTRADA.CODIGO_CLIENTE
         AND PRODUTO.SEQUENCIAL_PRODUTO                     = ITEM_DEVOLUCAO_PRODUTO.SEQUENCIAL_PRODUTO
         AND ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO     > 0
         AND ALMOXARIFADO.CODIGO_ALMOXARIFADO               = ITEM_DEVOLUCAO_PRODUTO.CODIGO_ALMOXARIFADO
         AND C.SEQUENCIAL_CATEGORIA_ENTRADA                 = NOTA_ENTRADA.SEQUENCIAL_CATEGORIA_ENTRADA
         AND NOTA_ENTRADA.CODIGO_OBJETO_CUSTO               = OBJ.CODIGO_OBJETO_CUSTO (+)
         AND NOTA_ENTRADA.CODIGO_EMPENHO                    = EMP.CODIGO_EMPENHO (+)
         AND NOTA_ENTRADA.CODIGO_FORNECEDOR                 = DECODE(:FORNECEDOR, 0, NOTA_ENTRADA.CODIGO_FORNECEDOR, :FORNECEDOR)
         AND NOTA_ENTRADA.CODIGO_EMPRESA                    = DECODE(:CODIGO_EMPRESA, 0, NOTA_ENTRADA.CODIGO_EMPRESA, :CODIGO_EMPRESA)
         AND NOTA_ENTRADA.ORIGEM                            = 'M'
)x
ORDER BY x.Nota_entrada)SQL";

// Report queries: Q_RelatorioBackup, invoices with items.
inline const char* const kQRelatorioBackup = sup055::texts::Q_RelatorioBackup;

// Report queries: Q_RelatorioSemItens, invoices with or without items.
inline const char* const kQRelatorioSemItens = sup055::texts::Q_RelatorioSemItens;

// Report queries: Q_Nota_Entrada_Custo.
inline const char* const kQNotaEntradaCusto = sup055::texts::Q_Nota_Entrada_Custo;

// Report queries: Q_Custo_Titulo_Pagar.
inline const char* const kQCustoTituloPagar = sup055::texts::Q_Custo_Titulo_Pagar;

// Report queries: Q_Tributacao, the tax summary (first line begins with one blank).
inline const char* const kQTributacao = sup055::texts::Q_Tributacao;

// Report queries: Q_Objeto_Custo_Empenho, cost objects of one item line.
inline const char* const kQObjetoCustoEmpenho = sup055::texts::Q_Objeto_Custo_Empenho;

} // namespace zorva::test
