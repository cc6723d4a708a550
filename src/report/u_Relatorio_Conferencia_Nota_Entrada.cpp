#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "src/host/Library.h"

namespace sup055 {

TF_Relatorio_Conferencia_Nota_Entrada::TF_Relatorio_Conferencia_Nota_Entrada(QWidget* owner)
    : TF_Print_Form(owner)
{
    SetName("F_Relatorio_Conferencia_Nota_Entrada");
    SetCaption(QStringLiteral("Notas Entrada"));
    SetClientSize(482, 211);
}

TF_Relatorio_Conferencia_Nota_Entrada::~TF_Relatorio_Conferencia_Nota_Entrada()
{
    // The module's reference never outlives the window it names (a modeless window the user closed).
    if (F_Relatorio_Conferencia_Nota_Entrada == this) F_Relatorio_Conferencia_Nota_Entrada = nullptr;
}

} // namespace sup055
