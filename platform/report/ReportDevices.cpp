// The screen page cache, and the PDF and printer devices that stream pages.
#include "platform/report/ReportDevices.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/report/FileCommitDevice.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>

#include <cups/cups.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <time.h>

namespace zorva {

ScreenDevice::ScreenDevice(QObject* parent) : QObject(parent)
{
}
ScreenDevice::~ScreenDevice() = default;

std::shared_ptr<const ReportPage> ScreenDevice::Page(int pageNo) const
{
    if (pageNo < 1 || pageNo > PageCount()) return nullptr;
    return pages_[static_cast<size_t>(pageNo - 1)];
}

void ScreenDevice::Clear()
{
    pages_.clear();
    complete_ = false;
}

std::size_t ScreenDevice::ByteSize() const
{
    std::size_t bytes = 0;
    for (const auto& p : pages_)
        bytes += p->ByteSize();
    return bytes;
}

namespace {

// A text as a search that ignores letter case and accents sees it ("COMERCIALIZAÇÃO" and
// "comercializacao" alike), with the character of the original each of its characters came from.
struct FoldedText {
    QString Text;
    std::vector<qsizetype> From;
};

FoldedText Fold(const QString& s)
{
    FoldedText f;
    f.Text.reserve(s.size());
    f.From.reserve(static_cast<size_t>(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() < 0x80) {
            f.Text += c.toLower();
            f.From.push_back(i);
            continue;
        }
        for (QChar d : QString(c).normalized(QString::NormalizationForm_D)) {
            const QChar::Category k = d.category();
            if (k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining ||
                k == QChar::Mark_Enclosing)
                continue;
            f.Text += d.toCaseFolded();
            f.From.push_back(i);
        }
    }
    return f;
}

} // namespace

std::vector<TextHit> ScreenDevice::Search(const QString& text, Qt::CaseSensitivity cs) const
{
    std::vector<TextHit> hits;
    if (text.isEmpty()) return hits;
    const bool loose = cs == Qt::CaseInsensitive;
    const QString wanted = loose ? Fold(text).Text : text;
    if (wanted.isEmpty()) return hits;
    for (const auto& page : pages_) {
        if (!page->Fonts) continue;
        const FontTable& fonts = *page->Fonts;
        for (const TextRun& run : page->Texts) {
            const std::string runText = page->RunText(run);
            const QString s = QString::fromStdString(runText);
            FoldedText folded;
            if (loose) folded = Fold(s);
            const QString& haystack = loose ? folded.Text : s;
            qsizetype at = haystack.indexOf(wanted, 0, Qt::CaseSensitive);
            if (at < 0) continue;
            const int font = run.Font & TextRun::kFontMask;
            double x = ReportPage::ToMm(run.X);
            if (run.Font & TextRun::kHasExtra) {
                // A page total is aligned in its box when painted, as its width is known only then.
                const TextExtra& extra = page->Extras[run.Extra - 1u];
                if (extra.PageTotal && extra.Align != TextAlignment::Left) {
                    const double w = fonts.WidthMm(font, s);
                    x = extra.Align == TextAlignment::Right ? extra.BoxX + extra.BoxWidth - w
                                                            : extra.BoxX + (extra.BoxWidth - w) / 2;
                }
            }
            // Every occurrence in the run, each with the box of the matched characters of the original.
            for (; at >= 0; at = haystack.indexOf(wanted, at + wanted.size(), Qt::CaseSensitive)) {
                qsizetype first = at, end = at + wanted.size();
                if (loose) {
                    first = folded.From[static_cast<size_t>(at)];
                    end = folded.From[static_cast<size_t>(at + wanted.size() - 1)] + 1;
                }
                const double left = x + (first > 0 ? fonts.WidthMm(font, s.left(first)) : 0.0);
                const double width = fonts.WidthMm(font, s.mid(first, end - first));
                hits.push_back({page->PageNo,
                                QRectF(left, ReportPage::ToMm(run.Y), width, fonts.HeightMm(font)), runText});
            }
        }
    }
    return hits;
}

void ScreenDevice::StartJob(Report&)
{
    Clear();
    generating_ = true;
    lastEventsMs_ = 0;
    emit jobStarted();
}

void ScreenDevice::ReceivePage(const std::shared_ptr<ReportPage>& page)
{
    page->Squeeze();
    pages_.push_back(page);
    emit pageAdded(page->PageNo);
    if (!ProcessEventsWhileGenerating) return;
    // Show the first page at once, then keep the window alive a few times a second.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (pages_.size() == 1 || now - lastEventsMs_ >= 100) {
        lastEventsMs_ = now;
        QCoreApplication::processEvents();
    }
}

