// The screen viewer of a report: one page of the report's screen device (its page cache) at a zoom,
// with page navigation, printing of the shown report, the scroll position, range and increment of
// the shown page in both directions, and beside the page what the report's settings offer:
//   - an outline: a node per page and, under it, a node per group that starts on that page (named
//     as the report names its groups); clicking a node shows its page (at the group's start);
//   - a strip of page thumbnails that renders only the thumbnails in view, one per event-loop turn,
//     and keeps only those; the current page is highlighted and kept in view; clicking one shows it;
//   - text search over the generated pages (Ctrl+F anywhere in the window): next and previous step
//     through every match, each match on the shown page is highlighted, and "n of m" shows in the
//     viewer's status. Searching reads the page cache; it never generates pages again.
// The user can hide and show the outline and the thumbnails; their widths are kept meanwhile.
//
// The viewer attaches its screen device to the report; `Report::PrintToDevices` then fills it, and
// the first page shows as soon as it exists. It paints only the page on view, from a small cache of
// rendered pages. Going to the last page (or to a page not generated yet) while the pages are being
// generated shows that page as soon as it exists.
#pragma once

#include "platform/report/ReportDevices.h"
#include "platform/ui/Control.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <functional>
#include <list>
#include <map>

class QLabel;
class QLineEdit;
class QModelIndex;
class QSplitter;
class QToolButton;
class QTreeView;

namespace zorva {

class Report;
class ReportViewer;
class OutlineModel;

// The area that shows the page (internal part of the viewer).
class PageView : public GuardedWidget<QAbstractScrollArea> {
public:
    explicit PageView(ReportViewer& viewer);

protected:
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ReportViewer& viewer_;
};

// The strip of page thumbnails (internal part of the viewer).
class ThumbnailStrip : public GuardedWidget<QAbstractScrollArea> {
public:
    explicit ThumbnailStrip(ReportViewer& viewer);

    // Where page `pageNo`'s thumbnail lies in the strip's viewport (empty when there is no such page).
    QRect ThumbnailRect(int pageNo) const;
    // The pages now held rendered, and their bytes.
    int HeldCount() const { return static_cast<int>(images_.size()); }
    std::size_t HeldBytes() const;
    void PagesChanged();
    void Invalidate();
    void FollowPage(int pageNo);

protected:
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QSize ThumbSize() const;
    int ItemHeight() const;
    std::pair<int, int> VisiblePages() const;
    void RenderNext();

    ReportViewer& viewer_;
    std::map<int, QImage> images_;
    std::vector<int> pending_;
    QTimer renderTimer_;
};

class ReportViewer : public GuardedWidget<QWidget> {
    Q_OBJECT
public:
    enum ZoomSettingKind { zsWholePage, zsPageWidth, zs100Percent, zsPercentage };

    // The viewer's own texts (status line, outline, search), in the user's language.
    struct Texts {
        QString PageOf = QStringLiteral("Page %1 of %2");
        QString Generating = QStringLiteral("Generating page %1...");
        QString Cancelled = QStringLiteral("Cancelled");
        QString OutlinePage = QStringLiteral("Page %1");
        QString Outline = QStringLiteral("Outline");
        QString Thumbnails = QStringLiteral("Thumbnails");
        QString Find = QStringLiteral("Find:");
        QString FindNext = QStringLiteral("Next match");
        QString FindPrior = QStringLiteral("Previous match");
        QString MatchOf = QStringLiteral("%1 of %2");
        QString NotFound = QStringLiteral("Not found");
        static Texts Portuguese();
    };

    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    void SetTexts(const Texts& texts);
    void SetBackgroundColor(const QColor& color);

    Report* GetReport() const { return report_; }
    // Attaches the viewer's screen device to the report and takes the report's outline, thumbnail
    // and search settings; nullptr lets go of the report.
    void SetReport(Report* report);
    ScreenDevice& Device() { return device_; }
    const ScreenDevice& Device() const { return device_; }

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    // Out-of-range numbers go to the nearest page that exists (once generation has ended).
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

    // The page status ("Page 3 of 12"), followed by the current match while a search has matches.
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

    // Finds every occurrence of `text` in the cached pages and shows the first; returns how many.
    int FindText(const QString& text);
    // Steps to the next (previous) match, wrapping around; false when there is none.
    bool FindNext();
    bool FindPrior();
    int MatchCount() const { return static_cast<int>(hits_.size()); }
    // 1-based number of the current match; 0 when there is none.
    int MatchNo() const { return hits_.empty() ? 0 : static_cast<int>(hit_) + 1; }
    // The matches on the shown page, in millimetres on the page.
    std::vector<QRectF> PageMatches() const;

    bool OutlineVisible() const;
    void SetOutlineVisible(bool visible);
    bool ThumbnailsVisible() const;
    void SetThumbnailsVisible(bool visible);

    // The parts, for the window that holds the viewer and for tests.
    QWidget* PageArea() const; // where the page is painted
    PageView* Pages() const { return pages_; }
    QTreeView* Outline() const { return outline_; }
    ThumbnailStrip* Thumbnails() const { return thumbs_; }
    QLineEdit* FindField() const { return find_; }
    QLabel* MatchLabel() const { return matchLabel_; }
    QToolButton* OutlineButton() const { return outlineButton_; }
    QToolButton* ThumbnailsButton() const { return thumbsButton_; }
    QSplitter* Splitter() const { return splitter_; }
    // Bytes the viewer holds: the page cache (with the outline's group records), the rendered pages
    // and the thumbnails in view.
    std::size_t HeldBytes() const;

    int DeadSpace = 30;
    QColor PageColor = Qt::white;

    std::function<void(ReportViewer&)> OnStatusChange;
    std::function<void(ReportViewer&)> OnPageChange;

signals:
    void statusChanged(const QString& status);
    void pageChanged(int pageNo);

private:
    friend class PageView;
    friend class ThumbnailStrip;
    friend class OutlineModel;

    double Scale() const; // zoom factor (1.0 = 100 %)
    double DevicePixelsPerMm() const;
    QSizeF PageSizeMm(int pageNo) const;
    QSize PageSizePx() const;
    void UpdateScrollBars();
    void UpdateStatus();
    void SetStatus(const QString& status);
    void ShowPage(int pageNo);
    void ShowMatch();
    void PageAdded(int pageNo);
    void JobStarted();
    void JobFinished(bool completed);
    void ApplyReportSettings();
    void PanelToggled(QWidget* panel, int& width, bool visible);
    void FindFromField();
    void OutlineClicked(const QModelIndex& index);
    void PaintPageArea(QPainter& painter);
    const QImage& Rendered(int pageNo);

    Report* report_ = nullptr;
    Texts texts_;
    ScreenDevice device_;
    int pageNo_ = 0;
    int wantedPage_ = 0; // asked for while it did not exist yet (INT_MAX: the last)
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
    QString searched_;

    QWidget* bar_;
    QToolButton* outlineButton_;
    QToolButton* thumbsButton_;
    QLabel* findLabel_;
    QLineEdit* find_;
    QToolButton* priorButton_;
    QToolButton* nextButton_;
    QLabel* matchLabel_;
    QSplitter* splitter_;
    QTreeView* outline_;
    OutlineModel* outlineModel_;
    ThumbnailStrip* thumbs_;
    PageView* pages_;
    int outlineWidth_ = 170;
    int thumbsWidth_ = 130;
};

} // namespace zorva
