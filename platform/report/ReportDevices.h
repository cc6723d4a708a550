// Where generated pages go. The screen device keeps them (the page cache a viewer shows, searchable);
// the PDF and printer devices paint each page as it arrives and keep none, so their memory stays flat
// whatever the length of the report.
#pragma once

#include "platform/report/ReportPage.h"

#include <QObject>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPdfWriter;
class QPrinter;

namespace zorva {

class FileCommit;
class FileCommitDevice;
class PdfWriter;
class Report;
struct PrinterSetup;

class ReportDevice {
public:
    virtual ~ReportDevice() = default;
    virtual void StartJob(Report& report) = 0;
    virtual void ReceivePage(const std::shared_ptr<ReportPage>& page) = 0;
    // `completed` is false when the job failed or was cancelled.
    virtual void EndJob(bool completed) = 0;
    // Whether the device takes pages whose page totals are still open (PageCount 0) and fills them in
    // itself once told the total (`PageCountKnown`); such a device gets each page as it is generated.
    virtual bool TakesOpenPageTotals() const { return false; }
    // The report's page count, told before EndJob(true) to a device that took open page totals.
    virtual void PageCountKnown(int /*pageCount*/) {}
};

// One occurrence of a searched text: its page and the box of the matched characters.
struct TextHit {
    int PageNo;
    QRectF RectMm;
    std::string Text; // the whole run that holds it
};

// The page cache.
class ScreenDevice : public QObject, public ReportDevice {
    Q_OBJECT
public:
    explicit ScreenDevice(QObject* parent = nullptr);
    ~ScreenDevice() override;

    // Lets the application process events while the pages are generated (a viewer shows page 1
    // before the last one exists).
    bool ProcessEventsWhileGenerating = true;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // 1-based; nullptr when that page does not exist (yet).
    std::shared_ptr<const ReportPage> Page(int pageNo) const;
    bool Generating() const { return generating_; }
    bool Complete() const { return complete_; }
    void Clear();
    std::size_t ByteSize() const;

    // Sends the cached pages to another device (printing what is on screen without generating again),
    // telling the report's progress handler before each page; a cancel there ends the job uncompleted
    // and leaves `report.Cancelled()` set.
    void SendTo(ReportDevice& device, Report& report) const;

    // Every occurrence of `text` on the cached pages, in page order (a run may hold several). Without
    // regard to letter case, accents are ignored too ("comercializacao" finds "COMERCIALIZAÇÃO").
    std::vector<TextHit> Search(const QString& text, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    void StartJob(Report& report) override;
    void ReceivePage(const std::shared_ptr<ReportPage>& page) override;
    void EndJob(bool completed) override;

signals:
    void jobStarted();
    void pageAdded(int pageNo);
    void jobFinished(bool completed);

private:
    std::vector<std::shared_ptr<ReportPage>> pages_;
    bool generating_ = false;
    bool complete_ = false;
    qint64 lastEventsMs_ = 0;
};

// The page layout of `setup` on a printer: paper, orientation, no margins (pages carry their own).
void ApplySetup(QPrinter& printer, const PrinterSetup& setup);

// Paints pages on any QPagedPaintDevice-like target one by one. A derived device that owns its paint
// device ends painting (EndPainting) before that device goes.
class PaintingDevice : public ReportDevice {
public:
    ~PaintingDevice() override;
    void ReceivePage(const std::shared_ptr<ReportPage>& page) override;
    // Raises when a completed job's painting could not be finished.
    void EndJob(bool completed) override;
    int PagesPainted() const { return painted_; }

protected:
    // Starts painting on the device; false when it cannot.
    bool BeginPainting(class QPaintDevice* device);
    // Ends painting, if it was going; false when the paint device could not finish. Never raises.
    bool EndPainting() noexcept;
    // Leaves the paint device unfinished, so that the painter's end does not touch it again (after
    // its end failed half-way).
    virtual void AbandonPainting() noexcept {}
    // Moves to a new sheet; false when the device refuses.
    virtual bool NewSheet() = 0;
    virtual bool Accepts(int /*pageNo*/) const { return true; }

