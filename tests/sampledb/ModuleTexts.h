// The module's own SQL texts, exactly as its windows and routines send them, so the tests run the
// sample database against what the module really asks of it.
#pragma once

#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

namespace zorva::sampledb::texts {

inline constexpr const char* kCompanyList = sup055::texts::Q_Empresa;

inline const std::string kSupplierLookup = sup055::texts::Joined(sup055::texts::Pesquisa_Fornecedor);

inline const std::string kCategoryLookup = sup055::texts::Joined(sup055::texts::Pesquisa_Categoria);

// The invoice lookup, both period fields filled.
inline const std::string kInvoiceLookup = sup055::texts::Joined(sup055::texts::Pesquisa_Nota, true);

inline constexpr const char* kReportWithItems = sup055::texts::Q_RelatorioBackup;

inline constexpr const char* kInvoiceCostDistribution = sup055::texts::Q_Nota_Entrada_Custo;

inline constexpr const char* kTitleCostDistribution = sup055::texts::Q_Custo_Titulo_Pagar;

inline constexpr const char* kTaxSummary = sup055::texts::Q_Tributacao;

inline constexpr const char* kItemCostObjects = sup055::texts::Q_Objeto_Custo_Empenho;

inline constexpr const char* kReportWithoutItems = sup055::texts::Q_RelatorioSemItens;

} // namespace zorva::sampledb::texts