void ScreenDevice::SendTo(ReportDevice& device, Report& report) const
{
    device.StartJob(report);
    try {
        ReportProgress progress;
        progress.Step = ReportProgress::Stage::Writing;
        progress.PageCount = PageCount();
        for (const auto& page : pages_) {
            progress.PageNo = page->PageNo;
            if (report.OnProgress && !report.OnProgress(progress)) {
                report.Cancel();
                device.EndJob(false);
                return;
            }
            device.ReceivePage(page);
        }
    } catch (...) {
        try {
            device.EndJob(false);
        } catch (...) {
            // The first error is the one the user must see.
        }
        throw;
    }
    device.EndJob(true);
}

void ScreenDevice::EndJob(bool completed)
{
    generating_ = false;
    complete_ = completed;
    // Page totals were left open while the pages were generated.
    if (completed)
        for (auto& page : pages_)
            page->PageCount = PageCount();
    emit jobFinished(completed);
}

void ApplySetup(QPrinter& printer, const PrinterSetup& setup)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(setup.PaperWidth, setup.PaperHeight), QPageSize::Millimeter),
        setup.PaperOrientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer.setDocName(QString::fromStdString(setup.DocumentName));
    printer.setCopyCount(std::max(1, setup.Copies));
    printer.setDuplex(setup.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

PaintingDevice::~PaintingDevice()
{
    EndPainting();
}

bool PaintingDevice::BeginPainting(QPaintDevice* device)
{
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(device)) {
        painter_.reset();
        return false;
    }
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painted_ = 0;
    return true;
}

void PaintingDevice::ReceivePage(const std::shared_ptr<ReportPage>& page)
{
    if (!painter_ || !Accepts(page->PageNo)) return;
    if (painted_ > 0 && !NewSheet()) throw Exception("The output device refused a new page");
    QPaintDevice* device = painter_->device();
    PaintPage(*page, *painter_, device->logicalDpiX(), device->logicalDpiY());
    ++painted_;
}

bool PaintingDevice::EndPainting() noexcept
{
    if (!painter_) return true;
    bool ended = false;
    try {
        ended = !painter_->isActive() || painter_->end();
    } catch (...) {
        // An engine that fails while finishing (memory) leaves an unfinished document, never a crash.
        AbandonPainting();
    }
    painter_.reset();
    return ended;
}

void PaintingDevice::EndJob(bool completed)
{
    if (!EndPainting() && completed) throw Exception("The output device could not finish the document");
}

// The pages between the report's thread and the writer's: at most kQueuePages wait. The writer's
// first error stays here until the report's thread picks it up.
struct PdfDevice::Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<ReportPage>> pages;
    bool finish = false;     // no more pages: write the end of the file
    bool abandon = false;    // stop at once, the file is dropped
    bool done = false;       // the writer's thread has nothing more to do
    std::exception_ptr error;
    std::thread thread;
};

// Qt's PDF writer, able to leave a document unfinished. QPainter::end() makes the engine write the
// document's tail (every font embedded) even for a file that is thrown away, and after a failed
// allocation that may crash inside Qt; an abandoned writer skips it and goes quietly.
class QtPdfDevice::Writer : public QPdfWriter {
public:
    using QPdfWriter::QPdfWriter;
    void Abandon() noexcept
    {
        if (QPaintEngine* engine = paintEngine()) engine->setActive(false);
        painters = 0; // nothing paints on it any more (else its destructor complains)
    }
};

PdfDevice::PdfDevice(QString fileName) : fileName_(std::move(fileName))
{
}

PdfDevice::~PdfDevice()
{
    Discard();
}

void PdfDevice::Stop() noexcept
{
    if (!queue_) return;
    {
        std::lock_guard guard(queue_->lock);
        queue_->abandon = true;
        queue_->pages.clear();
    }
    queue_->changed.notify_all();
    if (queue_->thread.joinable()) queue_->thread.join();
    queue_.reset();
}

