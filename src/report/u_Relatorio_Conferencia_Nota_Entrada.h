// The window of the report "Conferência Notas Entrada": the filters the user fills in and the run
// that produces the report, on the report base window (preview, print and close buttons).
#pragma once

#include "src/forms/C_Print_Form.h"

namespace sup055 {

class TF_Relatorio_Conferencia_Nota_Entrada : public TF_Print_Form {
    Q_OBJECT
public:
    explicit TF_Relatorio_Conferencia_Nota_Entrada(QWidget* owner = nullptr);
    ~TF_Relatorio_Conferencia_Nota_Entrada() override;
};

} // namespace sup055
