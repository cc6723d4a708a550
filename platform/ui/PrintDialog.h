// The system print dialog as a component of a window: it keeps its printer between showings and
// shows the dialog through the modal seam, so tests choose the printer (a PDF file) themselves.
#pragma once

#include <QObject>

#include <memory>

class QPrinter;

namespace zorva {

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
