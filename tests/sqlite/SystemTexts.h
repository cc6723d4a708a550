// The module's own SQL texts as its windows and routines hold them, line breaks as the query's lines
// are joined ("\n"), read from where the module keeps them (the report window's _Texts.h), under the
// names the fixture tests use.
#pragma once

#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

namespace zorva::test {

// Report window: Q_Empresa, the company list.
inline const char* const kQEmpresa = sup055::texts::Q_Empresa;

// Report window: the supplier lookup.
inline const std::string kLookupFornecedor = sup055::texts::Joined(sup055::texts::Pesquisa_Fornecedor);

// Report window: the category lookup.
inline const std::string kLookupCategoria = sup055::texts::Joined(sup055::texts::Pesquisa_Categoria);

// Report window: the invoice lookup, both period fields filled.
inline const std::string kLookupNotaComPeriodo = sup055::texts::Joined(sup055::texts::Pesquisa_Nota, true);

// Report window: the invoice lookup, a period field blank (the two DATA_ENTRADA lines left out).
inline const std::string kLookupNotaSemPeriodo = sup055::texts::Joined(sup055::texts::Pesquisa_Nota, false);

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
