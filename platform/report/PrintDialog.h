// The system print dialog, shown in one place and always through the modal seam (platform/ui/Modal.h),
// so tests answer it (choose "print to a PDF file") like every other modal showing. `PrintDialog` is
// the dialog as a component of a window: it keeps its printer between showings. `PrintDialogChooser`
// (Report.h) shows the same dialog before a report's print job.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace zorva {

// Shows the print dialog over `parent` for `printer`, offering a page range when asked; true when
// the user accepted it (the printer then holds the choice). `pageCount` bounds the pages the user
// may name (0 when the report has not been generated yet: any page number is taken, and pages past
// the end are simply not there). Printing to a file proposes the printer's document name as the
// file name, in the folder of the last file printed (the home folder at first).
bool ExecPrintDialog(QPrinter& printer, QWidget* parent, bool pageRange, int pageCount = 0);
// The file name the dialog proposes for `docName`.
QString ProposedPrintFileName(const QString& docName);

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
