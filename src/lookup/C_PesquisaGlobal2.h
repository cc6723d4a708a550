// The lookup dialog with search operators, earlier variant: the caller's SELECT is listed, searched
// on any of its columns with an operator ("Contendo" first) and a letter-case mode, ordered by a
// click on a column title, and the accepted row's column `ResultField` is returned. The one design
// it shares with `TF_PesquisaGlobal5` is in PesquisaOperadores.h.
//
// One shared instance, `F_PesquisaGlobal2`, created by the library's start-up block and freed by
// `LibExit`. No window of the module opens it: host programs are its callers.
#pragma once

#include "src/lookup/PesquisaOperadores.h"

namespace sup055 {

class TF_PesquisaGlobal2 : public TF_PesquisaOperadores {
public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal2() override;

    // Shows the list modally; the accepted row's column `ResultField` (from 1), or Null when the user
    // cancels. `DefaultField` and `DefaultOperator` (from 1) preselect the column and the operator.
    zorva::Value Open(const std::string& SQL, std::int32_t ResultField, std::int32_t DefaultField,
                      std::int32_t DefaultOperator, pgStyle Style);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

} // namespace sup055
