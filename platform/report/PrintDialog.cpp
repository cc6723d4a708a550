#include "platform/report/PrintDialog.h"

#include "platform/report/Report.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace zorva {

bool ExecPrintDialog(QPrinter& printer, QWidget* parent, bool pageRange)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, pageRange);
    return ExecDialog(dialog) == QDialog::Accepted;
}

PrintDialog::PrintDialog(QObject* parent, const char* name) : QObject(parent)
{
    setObjectName(QString::fromUtf8(name));
}

PrintDialog::~PrintDialog() = default;

QPrinter& PrintDialog::Printer()
{
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

bool PrintDialog::Execute(QWidget* parent)
{
    return ExecPrintDialog(Printer(), parent, PageRangeEnabled);
}

PrinterChooser PrintDialogChooser()
{
    return [](QPrinter& printer, Report&, bool showDialog) {
        return !showDialog || ExecPrintDialog(printer, QApplication::activeWindow(), true);
    };
}

} // namespace zorva
