#include "platform/report/PrintDialog.h"

#include "platform/report/Report.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace zorva {

namespace {

// The folder of the last file printed, for this run of the program.
QString& LastPrintFolder()
{
    static QString folder;
    return folder;
}

// The highest page number a user may type while the report's length is not known yet.
constexpr int kAnyPage = 999999;

} // namespace

QString ProposedPrintFileName(const QString& docName)
{
    QString name = docName.trimmed();
    // A name is one file, whatever the document calls itself.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("Relatório");
    const QString folder = LastPrintFolder().isEmpty() ? QDir::homePath() : LastPrintFolder();
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

bool ExecPrintDialog(QPrinter& printer, QWidget* parent, bool pageRange, int pageCount)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, pageRange);
    // Without the bounds the dialog refuses every typed list of pages.
    const int last = pageCount > 0 ? pageCount : kAnyPage;
    dialog.setMinMax(1, last);
    if (printer.fromPage() == 0) printer.setFromTo(1, last);
    // The dialog's own proposal is "<name>.pdf" in the working or home folder, and only on some
    // platforms: the file field gets ours instead, unless the printer already names a file.
    if (printer.outputFileName().isEmpty())
        if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            file->setText(ProposedPrintFileName(printer.docName()));
    const bool accepted = ExecDialog(dialog) == QDialog::Accepted;
    if (accepted && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        LastPrintFolder() = QFileInfo(printer.outputFileName()).absolutePath();
    return accepted;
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
    // A caller that knows the report's pages says so with the printer's range (1 to the last page).
    return [](QPrinter& printer, Report&, bool showDialog) {
        const int pageCount = printer.fromPage() == 1 ? printer.toPage() : 0;
        return !showDialog || ExecPrintDialog(printer, QApplication::activeWindow(), true, pageCount);
    };
}

} // namespace zorva