void PdfDevice::Discard() noexcept
{
    Stop();
    writer_.reset();
    file_.reset(); // removes the partial file unless it was committed
}

void PdfDevice::StartJob(Report& report)
{
    Discard();
    written_ = 0;
    pageCount_ = 0;
    writerCpu_ = 0;
    file_ = std::make_unique<FileCommit>(QFile::encodeName(fileName_).toStdString(), kPdfFileRule);
    FileCommit* file = file_.get();
    writer_ = std::make_unique<PdfWriter>([file](const char* data, std::size_t size) { file->Write(data, size); });
    try {
        writer_->Begin(report.Setup.DocumentName, "zorva report engine");
    } catch (...) {
        Discard();
        throw;
    }
    queue_ = std::make_unique<Queue>();
    Queue* q = queue_.get();
    PdfWriter* writer = writer_.get();
    q->thread = std::thread([this, q, writer] {
        for (;;) {
            std::shared_ptr<ReportPage> page;
            bool finish = false;
            {
                std::unique_lock guard(q->lock);
                q->changed.wait(guard, [q] { return q->abandon || q->finish || !q->pages.empty(); });
                if (q->abandon) break;
                if (!q->pages.empty()) {
                    page = std::move(q->pages.front());
                    q->pages.pop_front();
                } else {
                    finish = true;
                }
            }
            q->changed.notify_all();
            try {
                if (finish) {
                    writer->End(pageCount_);
                    break;
                }
                writer->WritePage(*page);
            } catch (...) {
                std::lock_guard guard(q->lock);
                q->error = std::current_exception();
                break;
            }
        }
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        writerCpu_ = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        {
            std::lock_guard guard(q->lock);
            q->done = true;
        }
        q->changed.notify_all();
    });
}

void PdfDevice::RethrowWriterError()
{
    std::exception_ptr error;
    {
        std::lock_guard guard(queue_->lock);
        error = queue_->error;
    }
    if (error) std::rethrow_exception(error);
}

void PdfDevice::ReceivePage(const std::shared_ptr<ReportPage>& page)
{
    if (!queue_ || (wanted_ && !wanted_(page->PageNo))) return;
    // The font table measures lazily: it is read here, on the thread that lays pages out.
    writer_->Prepare(*page);
    {
        std::unique_lock guard(queue_->lock);
        queue_->changed.wait(guard, [this] { return queue_->pages.size() < kQueuePages || queue_->done; });
        if (!queue_->done) queue_->pages.push_back(page);
    }
    queue_->changed.notify_all();
    RethrowWriterError();
    ++written_;
}

