// The screen viewer of a report: shows one page of the report's screen device (its page cache) at a
// zoom, with page navigation, printing of the shown report, text search, and the scroll position,
// range and increment of the shown page in both directions.
//
// The viewer attaches its screen device to the report; `Report::PrintToDevices` then fills it, and
// the first page shows as soon as it exists. It paints only the page on view, from a small cache of
// rendered pages.
#pragma once

#include "platform/report/ReportDevices.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <functional>
#include <list>

namespace zorva {

class Report;

class ReportViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomSettingKind { zsWholePage, zsPageWidth, zs100Percent, zsPercentage };

    // The viewer's own texts (status line, outline, search), in the user's language.
    struct Texts {
        QString PageOf = QStringLiteral("Page %1 of %2");
        QString Generating = QStringLiteral("Generating page %1...");
        QString Cancelled = QStringLiteral("Cancelled");
        static Texts Portuguese();
    };

    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    void SetTexts(const Texts& texts);
    void SetBackgroundColor(const QColor& color);

    Report* GetReport() const { return report_; }
    void SetReport(Report* report);
    ScreenDevice& Device() { return device_; }

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    // Out-of-range numbers go to the nearest page that exists.
    void GotoPage(int pageNo);
    // Prints the shown report through the printer chooser: the cached pages when the report is complete,
    // otherwise a new run to the printer.
    void Print();
    // Stops a generation in progress at the next page (the pages so far stay).
    void Cancel();

    ZoomSettingKind ZoomSetting() const { return zoomSetting_; }
    void SetZoomSetting(ZoomSettingKind setting);
    // The effective percentage (for page width and whole page, what fits now).
    int ZoomPercentage() const;
    void SetZoomPercentage(int percent);

    QString Status() const { return status_; }
    // The shown page's number in the whole report (0 before the first page exists).
    int AbsolutePageNo() const { return pageNo_; }
    int PageCount() const { return device_.PageCount(); }

    int VerticalPosition() const;
    void SetVerticalPosition(int position); // clamped to 0 .. range - visible height
    int VerticalRange() const;
    int VerticalIncrement() const;
    int VisibleHeight() const;
    int HorizontalPosition() const;
    void SetHorizontalPosition(int position);
    int HorizontalRange() const;
    int HorizontalIncrement() const;
    int VisibleWidth() const;

    // Finds `text` in the cached pages, shows the first hit and highlights it; returns the number of hits.
    int FindText(const QString& text);
    bool FindNext();

    int DeadSpace = 30;
    QColor PageColor = Qt::white;

    std::function<void(ReportViewer&)> OnStatusChange;
    std::function<void(ReportViewer&)> OnPageChange;

signals:
    void statusChanged(const QString& status);
    void pageChanged(int pageNo);

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    double Scale() const; // zoom factor (1.0 = 100 %)
    double DevicePixelsPerMm() const;
    QSize PageSizePx() const;
    void UpdateScrollBars();
    void SetStatus(const QString& status);
    void ShowPage(int pageNo);
    void PageAdded(int pageNo);
    void JobFinished(bool completed);
    const QImage& Rendered(int pageNo);

    Report* report_ = nullptr;
    Texts texts_;
    ScreenDevice device_;
    int pageNo_ = 0;
    ZoomSettingKind zoomSetting_ = zsPageWidth;
    double zoom_ = 1.0;
    QString status_;
    struct Cached {
        int pageNo;
        double scale;
        QImage image;
    };
    std::list<Cached> cache_;
    std::vector<TextHit> hits_;
    size_t hit_ = 0;
};

} // namespace zorva
