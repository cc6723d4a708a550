// The screen page cache, and the PDF and printer devices that stream pages.
#include "platform/report/ReportDevices.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/report/FileCommitDevice.h"
#include "platform/report/Report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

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

std::vector<TextHit> ScreenDevice::Search(const QString& text, Qt::CaseSensitivity cs) const
{
    std::vector<TextHit> hits;
    if (text.isEmpty()) return hits;
    for (const auto& page : pages_) {
        if (!page->Fonts) continue;
        const FontTable& fonts = *page->Fonts;
        for (const TextRun& run : page->Texts) {
            const std::string runText = page->RunText(run);
            const QString s = QString::fromStdString(runText);
            qsizetype at = s.indexOf(text, 0, cs);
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
            // Every occurrence in the run, each with the box of the matched characters.
            for (; at >= 0; at = s.indexOf(text, at + text.size(), cs)) {
                const double left = x + (at > 0 ? fonts.WidthMm(font, s.left(at)) : 0.0);
                const double width = fonts.WidthMm(font, s.mid(at, text.size()));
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
        for (const auto& page : pages_)
            device.ReceivePage(page);
    } catch (...) {
        device.EndJob(false);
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

// Qt's PDF writer, able to leave a document unfinished. QPainter::end() makes the engine write the
// document's tail (every font embedded) even for a file that is thrown away, and after a failed
// allocation that may crash inside Qt; an abandoned writer skips it and goes quietly.
class PdfDevice::Writer : public QPdfWriter {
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

void PdfDevice::AbandonPainting() noexcept
{
    if (writer_) writer_->Abandon();
}

void PdfDevice::Discard() noexcept
{
    // The painter ends before the writer goes, whatever ended the job.
    if (painter_) AbandonPainting();
    EndPainting();
    writer_.reset();
    output_.reset();
    file_.reset(); // removes the partial file unless it was committed
}

void PdfDevice::StartJob(Report& report)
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

bool PdfDevice::NewSheet()
{
    // A full disk ends the job at the next page instead of after the last one.
    if (output_->Failed()) throw Exception(output_->Error());
    return writer_->newPage();
}

void PdfDevice::EndJob(bool completed)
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

void PrinterDevice::StartJob(Report&)
{
    if (!BeginPainting(printer_)) throw Exception("The printer could not be started");
}

bool PrinterDevice::NewSheet()
{
    return printer_->newPage();
}

bool PrinterDevice::Accepts(int pageNo) const
{
    if (printer_->printRange() != QPrinter::PageRange || printer_->fromPage() == 0) return true;
    return pageNo >= printer_->fromPage() && pageNo <= printer_->toPage();
}

} // namespace zorva
