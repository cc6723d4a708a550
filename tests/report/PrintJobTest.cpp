// Long print jobs: the progress callback between pages and rows, a cancel that leaves no file (and an
// old one as it was), the progress window driven through the modal seam, exactly the pages a
// printer asks for, and what the print dialog proposes.
#include "ReportFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/report/PrintDialog.h"
#include "platform/report/ReportProgressForm.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace zorva;
using zorva::test::ReportFixture;

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<" + program + " failed>";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page numbers a PDF holds, read from the "Page N" each page prints.
std::vector<int> PagesIn(const QString& pdf)
{
    std::vector<int> pages;
    const QString text = RunTool("pdftotext", {pdf, "-"});
    for (const QString& page : text.split(QChar('\f'), Qt::SkipEmptyParts)) {
        const auto m = QRegularExpression("Page (\\d+)").match(page);
        if (m.hasMatch()) pages.push_back(m.captured(1).toInt());
    }
    return pages;
}

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// `totals`: the footer prints "Page N of M", so pages are set aside and written once M is known.
std::string Layout(bool totals)
{
    return R"({ "pipeline": "main", )" + zorva::test::A4Setup() + R"(,
      "bands": [
        {"type": "detail", "height": 10, "components": [
          {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 60, "height": 5}]},
        {"type": "footer", "height": 10, "components": [
          {"type": "systemVariable", "varType": ")" +
           std::string(totals ? "pageNoDesc" : "pageNo") +
           R"(", "left": 0, "top": 0, "width": 40, "height": 5}]}]})";
}

} // namespace

class PrintJob : public ReportFixture {
protected:
    // `count` rows of 10 mm: 25 rows a page.
    void Rows(int count, bool totals = true)
    {
        rows.Rows.clear();
        rows.Columns = {"NAME"};
        for (int i = 1; i <= count; ++i)
            rows.AddRow({"row " + std::to_string(i)});
        Load(Layout(totals));
    }
    QString PrintPdf(const QString& name)
    {
        const QString file = dir.filePath(name);
        report->DeviceType = "PDF";
        report->PdfFileName = file.toStdString();
        report->Print();
        return file;
    }
    // Through QPdfWriter, a device that takes pages only once their totals are filled in.
    QString PrintQtPdf(const QString& name)
    {
        const QString file = dir.filePath(name);
        QtPdfDevice device(file);
        report->PrintTo({&device});
        return file;
    }
    QTemporaryDir dir;
};