void PdfDevice::EndJob(bool completed)
{
    if (!completed || !queue_) {
        Discard();
        return;
    }
    try {
        {
            std::lock_guard guard(queue_->lock);
            queue_->finish = true;
        }
        queue_->changed.notify_all();
        queue_->thread.join();
        RethrowWriterError();
        queue_.reset();
        writer_.reset();
        file_->Commit();
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
}

QtPdfDevice::QtPdfDevice(QString fileName) : fileName_(std::move(fileName))
{
}

QtPdfDevice::~QtPdfDevice()
{
    Discard();
}

void QtPdfDevice::AbandonPainting() noexcept
{
    if (writer_) writer_->Abandon();
}

void QtPdfDevice::Discard() noexcept
{
    // The painter ends before the writer goes, whatever ended the job.
    if (painter_) AbandonPainting();
    EndPainting();
    writer_.reset();
    output_.reset();
    file_.reset(); // removes the partial file unless it was committed
}

void QtPdfDevice::StartJob(Report& report)
{
    Discard();
    file_ = std::make_unique<FileCommit>(QFile::encodeName(fileName_).toStdString(), kPdfFileRule);
    output_ = std::make_unique<FileCommitDevice>(*file_);
    writer_ = std::make_unique<Writer>(output_.get());
    const PrinterSetup& s = report.Setup;
    writer_->setResolution(static_cast<int>(FontTable::kReferenceDpi));
    writer_->setPageLayout(QPageLayout(QPageSize(QSizeF(s.PaperWidth, s.PaperHeight), QPageSize::Millimeter),
                                       s.PaperOrientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                                    : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    writer_->setTitle(QString::fromStdString(s.DocumentName));
    writer_->setCreator(QStringLiteral("zorva report engine"));
    if (!BeginPainting(writer_.get())) {
        Discard();
        throw Exception("Cannot write the file \"" + fileName_.toStdString() + "\"");
    }
}

bool QtPdfDevice::NewSheet()
{
    // A full disk ends the job at the next page instead of after the last one.
    if (output_->Failed()) throw Exception(output_->Error());
    return writer_->newPage();
}

void QtPdfDevice::EndJob(bool completed)
{
    if (!file_) return;
    if (!completed || output_->Failed()) {
        const std::string error = output_->Failed() ? output_->Error() : std::string();
        Discard();
        if (completed) throw Exception(error);
        return;
    }
    try {
        const bool ended = EndPainting();
        writer_.reset();
        if (output_->Failed()) throw Exception(output_->Error());
        if (!ended) throw Exception("Cannot finish the PDF file \"" + fileName_.toStdString() + "\"");
        output_.reset();
        file_->Commit();
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
}

namespace {

// Qt keeps the CUPS job options of a printer as a list of name, value pairs under this key.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The print dialog hands a typed page list to CUPS as well; the device already prints only those
// pages, so CUPS must not select again among the pages it receives.
void DropCupsPageRanges(QPrinter& printer)
{
    QPrintEngine* engine = printer.printEngine();
    if (!engine) return;
    QStringList options = engine->property(kCupsOptions).toStringList();
    bool changed = false;
    for (qsizetype i = 0; i + 1 < options.size();) {
        if (options[i] == QLatin1String("page-ranges")) {
            options.remove(i, 2);
            changed = true;
        } else {
            i += 2;
        }
    }
    if (changed) engine->setProperty(kCupsOptions, options);
}

bool PrintsThroughCups(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

} // namespace

bool PrinterWantsPage(const QPrinter& printer, int pageNo)
{
    if (printer.printRange() != QPrinter::PageRange) return true;
    const QPageRanges ranges = printer.pageRanges();
    if (!ranges.isEmpty()) return ranges.contains(pageNo);
    if (printer.fromPage() == 0) return true;
    return pageNo >= printer.fromPage() && pageNo <= printer.toPage();
}

namespace {

// The newest job of this process's user on `printer` (0 when there is none).
int NewestCupsJob(const QPrinter& printer)
{
    cups_job_t* jobs = nullptr;
    const QByteArray name = printer.printerName().toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < n; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return newest;
}

} // namespace

void PrinterDevice::StartJob(Report&)
{
    if (PrintsThroughCups(*printer_)) {
        DropCupsPageRanges(*printer_);
        jobsBefore_ = NewestCupsJob(*printer_);
    }
    if (!BeginPainting(printer_)) throw Exception("Não foi possível iniciar a impressão na impressora");
}

void PrinterDevice::EndJob(bool completed)
{
    if (!completed) {
        // Qt cannot abort a CUPS job (its abort does nothing): painting ends, Qt hands the job over,
        // and the job this device sent is cancelled at the queue at once.
        const bool started = painter_ && painter_->isActive();
        if (started) printer_->abort();
        EndPainting();
        if (!started || !PrintsThroughCups(*printer_)) return;
        cups_job_t* jobs = nullptr;
        const QByteArray name = printer_->printerName().toUtf8();
        const QByteArray title = printer_->docName().toUtf8();
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ACTIVE);
        for (int i = 0; i < n; ++i)
            if (jobs[i].id > jobsBefore_ && title == jobs[i].title)
                cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), jobs[i].id, 1);
        cupsFreeJobs(n, jobs);
        return;
    }
    const bool ended = EndPainting();
    if (PrintsThroughCups(*printer_)) {
        // Read in this thread, right after the hand-over that Qt made inside QPainter::end().
        const ipp_status_t status = cupsLastError();
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
            throw Exception("A impressora recusou o trabalho: " + std::string(cupsLastErrorString()));
    }
    if (!ended || printer_->printerState() == QPrinter::Error)
        throw Exception("A impressora recusou o trabalho: a impressão não pôde ser concluída");
}

bool PrinterDevice::NewSheet()
{
    return printer_->newPage();
}

bool PrinterDevice::Accepts(int pageNo) const
{
    return PrinterWantsPage(*printer_, pageNo);
}

} // namespace zorva
