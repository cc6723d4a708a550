// The default printer chooser: the system print dialog when the report asks for it.
#include "platform/report/Report.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QPrintDialog>

namespace zorva {

PrinterChooser PrintDialogChooser()
{
    return [](QPrinter& printer, Report&, bool showDialog) {
        if (!showDialog) return true;
        QPrintDialog dlg(&printer, QApplication::activeWindow());
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // Through the modal seam, like every modal showing (tests choose the printer there).
        return ExecDialog(dlg) == QDialog::Accepted;
    };
}

} // namespace zorva