    std::unique_ptr<QPainter> painter_;
    int painted_ = 0;
};

// Writes a PDF file under the file rule (platform/core/FileCommit.h): a file of its own while the job
// runs, put in place of `fileName` when the job completes, removed when it fails or is cancelled.
// Nothing but a PDF file is ever replaced. The pages are written by the engine's own writer
// (PdfWriter.h) on a thread of the device's own, while the next pages are laid out: a few pages wait
// between the two (kQueuePages), so memory stays flat. Page totals are filled in at the end, so
// pages go to the writer as they are generated. A write that fails ends the job at the next page.
class PdfDevice : public ReportDevice {
public:
    static constexpr std::size_t kQueuePages = 8;

    explicit PdfDevice(QString fileName);
    ~PdfDevice() override;
    // Only the pages for which `wanted` is true go to the file (every page when it is empty).
    void SetPages(std::function<bool(int pageNo)> wanted) { wanted_ = std::move(wanted); }
    void StartJob(Report& report) override;
    void ReceivePage(const std::shared_ptr<ReportPage>& page) override;
    void EndJob(bool completed) override;
    bool TakesOpenPageTotals() const override { return true; }
    void PageCountKnown(int pageCount) override { pageCount_ = pageCount; }
    // Pages handed to the writer in the last job.
    int PagesWritten() const { return written_; }
    // CPU seconds the writer's thread spent in the last job.
    double WriterCpuSeconds() const { return writerCpu_; }

private:
    struct Queue;
    void Discard() noexcept;
    void Stop() noexcept;
    void RethrowWriterError();

    QString fileName_;
    std::function<bool(int)> wanted_;
    std::unique_ptr<FileCommit> file_;
    std::unique_ptr<PdfWriter> writer_;
    std::unique_ptr<Queue> queue_;
    int written_ = 0;
    int pageCount_ = 0;
    double writerCpu_ = 0;
};

// The same file written through Qt's paint engine (QPdfWriter): what the engine's own writer is
// measured against. Same file rule, same pages.
class QtPdfDevice : public PaintingDevice {
public:
    explicit QtPdfDevice(QString fileName);
    ~QtPdfDevice() override;
    void SetPages(std::function<bool(int pageNo)> wanted) { wanted_ = std::move(wanted); }
    void StartJob(Report& report) override;
    void EndJob(bool completed) override;

private:
    bool NewSheet() override;
    bool Accepts(int pageNo) const override { return !wanted_ || wanted_(pageNo); }
    void AbandonPainting() noexcept override;
    // Ends the job without a file: the partial goes, the target stays.
    void Discard() noexcept;
    class Writer;

    QString fileName_;
    std::function<bool(int)> wanted_;
    // In the order they are made; the writer goes first, the file last.
    std::unique_ptr<FileCommit> file_;
    std::unique_ptr<FileCommitDevice> output_;
    std::unique_ptr<Writer> writer_;
};

// Prints on a printer that the caller prepared (the print dialog's choice): exactly the pages it asks
// for ("2,5" is pages 2 and 5), once; the printer's own copies and collation make the copies. A job
// that does not complete is aborted (on a CUPS queue, cancelled there as soon as Qt hands it over). On a CUPS
// queue the job's fate is read back after it is handed over: a queue that refuses it, or a CUPS that is gone,
// raises an error instead of losing the print without a word.
class PrinterDevice : public PaintingDevice {
public:
    explicit PrinterDevice(QPrinter* printer) : printer_(printer) {}
    void StartJob(Report& report) override;
    void EndJob(bool completed) override;

private:
    bool NewSheet() override;
    bool Accepts(int pageNo) const override;
    QPrinter* printer_;
    int jobsBefore_ = 0; // the newest CUPS job of ours on this printer before this one
};

// Whether page `pageNo` is among those the printer's range asks for (every page when it asks none).
bool PrinterWantsPage(const QPrinter& printer, int pageNo);

} // namespace zorva
