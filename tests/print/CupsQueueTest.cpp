// Printing to a real CUPS queue, as a user prints from the print dialog: the dialog itself is filled
// in (queue, "Pages" list, copies) and accepted. Run by cups_queue.sh against a throwaway cupsd with
// a virtual PDF queue; skipped without it.
//
// What found these: printing "2,5" from the dialog printed pages 2 to 5 cut again by CUPS to one
// sheet, "2-3" printed only page 3 (the pages were selected twice, by us and by CUPS), and a queue
// that refused the job, or a CUPS gone after the dialog, lost the print without a word.
#include "platform/core/Exceptions.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"
#include "platform/ui/Modal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

using namespace zorva;

namespace {

QString Env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C"); // the tools' own words, read below, in English
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The "Page N" of each page of a PDF, in order.
std::vector<int> PagesIn(const QString& pdf)
{
    std::vector<int> pages;
    for (const QString& page : RunTool("pdftotext", {pdf, "-"}).split(QChar('\f'), Qt::SkipEmptyParts)) {
        const auto m = QRegularExpression("Page (\\d+) of").match(page);
        if (m.hasMatch()) pages.push_back(m.captured(1).toInt());
    }
    return pages;
}

int PageCount(const QString& pdf)
{
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(RunTool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The last job of the queue: its id, and the copies and page-ranges it carries.
struct JobInfo {
    int Id = 0;
    int Copies = 0;
    bool PageRanges = false;
    ipp_jstate_t State = IPP_JSTATE_PENDING;
};

JobInfo LastJob(const QString& queue)
{
    JobInfo info;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i)
        if (jobs[i].id > info.Id) {
            info.Id = jobs[i].id;
            info.State = jobs[i].state;
        }
    cupsFreeJobs(n, jobs);
    if (!info.Id) return info;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 ("ipp://localhost/printers/" + queue).toUtf8().constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", info.Id);
    if (ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "copies", IPP_TAG_INTEGER))
            info.Copies = ippGetInteger(a, 0);
        info.PageRanges = ippFindAttribute(response, "page-ranges", IPP_TAG_ZERO) != nullptr;
        ippDelete(response);
    }
    return info;
}

} // namespace

class CupsQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = Env("ZORVA_CUPS_QUEUE");
        if (queue.isEmpty()) GTEST_SKIP() << "no throwaway CUPS queue (run through cups_queue.sh)";
        rows.Columns = {"NAME"};
        for (int i = 1; i <= 150; ++i)
            rows.AddRow({"row " + std::to_string(i)});
        report.RegisterPipeline("main", &rows);
        LoadReportLayout(report, R"({ "pipeline": "main",
          "printerSetup": {"paper": "A4", "margins": {"top": 10, "bottom": 10, "left": 10, "right": 10},
                           "documentName": "Conferencia"},
          "bands": [
            {"type": "detail", "height": 10, "components": [
              {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 60, "height": 5}]},
            {"type": "footer", "height": 10, "components": [
              {"type": "systemVariable", "varType": "pageNoDesc", "left": 0, "top": 0, "width": 60, "height": 5}]}]})");
        report.DeviceType = "Printer";
    }

    // Prints through the real print dialog, filled in as a user fills it; `beforeOk` runs just before
    // the user presses "Print".
    void PrintFromDialog(const QString& pages, int copies, const std::function<void()>& beforeOk = {})
    {
        ScopedModalHook hook([&](ModalRequest& r) -> int {
            auto* dialog = qobject_cast<QPrintDialog*>(r.Window);
            if (!dialog) return r.RunDefault ? r.RunDefault() : int(mrOk);
            QTimer::singleShot(0, dialog, [&, dialog] {
                auto* printers = dialog->findChild<QComboBox*>("printers");
                ASSERT_TRUE(printers);
                printers->setCurrentIndex(printers->findText(queue));
                if (!pages.isEmpty()) {
                    dialog->findChild<QAbstractButton*>("pagesRadioButton")->click();
                    dialog->findChild<QLineEdit*>("pagesLineEdit")->setText(pages);
                }
                dialog->findChild<QSpinBox*>("copies")->setValue(copies);
                if (beforeOk) beforeOk();
                dialog->accept();
            });
            return r.RunDefault();
        });
        report.Print();
    }

    // The PDF the queue wrote for the last job, once it exists.
    QString Output(const QDateTime& after)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QFileInfo& f : QDir(Env("ZORVA_CUPS_OUT")).entryInfoList({"*.pdf"}, QDir::Files))
                    if (f.lastModified() >= after && f.size() > 0) found = f.absoluteFilePath();
                return !found.isEmpty() && LastJob(queue).State == IPP_JSTATE_COMPLETED;
            },
            60000);
        return found;
    }

    QString queue;
    RowsPipeline rows{"main"};
    Report report;
};

