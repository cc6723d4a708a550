// The report viewer widget (see ReportViewer.h).
#include "platform/report/ReportViewer.h"

#include "platform/core/Exceptions.h"
#include "platform/report/Report.h"
#include "platform/ui/Guard.h"

#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zorva {

namespace {
constexpr int kIncrement = 20;
constexpr size_t kRenderedPages = 3;
} // namespace

ReportViewer::ReportViewer(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kIncrement);
    horizontalScrollBar()->setSingleStep(kIncrement);
    connect(&device_, &ScreenDevice::pageAdded, this, Guarded([this](int pageNo) { PageAdded(pageNo); }));
    connect(&device_, &ScreenDevice::jobFinished, this,
            Guarded([this](bool completed) { JobFinished(completed); }));
    connect(&device_, &ScreenDevice::jobStarted, this, Guarded([this] {
        cache_.clear();
        hits_.clear();
        pageNo_ = 0;
        SetStatus(texts_.Generating.arg(1));
        viewport()->update();
    }));
}

ReportViewer::~ReportViewer()
{
    if (report_) {
        if (report_->Printing()) report_->Cancel();
        report_->DetachDevice(&device_);
    }
}

ReportViewer::Texts ReportViewer::Texts::Portuguese()
{
    Texts t;
    t.PageOf = QStringLiteral("Página %1 de %2");
    t.Generating = QStringLiteral("Gerando a página %1...");
    t.Cancelled = QStringLiteral("Cancelado");
    return t;
}

void ReportViewer::SetTexts(const Texts& texts)
{
    texts_ = texts;
}

void ReportViewer::SetBackgroundColor(const QColor& color)
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, color);
    viewport()->setPalette(pal);
}

void ReportViewer::Cancel()
{
    if (report_ && report_->Printing()) report_->Cancel();
}

void ReportViewer::SetReport(Report* report)
{
    if (report_ == report) return;
    if (report_) report_->DetachDevice(&device_);
    report_ = report;
    if (report_) report_->AttachDevice(&device_);
    device_.Clear();
    cache_.clear();
    pageNo_ = 0;
    UpdateScrollBars();
    viewport()->update();
}

void ReportViewer::PageAdded(int pageNo)
{
    if (pageNo_ == 0) ShowPage(1);
    SetStatus(texts_.Generating.arg(pageNo + 1));
}

void ReportViewer::JobFinished(bool completed)
{
    cache_.clear(); // page totals are known now
    if (pageNo_ == 0 && device_.PageCount() > 0) ShowPage(1);
    if (completed && device_.PageCount() > 0)
        SetStatus(texts_.PageOf.arg(pageNo_).arg(device_.PageCount()));
    else if (!completed)
        SetStatus(texts_.Cancelled);
    viewport()->update();
}

void ReportViewer::SetStatus(const QString& status)
{
    if (status == status_) return;
    status_ = status;
    emit statusChanged(status_);
    if (OnStatusChange) Guard([&] { OnStatusChange(*this); });
}

void ReportViewer::ShowPage(int pageNo)
{
    const int count = device_.PageCount();
    if (count == 0) return;
    pageNo = std::clamp(pageNo, 1, count);
    if (pageNo == pageNo_) return;
    pageNo_ = pageNo;
    UpdateScrollBars();
    viewport()->update();
    if (!device_.Generating()) SetStatus(texts_.PageOf.arg(pageNo_).arg(count));
    emit pageChanged(pageNo_);
    if (OnPageChange) Guard([&] { OnPageChange(*this); });
}

void ReportViewer::FirstPage()
{
    ShowPage(1);
}
void ReportViewer::PriorPage()
{
    ShowPage(pageNo_ - 1);
}
void ReportViewer::NextPage()
{
    ShowPage(pageNo_ + 1);
}
void ReportViewer::LastPage()
{
    ShowPage(device_.PageCount());
}
void ReportViewer::GotoPage(int pageNo)
{
    ShowPage(pageNo);
}

void ReportViewer::Print()
{
    if (!report_) throw Exception("The viewer has no report");
    QPrinter printer(QPrinter::HighResolution);
    ApplySetup(printer, report_->Setup);
    if (device_.PageCount() > 0) printer.setFromTo(1, device_.PageCount());
    const PrinterChooser chooser = report_->ChoosePrinter ? report_->ChoosePrinter : DefaultPrinterChooser();
    if (!chooser(printer, *report_, report_->ShowPrintDialog)) return;
    PrinterDevice out(&printer);
    if (device_.Complete())
        device_.SendTo(out, *report_);
    else
        report_->PrintTo({&out});
}

double ReportViewer::DevicePixelsPerMm() const
{
    return logicalDpiX() / 25.4;
}

double ReportViewer::Scale() const
{
    auto page = device_.Page(std::max(1, pageNo_));
    const double wMm = page ? page->WidthMm : (report_ ? report_->Setup.PageWidth() : 210.0);
    const double hMm = page ? page->HeightMm : (report_ ? report_->Setup.PageHeight() : 297.0);
    const double availW = std::max(1, viewport()->width() - 2 * DeadSpace);
    const double availH = std::max(1, viewport()->height() - 2 * DeadSpace);
    const double fitW = availW / (wMm * DevicePixelsPerMm());
    switch (zoomSetting_) {
    case zsPageWidth:
        return fitW;
    case zsWholePage:
        return std::min(fitW, availH / (hMm * DevicePixelsPerMm()));
    case zs100Percent:
        return 1.0;
    case zsPercentage:
        return zoom_;
    }
    return 1.0;
}

