// The system print dialog, shown in one place and always through the modal seam (platform/ui/Modal.h),
// so tests answer it (choose "print to a PDF file") like every other modal showing. `PrintDialog` is
// the dialog as a component of a window: it keeps its printer between showings. `PrintDialogChooser`
// (Report.h) shows the same dialog before a report's print job.
#pragma once

#include <QObject>

#include <memory>

class QPrinter;
class QWidget;

namespace zorva {

// Shows the print dialog over `parent` for `printer`, offering a page range when asked; true when
// the user accepted it (the printer then holds the choice).
bool ExecPrintDialog(QPrinter& printer, QWidget* parent, bool pageRange);

class PrintDialog : public QObject {
public:
    PrintDialog(QObject* parent, const char* name);
    ~PrintDialog() override;

    // Offers the choice of a page range.
    bool PageRangeEnabled = false;
    QPrinter& Printer();
    // True when the user accepted the dialog.
    bool Execute(QWidget* parent = nullptr);

private:
    std::unique_ptr<QPrinter> printer_;
};

} // namespace zorva