TEST_F(CupsQueue, ATypedListOfPagesPrintsExactlyThosePagesWithTheirCopies)
{
    struct Case {
        const char* pages;
        int copies;
        std::vector<int> printed;
    } cases[] = {{"2-3", 1, {2, 3}}, {"2,5", 1, {2, 5}}, {"1-2,4", 2, {1, 2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        const int before = LastJob(queue).Id;
        PrintFromDialog(c.pages, c.copies);
        const JobInfo job = LastJob(queue);
        ASSERT_GT(job.Id, before);
        EXPECT_EQ(std::max(job.Copies, 1), c.copies); // CUPS names no copies for one
        EXPECT_FALSE(job.PageRanges); // CUPS gets exactly the pages to print, nothing to pick again
        // The document as spooled, and what the queue made of it.
        const QString spooled =
            QStringLiteral("%1/d%2-001").arg(Env("ZORVA_CUPS_SPOOL")).arg(job.Id, 5, 10, QChar('0'));
        EXPECT_EQ(PagesIn(spooled), c.printed);
        // cups-pdf draws its text in Type 3 fonts that pdftotext cannot read back: its pages are
        // counted, every copy of each page once.
        const QString out = Output(start);
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(PageCount(out), static_cast<int>(c.printed.size()) * c.copies);
        QFile::remove(out);
    }
}

// A job cancelled while it runs is cancelled at the queue too.
TEST_F(CupsQueue, ACancelledJobIsCancelledAtTheQueue)
{
    const int before = LastJob(queue).Id;
    report.OnProgress = [](const ReportProgress& p) { return p.PageNo < 3; };
    EXPECT_NO_THROW(PrintFromDialog("", 1));
    EXPECT_TRUE(report.Cancelled());
    // Qt hands every job it painted to CUPS; the cancelled one is cancelled (and purged) there at once.
    const JobInfo job = LastJob(queue);
    EXPECT_TRUE(job.Id == before || job.State == IPP_JSTATE_CANCELED) << job.Id << " state " << job.State;
    report.OnProgress = nullptr;
}

TEST_F(CupsQueue, AQueueThatRefusesTheJobOrACupsGoneAfterTheDialogIsAClearError)
{
    RunTool("cupsreject", {queue});
    try {
        PrintFromDialog("1", 1);
        ADD_FAILURE() << "a refused job went unnoticed";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().starts_with("A impressora recusou o trabalho: ")) << e.Message();
        // CUPS's own words follow the locale ("not accepting jobs", "não está aceitando trabalhos").
        EXPECT_NE(e.Message().find("\"ZorvaPDF\""), std::string::npos) << e.Message();
    }
    RunTool("cupsaccept", {queue});

    // CUPS stops while the dialog is open, after it listed the queue.
    const pid_t cupsd = static_cast<pid_t>(Env("ZORVA_CUPSD_PID").toLongLong());
    ASSERT_GT(cupsd, 0);
    try {
        PrintFromDialog("1", 1, [cupsd] {
            kill(cupsd, SIGTERM);
            (void)QTest::qWaitFor([] { return RunTool("lpstat", {"-r"}).contains("not running"); }, 10000);
        });
        ADD_FAILURE() << "a print to a stopped CUPS went unnoticed";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().starts_with("A impressora recusou o trabalho: ")) << e.Message();
    }
}