void ReportViewer::SetZoomSetting(ZoomSettingKind setting)
{
    zoomSetting_ = setting;
    if (setting == zs100Percent) zoom_ = 1.0;
    UpdateScrollBars();
    viewport()->update();
}

int ReportViewer::ZoomPercentage() const
{
    return static_cast<int>(std::lround(Scale() * 100));
}

void ReportViewer::SetZoomPercentage(int percent)
{
    zoom_ = std::clamp(percent, 1, 1000) / 100.0;
    zoomSetting_ = zsPercentage;
    UpdateScrollBars();
    viewport()->update();
}

QSize ReportViewer::PageSizePx() const
{
    auto page = device_.Page(std::max(1, pageNo_));
    const double wMm = page ? page->WidthMm : (report_ ? report_->Setup.PageWidth() : 210.0);
    const double hMm = page ? page->HeightMm : (report_ ? report_->Setup.PageHeight() : 297.0);
    const double k = Scale() * DevicePixelsPerMm();
    return QSize(static_cast<int>(std::lround(wMm * k)), static_cast<int>(std::lround(hMm * k)));
}

void ReportViewer::UpdateScrollBars()
{
    const QSize page = PageSizePx();
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setRange(0, std::max(0, page.height() + 2 * DeadSpace - view.height()));
    v->setPageStep(view.height());
    h->setRange(0, std::max(0, page.width() + 2 * DeadSpace - view.width()));
    h->setPageStep(view.width());
}

int ReportViewer::VerticalPosition() const
{
    return verticalScrollBar()->value();
}
void ReportViewer::SetVerticalPosition(int position)
{
    verticalScrollBar()->setValue(position);
}
int ReportViewer::VerticalRange() const
{
    return PageSizePx().height() + 2 * DeadSpace;
}
int ReportViewer::VerticalIncrement() const
{
    return verticalScrollBar()->singleStep();
}
int ReportViewer::VisibleHeight() const
{
    return viewport()->height();
}
int ReportViewer::HorizontalPosition() const
{
    return horizontalScrollBar()->value();
}
void ReportViewer::SetHorizontalPosition(int position)
{
    horizontalScrollBar()->setValue(position);
}
int ReportViewer::HorizontalRange() const
{
    return PageSizePx().width() + 2 * DeadSpace;
}
int ReportViewer::HorizontalIncrement() const
{
    return horizontalScrollBar()->singleStep();
}
int ReportViewer::VisibleWidth() const
{
    return viewport()->width();
}

int ReportViewer::FindText(const QString& text)
{
    hits_ = device_.Search(text);
    hit_ = 0;
    if (!hits_.empty()) ShowPage(hits_.front().PageNo);
    viewport()->update();
    return static_cast<int>(hits_.size());
}

bool ReportViewer::FindNext()
{
    if (hits_.empty() || hit_ + 1 >= hits_.size()) return false;
    ++hit_;
    ShowPage(hits_[hit_].PageNo);
    viewport()->update();
    return true;
}

const QImage& ReportViewer::Rendered(int pageNo)
{
    const double scale = Scale();
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->pageNo == pageNo && it->scale == scale) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().image;
        }
    auto page = device_.Page(pageNo);
    const QSize size = PageSizePx();
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // The image's resolution is the zoomed screen's, so point-size fonts come out at the zoomed size.
    const double dpi = logicalDpiX() * scale;
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(PageColor);
    if (page) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        PaintPage(*page, painter, dpi, dpi);
    }
    cache_.push_front({pageNo, scale, std::move(image)});
    if (cache_.size() > kRenderedPages) cache_.pop_back();
    return cache_.front().image;
}

void ReportViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (pageNo_ == 0) return;
    const QSize size = PageSizePx();
    int x = DeadSpace - HorizontalPosition();
    if (size.width() + 2 * DeadSpace < viewport()->width()) x = (viewport()->width() - size.width()) / 2;
    const int y = DeadSpace - VerticalPosition();
    painter.drawImage(QPoint(x, y), Rendered(pageNo_));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x, y), size).adjusted(-1, -1, 0, 0));
    if (!hits_.empty() && hits_[hit_].PageNo == pageNo_) {
        const double k = Scale() * DevicePixelsPerMm();
        const QRectF r = hits_[hit_].RectMm;
        painter.fillRect(QRectF(x + r.x() * k, y + r.y() * k, r.width() * k, r.height() * k),
                         QColor(255, 200, 0, 90));
    }
}

void ReportViewer::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

bool ReportViewer::event(QEvent* e)
{
    return GuardReturn(true, [&] { return QAbstractScrollArea::event(e); });
}

bool ReportViewer::viewportEvent(QEvent* e)
{
    return GuardReturn(true, [&] { return QAbstractScrollArea::viewportEvent(e); });
}

} // namespace zorva
