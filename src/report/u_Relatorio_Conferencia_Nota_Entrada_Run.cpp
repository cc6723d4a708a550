// The report run: validation of the filters, the main query's text and parameters, the header texts
// and the output to the preview window or the printer.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

namespace sup055 {

void TF_Relatorio_Conferencia_Nota_Entrada::B_VisualizaClick(QObject* Sender)
{
    TF_Print_Form::B_VisualizaClick(Sender);
}

} // namespace sup055