// The engine's PDF writer fills page totals in at the end, so it takes each page as it is generated;
// a device that cannot gets the pages set aside once the last one exists ("writing").
TEST_F(PrintJob, EveryJobTellsItsPagesAndTheMainPipelinesRowsAsItGoes)
{
    struct Case {
        const char* name;
        bool totals, setAside;
    } cases[] = {{"streamed", false, false},
                 {"page totals, filled in at the end", true, false},
                 {"page totals: generated, then written", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows(60, c.totals);
        std::vector<ReportProgress> told;
        report->OnProgress = [&](const ReportProgress& p) {
            told.push_back(p);
            return true;
        };
        const QString file = c.setAside ? PrintQtPdf("told.pdf") : PrintPdf("told.pdf");
        ASSERT_FALSE(told.empty());
        int lastPage = 0;
        std::int64_t lastRow = 0;
        int written = 0;
        for (const ReportProgress& p : told) {
            EXPECT_EQ(p.RecordCount, 60);
            if (p.Step == ReportProgress::Stage::Writing) {
                EXPECT_EQ(p.PageNo, ++written);
                EXPECT_EQ(p.PageCount, 3);
                continue;
            }
            EXPECT_EQ(written, 0); // writing starts once every page exists
            EXPECT_GE(p.PageNo, lastPage);
            EXPECT_GE(p.RecordNo, lastRow);
            lastPage = p.PageNo;
            lastRow = p.RecordNo;
        }
        EXPECT_EQ(lastPage, 3);
        EXPECT_EQ(lastRow, 60);
        EXPECT_EQ(written, c.setAside ? 3 : 0);
        EXPECT_FALSE(report->Cancelled());
        if (c.totals) {
            EXPECT_EQ(PagesIn(file), (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(RunTool("pdftotext", {file, "-"}).count("of 3"), 3);
        }
    }
}

// A job stopped by its progress display, by `Report::Cancel` or by an error while a row prints: the
// chosen path holds no file, a file that was there stays as it was, and nothing is left in the folder.
TEST_F(PrintJob, AJobThatDoesNotCompleteLeavesNoFileAndAnOldOneUntouched)
{
    struct Case {
        const char* name;
        bool totals;
        std::function<bool(const ReportProgress&)> progress;
        bool throwAtRow40;
        bool setAside = false;
    } cases[] = {
        {"cancel between rows", false, [](const ReportProgress& p) { return p.RecordNo < 30; }, false},
        {"cancel between pages", false, [](const ReportProgress& p) { return p.PageNo < 2; }, false},
        {"cancel between pages, totals open", true, [](const ReportProgress& p) { return p.PageNo < 3; }, false},
        {"cancel while writing pages set aside", true,
         [](const ReportProgress& p) { return !(p.Step == ReportProgress::Stage::Writing && p.PageNo == 2); },
         false, true},
        {"error in a band", true, nullptr, true},
    };
    for (const Case& c : cases) {
        for (bool oldFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oldFile ? ", over an old file" : ""));
            Rows(100, c.totals);
            const QString file = dir.filePath("job.pdf");
            QFile::remove(file);
            if (oldFile) {
                QFile old(file);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("%PDF-1.4 last month's report");
            }
            report->OnProgress = c.progress;
            int row = 0;
            if (c.throwAtRow40)
                report->DetailBand().BeforePrint = [&](ReportBand&) {
                    if (++row == 40) throw EDatabaseError("ORA-03113: end-of-file on communication channel");
                };
            if (c.throwAtRow40)
                EXPECT_THROW(PrintPdf("job.pdf"), EDatabaseError);
            else if (c.setAside)
                EXPECT_NO_THROW(PrintQtPdf("job.pdf"));
            else
                EXPECT_NO_THROW(PrintPdf("job.pdf"));
            EXPECT_EQ(report->Cancelled(), !c.throwAtRow40);
            if (oldFile)
                EXPECT_EQ(ReadAll(file), QByteArray("%PDF-1.4 last month's report"));
            else
                EXPECT_FALSE(QFile::exists(file));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                      QStringList(oldFile ? QStringList{"job.pdf"} : QStringList{}));
        }
    }
    // The same report then prints whole.
    report->OnProgress = nullptr;
    report->DetailBand().BeforePrint = nullptr;
    EXPECT_EQ(PagesIn(PrintPdf("job.pdf")), (std::vector<int>{1, 2, 3, 4}));
}

