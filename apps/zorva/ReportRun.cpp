#include "apps/zorva/ReportRun.h"

#include "apps/zorva/HostDatabase.h"
#include "apps/zorva/ModuleHost.h"

#include "platform/core/Exceptions.h"
#include "platform/db/Query.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportProgressForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace zorva::app {
namespace {

constexpr const char* kWindowName = "F_Relatorio_Conferencia_Nota_Entrada";

// The report window the module opened (modeless, so the call came back at once); nullptr when none.
QWidget* FindReportWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(kWindowName) && w->isVisible()) return w;
    return nullptr;
}

template <class T = QWidget> T& FieldOf(QWidget& window, const char* name)
{
    T* field = dynamic_cast<T*>(window.findChild<QWidget*>(QLatin1String(name)));
    if (!field) throw Exception(std::string("The report window has no field ") + name);
    return *field;
}

void WaitUntilActive(QWidget& window)
{
    window.activateWindow();
    QElapsedTimer timer;
    timer.start();
    while (QApplication::activeWindow() != &window && timer.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The focus moves to the field, as when the user tabs into it; the field it leaves runs its exit.
void Enter(QWidget& field)
{
    field.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

void TypeNumber(QWidget& field, std::int64_t value)
{
    Enter(field);
    // A numeric edit takes its number whole (no separator of any locale involved); a plain text box
    // takes the digits.
    if (auto* currency = dynamic_cast<CurrencyEdit*>(&field))
        currency->SetValue(static_cast<double>(value));
    else if (field.metaObject()->indexOfProperty("Value") >= 0)
        field.setProperty("Value", static_cast<double>(value));
    else if (auto* edit = qobject_cast<QLineEdit*>(&field))
        edit->setText(QString::fromStdString(std::to_string(value)));
    else
        throw Exception("The report window's field " + field.objectName().toStdString() + " takes no number");
}

// Pages done, and invoices done of the total, on one line of a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) { clock_.start(); }
    ~ProgressLine() { Detach(); }

    void Attach(Report& report)
    {
        if (!enabled_) return;
        DataPipeline* pipeline = report.Pipeline ? report.Pipeline : report.FindPipeline(report.PipelineName);
        auto* queryPipeline = dynamic_cast<QueryPipeline*>(pipeline);
        if (!queryPipeline || !queryPipeline->DataSource || report.Groups().empty()) return;
        query_ = queryPipeline->DataSource;
        breakName_ = report.Groups().front()->BreakName;
        total_ = CountGroups(*query_, breakName_);
        listener_ = query_->AddListener([this](Query& q, QueryEvent event) {
            if (event == QueryEvent::Destroyed) query_ = nullptr;
            if (event != QueryEvent::Scrolled || q.GetBookmark() <= furthest_) return;
            // Only rows reached for the first time count: the engine steps back a row at each break.
            furthest_ = q.GetBookmark();
            const Field* field = q.FindField(breakName_);
            const std::string value = field ? field->AsString() : std::string();
            if (groups_ == 0 || value != last_) ++groups_;
            last_ = value;
        });
    }

    void Page(int pageNo)
    {
        pages_ = pageNo;
        if (enabled_ && clock_.elapsed() - drawn_ >= 100) Draw();
    }

    void Finish()
    {
        if (!enabled_ || pages_ == 0) return;
        Draw();
        std::fputc('\n', stderr);
    }

    void Detach()
    {
        if (query_ && listener_) query_->RemoveListener(listener_);
        query_ = nullptr;
        listener_ = 0;
    }

private:
    // The number of groups the main query will give: the same text and values, counted.
    static int CountGroups(Query& main, const std::string& breakName)
    {
        try {
            Query count;
            count.SetDatabaseName(main.DatabaseName());
            count.SQL().Add("SELECT COUNT(DISTINCT " + breakName + ") FROM (");
            for (int i = 0; i < main.SQL().Count(); ++i)
                count.SQL().Add(main.SQL()[i]);
            count.SQL().Add(")");
            Params& params = main.GetParams();
            for (int i = 0; i < params.Count(); ++i)
                count.ParamByName(params[i].Name()).SetValue(params[i].GetValue());
            count.Open();
            return static_cast<int>(count.Fields(0).AsInteger());
        } catch (const Exception&) {
            return -1; // a progress line without the total is still a progress line
        }
    }

    void Draw()
    {
        drawn_ = clock_.elapsed();
        std::string line =
            "\rzorva report: " + std::to_string(pages_) + " pages, invoice " + std::to_string(groups_);
        if (total_ >= 0) line += " of " + std::to_string(total_);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

    bool enabled_;
    QElapsedTimer clock_;
    qint64 drawn_ = -1000;
    Query* query_ = nullptr;
    int listener_ = 0;
    std::string breakName_, last_;
    std::int64_t furthest_ = -1;
    int pages_ = 0, groups_ = 0, total_ = -1;
};

// What happened while the run was going.
struct RunLog {
    std::vector<std::string> messages;   // message boxes (the run's validation)
    std::vector<std::string> unexpected; // windows a batch job cannot answer
    std::string error, technical;        // the first error that reached the application
    bool printStarted = false;
    int pages = 0;
};

// The user message and the technical text of an error. With the host's connection at hand, the
// message is the server's translation of the error text, as the module's error window shows it.
void Describe(const Exception& e, RunLog& log, Database* host = nullptr)
{
    if (!log.error.empty() || dynamic_cast<const EAbort*>(&e)) return;
    std::string translated;
    if (host) {
        try {
            translated = ServerErrorMessage(*host, e.Message());
        } catch (const std::exception&) {
            // Without a translation the error's own text is the message.
        }
    }
    log.error = translated.empty() ? e.Message() : translated;
    log.technical = translated.empty() ? std::string() : e.Message();
}

// What stands at a path: the PDF device puts a new file in place, so a written report is a file that
// was not there before the run.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
};

FileIdentity IdentityOf(const QString& path)
{
    struct stat info;
    FileIdentity id;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return id;
    return {true, info.st_dev, info.st_ino, S_ISREG(info.st_mode)};
}

ReportOutcome Outcome(const RunLog& log, const QString& pdfFile, const FileIdentity& before)
{
    const FileIdentity after = IdentityOf(pdfFile);
    ReportOutcome out;
    out.Pages = log.pages;
    if (!log.error.empty()) {
        out.Message = log.error;
        out.Technical = log.technical;
    } else if (!log.unexpected.empty()) {
        out.Message = "The report run opened a window a batch job cannot answer: " + log.unexpected.front();
    } else if (!log.messages.empty()) {
        out.State = ReportOutcome::Status::Refused;
        out.Message = log.messages.front();
    } else if (!log.printStarted) {
        out.Message = "The report window did not start printing";
    } else if (!after.regular ||
               (before.exists && before.device == after.device && before.inode == after.inode)) {
        out.Message = "The report printed no PDF";
    } else {
        out.State = ReportOutcome::Status::Written;
    }
    return out;
}

void FillAndPrint(QWidget& window, const ReportRequest& request, RunLog& log)
{
    WaitUntilActive(window);

    auto& company = FieldOf<DBLookupComboBox>(window, "DBLookupComboBox1");
    Enter(company);
    company.SetKeyValue(Value(request.Company));
    if (company.currentIndex() < 0) {
        log.messages.push_back("Company " + std::to_string(request.Company) +
                               " is not in the report window's list of companies");
        return;
    }
    if (request.Supplier) TypeNumber(FieldOf(window, "Edit1"), *request.Supplier);
    if (request.Category) TypeNumber(FieldOf(window, "Edit3"), *request.Category);
    if (request.Invoice) TypeNumber(FieldOf(window, "Edit2"), *request.Invoice);
    auto& from = FieldOf<DateEdit>(window, "DateEdit1");
    Enter(from);
    from.SetText(QString::fromStdString(request.From));
    auto& to = FieldOf<DateEdit>(window, "DateEdit2");
    Enter(to);
    to.SetText(QString::fromStdString(request.To));
    auto& withoutItems = FieldOf<QAbstractButton>(window, "CheckBox1");
    Enter(withoutItems);
    if (withoutItems.isChecked() != request.WithoutItems) withoutItems.click();

    auto& print = FieldOf<SpeedButton>(window, "B_Imprime");
    if (!print.isEnabled()) {
        log.error = "This user may not print the report";
        return;
    }
    // A click as the mouse gives it: through the button's guarded handler, like every user click.
    print.click();
}

} // namespace

ReportOutcome RunReport(const ReportRequest& request, ReportWatcher* watcher)
{
    RunLog log;
    const FileIdentity before = IdentityOf(request.PdfFile);
    // Opening a database never creates it: a missing file is an error of its own.
    if (!IsServerAddress(request.DbFile) && !QFileInfo(QString::fromStdString(request.DbFile)).isFile()) {
        ReportOutcome out;
        out.Message = "Database file not found: " + request.DbFile;
        return out;
    }

    ProgressLine progress(request.ShowProgress);
    Report* printed = nullptr;
    ScopedModalHook answers([&](ModalRequest& r) -> int {
        switch (r.kind) {
        case ModalRequest::Kind::Message:
            log.messages.push_back(r.Text.toStdString());
            return (r.Buttons & mbOK) ? mrOk : mrCancel;
        case ModalRequest::Kind::Dialog:
            if (auto* dialog = qobject_cast<QPrintDialog*>(r.Window)) {
                // "Print to file", PDF, every page.
                QPrinter* printer = dialog->printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(request.PdfFile);
                printer->setPrintRange(QPrinter::AllPages);
                return QDialog::Accepted;
            }
            break;
        case ModalRequest::Kind::Form:
            // A command has no window to show its progress in: the job runs without it, and the
            // progress line follows the pages.
            if (qobject_cast<ReportProgressForm*>(r.Window)) return mrOk;
            break;
        }
        log.unexpected.push_back(r.Window ? r.Window->windowTitle().toStdString() : std::string("?"));
        return r.kind == ModalRequest::Kind::Dialog ? int(QDialog::Rejected) : int(mrCancel);
    });
    SetDefaultPrinterChooser([&](QPrinter& printer, Report& report, bool showDialog) {
        log.printStarted = true;
        printed = &report;
        report.OnEndPage = [&](Report& r) {
            log.pages = r.AbsolutePageNo();
            progress.Page(log.pages);
        };
        progress.Attach(report);
        if (watcher && watcher->Print(report, request.PdfFile)) return false;
        if (!PrintDialogChooser()(printer, report, showDialog)) return false;
        // Whatever the dialog did, a batch job prints to its file and never to a printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(request.PdfFile);
        return true;
    });
    struct Restore {
        ~Restore()
        {
            SetDefaultPrinterChooser({});
            if (Application::Exists()) Application::Instance().OnException = nullptr;
        }
    } restore;

    // The module outlives the handler below: an error it raised is an object of its code, which must
    // still be loaded while the handler reads and frees it.
    std::unique_ptr<ModuleHost> module;
    try {
        HostDatabase host(request.DbFile);
        const int company = request.Company > 0 ? static_cast<int>(request.Company) : 1;
        PrepareSession(host.GetDatabase(), company,
                       {ShownAddress(request.DbFile), host.GetConnection().UserName(), 1, company});
        module = std::make_unique<ModuleHost>();
        module->DBSync(watcher ? &watcher->HandOver(host.GetConnection()) : &host.GetConnection());
        // The batch job is the user: what the run raises comes here instead of an error window.
        Application::Instance().OnException = [&](QObject*, const Exception& e) {
            Describe(e, log, &host.GetDatabase());
        };
        module->Report(false);
        QWidget* window = FindReportWindow();
        if (!window) throw Exception("The report module opened no report window");
        FillAndPrint(*window, request, log);
        if (printed) printed->OnEndPage = nullptr;
        progress.Detach();
        progress.Finish();
        if ((window = FindReportWindow())) window->close();
        QApplication::processEvents();
        module->LibExit();
        module->Unload();
    } catch (const Exception& e) {
        Describe(e, log);
    } catch (const std::bad_alloc&) {
        Describe(Exception(kOutOfMemoryMessage), log);
    }
    return Outcome(log, request.PdfFile, before);
}

} // namespace zorva::app
