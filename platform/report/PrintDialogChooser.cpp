// The default printer chooser: the system print dialog when the report asks for it.
#include "platform/report/Report.h"

#include <QApplication>
#include <QPrintDialog>

namespace zorva {

PrinterChooser PrintDialogChooser()
{
    return [](QPrinter& printer, Report&, bool showDialog) {
        if (!showDialog) return true;
        QPrintDialog dlg(&printer, QApplication::activeWindow());
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        return dlg.exec() == QDialog::Accepted;
    };
}

} // namespace zorva
