/*
 * Creates the printer on first use and lets each dialog edit that same object, so its settings
 * carry over.
 */
#include "platform/ui/PrintDialog.h"

#include "platform/ui/Modal.h"

#include <QPrintDialog>
#include <QPrinter>

namespace zorva {

PrintDialog::PrintDialog(QObject* parent, const char* name) : QObject(parent)
{
    setObjectName(QString::fromUtf8(name));
}

// Defined here because unique_ptr needs the complete QPrinter type to delete it.
PrintDialog::~PrintDialog() = default;

QPrinter& PrintDialog::Printer()
{
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

bool PrintDialog::Execute(QWidget* parent)
{
    QPrintDialog dialog(&Printer(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, PageRangeEnabled);
    return ExecDialog(dialog) == QDialog::Accepted;
}

} // namespace zorva
