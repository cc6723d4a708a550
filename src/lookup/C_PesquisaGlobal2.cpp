/*
 * Fixes the shared operator lookup to variant Global2: Open hands everything to OpenList with no
 * order column, and the destructor clears the global pointer only when it names this instance.
 */
#include "src/lookup/C_PesquisaGlobal2.h"

namespace sup055 {

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner) : TF_PesquisaOperadores(Variant::Global2, owner)
{
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2()
{
    if (F_PesquisaGlobal2 == this) F_PesquisaGlobal2 = nullptr;
}

zorva::Value TF_PesquisaGlobal2::Open(const std::string& SQL, std::int32_t ResultField,
                                      std::int32_t DefaultField, std::int32_t DefaultOperator, pgStyle Style)
{
    return OpenList(SQL, ResultField, DefaultField, DefaultOperator, Style, std::string());
}

} // namespace sup055