// The printer's choice from the print dialog: a typed list of pages prints those pages, each once.
TEST_F(PrintJob, APrinterPrintsExactlyThePagesOfItsRange)
{
    Rows(150); // 6 pages
    struct Case {
        const char* pages;
        std::vector<int> printed;
    } cases[] = {
        {"2-3", {2, 3}}, {"2,5", {2, 5}}, {"1-2,4", {1, 2, 4}}, {"", {1, 2, 3, 4, 5, 6}}, {"5-9", {5, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const QString file = dir.filePath("range.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        if (*c.pages) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setPageRanges(QPageRanges::fromString(QString::fromLatin1(c.pages)));
        }
        EXPECT_TRUE(PrintOnPrinter(*report, printer));
        EXPECT_EQ(PagesIn(file), c.printed);
        // The predicate the printer device selects by, for pages 1 to 7.
        std::vector<int> wanted;
        for (int p = 1; p <= 7; ++p)
            if (PrinterWantsPage(printer, p)) wanted.push_back(p);
        if (*c.pages && c.printed.back() < 6) {
            EXPECT_EQ(wanted, c.printed);
        }
    }
}

// The window a user sees while a long job runs, driven through the modal seam: its text follows the
// pages, Esc cancels, and the file chosen is then not there. An uncancelled job writes the whole PDF.
TEST_F(PrintJob, TheProgressWindowFollowsTheJobAndEscCancelsIt)
{
    Rows(600); // 24 pages, slow enough for a person to watch: 2 ms a row
    report->DetailBand().BeforePrint = [](ReportBand&) { QThread::msleep(2); };
    const QString file = dir.filePath("year.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);

    QStringList seen;
    bool escape = true;
    int shown = 0;
    ScopedModalHook hook([&](ModalRequest& r) -> int {
        auto* form = qobject_cast<ReportProgressForm*>(r.Window);
        if (!form) return r.kind == ModalRequest::Kind::Dialog ? int(QDialog::Rejected) : int(mrCancel);
        ++shown;
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(form->B_Cancela->text(), "Cancelar");
        auto* poll = new QTimer(form);
        QObject::connect(poll, &QTimer::timeout, form, [&, form] {
            const QString text = form->L_Pagina->text();
            if (seen.isEmpty() || seen.back() != text) seen.push_back(text);
            if (escape && seen.size() >= 3 && !form->CancelRequested()) QTest::keyClick(form, Qt::Key_Escape);
        });
        poll->start(20);
        return r.RunDefault();
    });
    EXPECT_FALSE(PrintOnPrinter(*report, printer));
    EXPECT_EQ(shown, 1);
    ASSERT_GE(seen.size(), 3);
    EXPECT_TRUE(seen[1].startsWith("Gerando a página ")) << seen[1].toStdString();
    EXPECT_TRUE(report->Cancelled());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    escape = false;
    seen.clear();
    Rows(100);
    report->DetailBand().BeforePrint = nullptr;
    EXPECT_TRUE(PrintOnPrinter(*report, printer));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(PagesIn(file), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(RunTool("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+4\\b")));
}

TEST_F(PrintJob, TheProgressWindowSaysWhereTheJobStands)
{
    using Stage = ReportProgress::Stage;
    struct Case {
        ReportProgress progress;
        const char* page;
        const char* record;
    } cases[] = {
        {{Stage::Generating, 12, 0, 345, 0}, "Gerando a página 12...", "Registro 345"},
        {{Stage::Generating, 1234, 0, 76876, 80000},
         "Gerando a página 1.234...",
         "Registro 76.876 de 80.000"},
        {{Stage::Generating, 1, 0, 0, 0}, "Gerando a página 1...", ""},
        {{Stage::Writing, 120, 5453, 76876, 0}, "Imprimindo a página 120 de 5.453...", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportProgressForm::PageText(c.progress), QString::fromUtf8(c.page));
        EXPECT_EQ(ReportProgressForm::RecordText(c.progress), QString::fromUtf8(c.record));
    }
}

// Printing to a file proposes the report's name, in the folder of the last file printed.
TEST_F(PrintJob, ThePrintDialogProposesTheReportsNameInTheLastFolderUsed)
{
    Rows(10);
    report->Setup.DocumentName = "Conferência Notas Entrada";
    QStringList proposed;
    QString chosen;
    int maxPage = 0;
    ScopedModalHook hook([&](ModalRequest& r) -> int {
        if (auto* dialog = qobject_cast<QPrintDialog*>(r.Window)) {
            auto* name = dialog->findChild<QLineEdit*>("filename");
            proposed << (name ? name->text() : "<no file field>");
            maxPage = dialog->maxPage();
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(chosen);
            return QDialog::Accepted;
        }
        return r.RunDefault ? r.RunDefault() : mrOk;
    });
    report->DeviceType = "Printer";
    chosen = dir.filePath("first.pdf");
    report->Print();
    chosen = dir.filePath("second.pdf");
    report->Print();
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[1], QDir(dir.path()).filePath("Conferência Notas Entrada.pdf"));
    EXPECT_GT(maxPage, 1000); // the pages are not known before the report runs: any list is taken
    EXPECT_TRUE(
        RunTool("pdfinfo", {chosen}).contains(QRegularExpression("Title:\\s+Conferência Notas Entrada")));
    EXPECT_EQ(ProposedPrintFileName("a/b"), QDir(dir.path()).filePath("a_b.pdf"));
}
