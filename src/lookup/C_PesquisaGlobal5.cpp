/*
 * Fixes the shared operator lookup to variant Global5: Open also hands the caller's OrderField to
 * OpenList, and the destructor clears the global pointer only when it names this instance.
 */
#include "src/lookup/C_PesquisaGlobal5.h"

namespace sup055 {

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner) : TF_PesquisaOperadores(Variant::Global5, owner)
{
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    if (F_PesquisaGlobal5 == this) F_PesquisaGlobal5 = nullptr;
}

zorva::Value TF_PesquisaGlobal5::Open(const std::string& SQL, std::int32_t ResultField,
                                      std::int32_t DefaultField, std::int32_t DefaultOperator, pgStyle Style,
                                      const std::string& OrderField)
{
    return OpenList(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField);
}

} // namespace sup055
