// The lookup dialog with search operators, later variant: as `TF_PesquisaGlobal2` (the shared design
// is in PesquisaOperadores.h), plus an initial order (`OrderField`), a ROWID column that is hidden
// and left out of the column list, a search that finds exactly one row accepting it at once, and
// the focus starting in the search box with its text selected.
//
// One shared instance, `F_PesquisaGlobal5`, created by the library's start-up block and freed by
// `LibExit`. No window of the module opens it: host programs are its callers.
#pragma once

#include "src/lookup/PesquisaOperadores.h"

namespace sup055 {

class TF_PesquisaGlobal5 : public TF_PesquisaOperadores {
public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5() override;

    // As TF_PesquisaGlobal2::Open; `DefaultField` counts every column, a ROWID column included, and
    // `OrderField` names the column of the first order (empty: the query's own).
    zorva::Value Open(const std::string& SQL, std::int32_t ResultField, std::int32_t DefaultField,
                      std::int32_t DefaultOperator, pgStyle Style, const std::string& OrderField);
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace sup055
