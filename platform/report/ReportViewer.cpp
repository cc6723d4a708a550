// The report viewer widget (see ReportViewer.h).
#include "platform/report/ReportViewer.h"

#include "platform/core/Exceptions.h"
#include "platform/report/Report.h"
#include "platform/ui/Guard.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zorva {

namespace {
// Shows the pages held by a screen device as one zoomed page, a strip of thumbnails and an
// outline. The device's signals drive it: a job's start empties the views, each page added extends
// them, and the job's end drops images drawn before the page totals were known. Moves to another
// page go through ShowPage, which keeps the three views on the same page and announces the change;
// page number 0 means nothing is shown yet. Scale turns the zoom setting into a factor on which
// page size, scroll ranges, match positions and rendering all depend.
constexpr int kIncrement = 20;
// Images kept for the page area; rendering a fourth drops the one used longest ago.
constexpr size_t kRenderedPages = 3;
constexpr int kThumbGap = 10;     // around each thumbnail
constexpr int kThumbLabel = 16;   // the page number under it
constexpr quintptr kPageNode = 0; // internal id of a page node; a group node holds its page number
} // namespace

// The outline as a model over the page cache: a node per page, under it a node per group start
// recorded on that page. It holds nothing of its own but the number of pages it has announced.
class OutlineModel : public QAbstractItemModel {
public:
    OutlineModel(ReportViewer& viewer, QObject* parent) : QAbstractItemModel(parent), viewer_(viewer) {}

    void Reset()
    {
        // The begin and end calls make attached views drop their indexes, which would otherwise
        // point at rows that are gone.
        beginResetModel();
        pages_ = 0;
        endResetModel();
    }
    // Takes the new total, not an increment: with 3 pages announced, a count of 5 inserts rows 3
    // and 4. A count already reached is ignored, since the inserted range must not be empty.
    void PagesAdded(int count)
    {
        if (count <= pages_) return;
        beginInsertRows({}, pages_, count - 1);
        pages_ = count;
        endInsertRows();
    }
    // Page number of a node (either kind).
    static int PageOf(const QModelIndex& index)
    {
        if (!index.isValid()) return 0;
        // A group node's row is its place within the page, so its page comes from the internal id.
        // Page numbers start at 1, which leaves 0 free to mark page nodes.
        return index.internalId() == kPageNode ? index.row() + 1 : static_cast<int>(index.internalId());
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (column != 0 || row < 0) return {};
        if (!parent.isValid()) return row < pages_ ? createIndex(row, 0, kPageNode) : QModelIndex();
        if (parent.internalId() != kPageNode || row >= GroupCount(parent.row() + 1)) return {};
        // The second group of page 4 gets row 1 and id 4; parent() turns that id back into the
        // page node at row 3.
        return createIndex(row, 0, static_cast<quintptr>(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == kPageNode) return {};
        return createIndex(static_cast<int>(child.internalId()) - 1, 0, kPageNode);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Answers with the pages announced, not with the device's count, because a view must be
        // told of rows before it sees them.
        if (!parent.isValid()) return pages_;
        return parent.internalId() == kPageNode ? GroupCount(parent.row() + 1) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        if (index.internalId() == kPageNode) return viewer_.texts_.OutlinePage.arg(index.row() + 1);
        auto page = viewer_.Device().Page(static_cast<int>(index.internalId()));
        // The page is asked for anew on each call, so a page that is missing or has fewer groups
        // gives an empty value and no read out of range.
        if (!page || index.row() >= static_cast<int>(page->Groups.size())) return {};
        return QString::fromStdString(page->Groups[static_cast<size_t>(index.row())].Text);
    }

private:
    int GroupCount(int pageNo) const
    {
        auto page = viewer_.Device().Page(pageNo);
        return page ? static_cast<int>(page->Groups.size()) : 0;
    }

    ReportViewer& viewer_;
    int pages_ = 0;
};

// ---- the page area ----

PageView::PageView(ReportViewer& viewer) : viewer_(viewer)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kIncrement);
    horizontalScrollBar()->setSingleStep(kIncrement);
}

bool PageView::viewportEvent(QEvent* e)
{
    // The base class hands the viewport's paint, mouse and resize events to their handlers from
    // here, so one wrapper covers them all.
    return GuardReturn(true, [&] { return QAbstractScrollArea::viewportEvent(e); });
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    viewer_.PaintPageArea(painter);
}

void PageView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The ranges depend on the viewport's size, and with a fitting zoom the page itself changes
    // size too.
    viewer_.UpdateScrollBars();
}

// ---- the thumbnails ----

ThumbnailStrip::ThumbnailStrip(ReportViewer& viewer) : viewer_(viewer)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kIncrement);
    renderTimer_.setSingleShot(true);
    // An interval of 0 fires once the event loop gets its turn; RenderNext starts the timer again
    // while work remains.
    renderTimer_.setInterval(0);
    connect(&renderTimer_, &QTimer::timeout, this, Guarded([this](auto&&...) { RenderNext(); }));
}

// All thumbnails take the proportions of page 1, so that places in the strip are plain
// multiplication. A page of 210 by 297 mm in a viewport 120 pixels wide gives 100 by 141.
QSize ThumbnailStrip::ThumbSize() const
{
    const QSizeF mm = viewer_.PageSizeMm(1);
    const int w = std::max(24, viewport()->width() - 2 * kThumbGap);
    return QSize(w, std::max(1, static_cast<int>(std::lround(w * mm.height() / mm.width()))));
}

int ThumbnailStrip::ItemHeight() const
{
    return ThumbSize().height() + kThumbLabel + kThumbGap;
}

QRect ThumbnailStrip::ThumbnailRect(int pageNo) const
{
    if (pageNo < 1 || pageNo > viewer_.PageCount()) return {};
    const QSize size = ThumbSize();
    // Viewport coordinates, scrolling included. With items 167 pixels high, page 3 starts at 10 +
    // 2 * 167 = 344 when the strip is at its top.
    const int y = kThumbGap + (pageNo - 1) * ItemHeight() - verticalScrollBar()->value();
    return QRect(QPoint((viewport()->width() - size.width()) / 2, y), size);
}

// Both ends are included. With items of 167, scrolled to 400 in a viewport 300 high, the result is
// pages 3 to 5. Without pages last is 0 and first at least 1, so loops over the range do nothing.
std::pair<int, int> ThumbnailStrip::VisiblePages() const
{
    const int count = viewer_.PageCount();
    const int item = ItemHeight();
    const int top = verticalScrollBar()->value();
    const int first = std::max(1, top / item + 1);
    const int last = std::min(count, (top + viewport()->height()) / item + 1);
    return {first, last};
}

std::size_t ThumbnailStrip::HeldBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [pageNo, image] : images_)
        bytes += static_cast<std::size_t>(image.sizeInBytes());
    return bytes;
}

void ThumbnailStrip::PagesChanged()
{
    const int count = viewer_.PageCount();
    QScrollBar* v = verticalScrollBar();
    // One gap above the first item, then the items, each with its own gap; when all fit, the range
    // is 0 and the strip does not scroll.
    v->setRange(0, std::max(0, kThumbGap + count * ItemHeight() - viewport()->height()));
    v->setPageStep(viewport()->height());
    viewport()->update();
}

// Forgets the images and the queue together; the next paint queues the pages in view again and
// they are drawn at the current size.
void ThumbnailStrip::Invalidate()
{
    images_.clear();
    pending_.clear();
    PagesChanged();
}

void ThumbnailStrip::FollowPage(int pageNo)
{
    const QRect r = ThumbnailRect(pageNo);
    if (r.isEmpty()) return;
    QScrollBar* v = verticalScrollBar();
    // Scrolls no further than needed. The rectangle is relative to the viewport, so the scroll
    // value is added back: a top at -40 moves the strip up by 50 and leaves one gap above the
    // thumbnail.
    if (r.top() < kThumbGap)
        v->setValue(v->value() + r.top() - kThumbGap);
    else if (r.bottom() + kThumbLabel > viewport()->height())
        v->setValue(v->value() + r.bottom() + kThumbLabel + kThumbGap - viewport()->height());
    // The frame of the current page has to move even when nothing scrolled.
    viewport()->update();
}

bool ThumbnailStrip::viewportEvent(QEvent* e)
{
    return GuardReturn(true, [&] { return QAbstractScrollArea::viewportEvent(e); });
}

void ThumbnailStrip::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    Invalidate(); // another width, other thumbnails
}

void ThumbnailStrip::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const auto [first, last] = VisiblePages();
    // Only the thumbnails in view are kept.
    for (auto it = images_.begin(); it != images_.end();)
        it = it->first < first || it->first > last ? images_.erase(it) : std::next(it);
    // Rebuilt from what is in view now, so pages scrolled past before their turn are not drawn.
    pending_.clear();
    const QSize size = ThumbSize();
    const QColor label = palette().color(QPalette::Light);
    for (int pageNo = first; pageNo <= last; ++pageNo) {
        const QRect r = ThumbnailRect(pageNo);
        auto found = images_.find(pageNo);
        // An image of another size counts as missing and is drawn again.
        if (found != images_.end() && found->second.size() == size) {
            p.drawImage(r.topLeft(), found->second);
        } else {
            p.fillRect(r, viewer_.PageColor);
            pending_.push_back(pageNo);
        }
        if (pageNo == viewer_.AbsolutePageNo()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 3));
            p.drawRect(r.adjusted(-2, -2, 1, 1));
        } else {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(-1, -1, 0, 0));
        }
        p.setPen(label);
        p.drawText(QRect(r.left(), r.bottom() + 1, r.width(), kThumbLabel), Qt::AlignCenter,
                   QString::number(pageNo));
    }
    // Painting only queues the work and shows blank sheets meanwhile; a timer already running is
    // left to fire.
    if (!pending_.empty() && !renderTimer_.isActive()) renderTimer_.start();
}

void ThumbnailStrip::RenderNext()
{
    // One thumbnail per event-loop turn, so the window stays responsive while the strip fills.
    const auto [first, last] = VisiblePages();
    while (!pending_.empty()) {
        const int pageNo = pending_.front();
        pending_.erase(pending_.begin());
        // The strip may have scrolled since the page was queued.
        if (pageNo < first || pageNo > last) continue;
        auto page = viewer_.Device().Page(pageNo);
        if (!page) continue;
        const QSize size = ThumbSize();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // The resolution at which the page's width fills the image: 100 pixels for 210 mm is about
        // 12.1 dpi.
        const double dpi = size.width() * 25.4 / page->WidthMm;
        // Fonts given in points take their size from the image's own resolution, so it must match
        // the dpi passed to PaintPage. An inch is 0.0254 m.
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        image.fill(viewer_.PageColor);
        {
            // The inner block ends the painter before the image is moved into the map; an image
            // must not be moved while a painter is active on it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            PaintPage(*page, painter, dpi, dpi);
        }
        images_[pageNo] = std::move(image);
        // Widened by 3 pixels to take in the frame around the current page.
        viewport()->update(ThumbnailRect(pageNo).adjusted(-3, -3, 3, 3));
        break;
    }
    if (!pending_.empty()) renderTimer_.start();
}

void ThumbnailStrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const auto [first, last] = VisiblePages();
    // The clickable area includes the frame and the number under the thumbnail, but not the gap
    // between items.
    for (int pageNo = first; pageNo <= last; ++pageNo)
        if (ThumbnailRect(pageNo).adjusted(-2, -2, 2, kThumbLabel).contains(e->position().toPoint())) {
            viewer_.GotoPage(pageNo);
            // ShowPage leaves the scroll position alone, so the top of the page is asked for here,
            // also when the page was already the current one.
            viewer_.SetVerticalPosition(0);
            return;
        }
}

// ---- the viewer ----

ReportViewer::Texts ReportViewer::Texts::Portuguese()
{
    // In PageOf and MatchOf %1 is the position and %2 the total; the chained arg calls fill them
    // in that order, so a translation may swap their places in the sentence.
    Texts t;
    t.PageOf = QStringLiteral("Página %1 de %2");
    t.Generating = QStringLiteral("Gerando a página %1...");
    t.Cancelled = QStringLiteral("Cancelado");
    t.OutlinePage = QStringLiteral("Página %1");
    t.Outline = QStringLiteral("Estrutura");
    t.Thumbnails = QStringLiteral("Miniaturas");
    t.Find = QStringLiteral("Localizar:");
    t.FindNext = QStringLiteral("Próxima ocorrência");
    t.FindPrior = QStringLiteral("Ocorrência anterior");
    t.MatchOf = QStringLiteral("%1 de %2");
    t.NotFound = QStringLiteral("Texto não encontrado");
    return t;
}

ReportViewer::ReportViewer(QWidget* parent) : GuardedWidget<QWidget>(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("ViewerBar"));
    bar_->setAutoFillBackground(true);
    auto* bl = new QHBoxLayout(bar_);
    bl->setContentsMargins(4, 2, 4, 2);
    bl->setSpacing(4);
    auto toggle = [&](const char* name) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setChecked(true);
        b->setAutoRaise(true);
        // Without focus of its own, a clicked button leaves the keyboard where it was.
        b->setFocusPolicy(Qt::NoFocus);
        // A panel that is shown has its button pressed in, so the bar tells which ones are on.
        b->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px 6px; }"
            "QToolButton:checked { background-color: palette(mid); border-color: palette(shadow); }"
            "QToolButton:hover { border-color: palette(dark); }"));
        bl->addWidget(b);
        return b;
    };
    outlineButton_ = toggle("OutlineButton");
    thumbsButton_ = toggle("ThumbnailsButton");
    bl->addSpacing(12);
    findLabel_ = new QLabel(bar_);
    bl->addWidget(findLabel_);
    find_ = new QLineEdit(bar_);
    find_->setObjectName(QStringLiteral("FindField"));
    find_->setFixedWidth(180);
    find_->setClearButtonEnabled(true);
    bl->addWidget(find_);
    auto arrow = [&](const char* name, Qt::ArrowType type) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(type);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // A panel that is shown has its button pressed in, so the bar tells which ones are on.
        b->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px 6px; }"
            "QToolButton:checked { background-color: palette(mid); border-color: palette(shadow); }"
            "QToolButton:hover { border-color: palette(dark); }"));
        bl->addWidget(b);
        return b;
    };
    priorButton_ = arrow("FindPriorButton", Qt::UpArrow);
    nextButton_ = arrow("FindNextButton", Qt::DownArrow);
    matchLabel_ = new QLabel(bar_);
    matchLabel_->setObjectName(QStringLiteral("MatchLabel"));
    bl->addWidget(matchLabel_);
    bl->addStretch(1);
    layout->addWidget(bar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    outline_ = new QTreeView(splitter_);
    outline_->setObjectName(QStringLiteral("Outline"));
    outline_->setHeaderHidden(true);
    outline_->setUniformRowHeights(true);
    outline_->setFocusPolicy(Qt::ClickFocus);
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Owned by the outline, so it goes with it when the destructor deletes the splitter.
    outlineModel_ = new OutlineModel(*this, outline_);
    outline_->setModel(outlineModel_);
    thumbs_ = new ThumbnailStrip(*this);
    thumbs_->setObjectName(QStringLiteral("Thumbnails"));
    // The splitter takes ownership. The order outline, thumbnails, pages gives the indexes 0, 1
    // and 2 used below for the stretch factors and the remembered widths.
    splitter_->addWidget(thumbs_);
    pages_ = new PageView(*this);
    pages_->setObjectName(QStringLiteral("Pages"));
    splitter_->addWidget(pages_);
    // When the window grows, the page area takes the extra width and the two panels keep theirs.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 0);
    splitter_->setStretchFactor(2, 1);
    splitter_->setSizes({outlineWidth_, thumbsWidth_, 600});
    layout->addWidget(splitter_, 1);
    // These calls write into the widgets created above, so they cannot come earlier.
    SetTexts(texts_);
    SetBackgroundColor(palette().color(QPalette::Dark));
    ApplyReportSettings();

    connect(&device_, &ScreenDevice::pageAdded, this, Guarded([this](int pageNo) { PageAdded(pageNo); }));
    connect(&device_, &ScreenDevice::jobFinished, this,
            Guarded([this](bool completed) { JobFinished(completed); }));
    connect(&device_, &ScreenDevice::jobStarted, this, Guarded([this] { JobStarted(); }));
    connect(outline_, &QTreeView::clicked, this,
            Guarded([this](const QModelIndex& i) { OutlineClicked(i); }));
    connect(outline_, &QTreeView::activated, this,
            Guarded([this](const QModelIndex& i) { OutlineClicked(i); }));
    connect(outlineButton_, &QToolButton::toggled, this, Guarded([this](bool on) { SetOutlineVisible(on); }));
    connect(thumbsButton_, &QToolButton::toggled, this,
            Guarded([this](bool on) { SetThumbnailsVisible(on); }));
    connect(splitter_, &QSplitter::splitterMoved, this, Guarded([this](int, int) {
                const QList<int> sizes = splitter_->sizes();
                // A hidden panel has size 0 in this list, which would overwrite the width
                // remembered for showing it again.
                if (!outline_->isHidden()) outlineWidth_ = sizes[0];
                if (!thumbs_->isHidden()) thumbsWidth_ = sizes[1];
            }));
    connect(find_, &QLineEdit::returnPressed, this, Guarded([this] { FindFromField(); }));
    connect(find_, &QLineEdit::textChanged, this, Guarded([this](const QString& text) {
                // Only an emptied field ends the search. While other text is being typed, the old
                // matches stay until Enter or an arrow starts a new search.
                if (!text.isEmpty()) return;
                hits_.clear();
                searched_.clear();
                matchLabel_->clear();
                UpdateStatus();
                pages_->viewport()->update();
            }));
    connect(nextButton_, &QToolButton::clicked, this, Guarded([this](bool) {
                // Text edited since the last search is searched first; stepping would go through
                // the matches of the old text.
                if (find_->text() != searched_)
                    FindFromField();
                else
                    FindNext();
            }));
    connect(priorButton_, &QToolButton::clicked, this, Guarded([this](bool) {
                if (find_->text() != searched_)
                    FindFromField();
                else
                    FindPrior();
            }));
    // Ctrl+F anywhere in the window goes to the find field.
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, this, Guarded([this] {
                if (find_->isHidden()) return;
                find_->setFocus(Qt::ShortcutFocusReason);
                find_->selectAll();
            }));
}

ReportViewer::~ReportViewer()
{
    if (report_) {
        // A running job is told to stop, and the device is detached because the report must not
        // keep a pointer to a member that is about to go.
        if (report_->Printing()) report_->Cancel();
        report_->DetachDevice(&device_);
    }
    // The parts read the page cache: they go while it still exists.
    delete splitter_;
}

// Labels change at once and outline rows read texts_ each time they are drawn; the status and the
// match label use the new texts from their next update on.
void ReportViewer::SetTexts(const Texts& texts)
{
    texts_ = texts;
    outlineButton_->setText(texts_.Outline);
    thumbsButton_->setText(texts_.Thumbnails);
    findLabel_->setText(texts_.Find);
    nextButton_->setToolTip(texts_.FindNext);
    priorButton_->setToolTip(texts_.FindPrior);
}

void ReportViewer::SetBackgroundColor(const QColor& color)
{
    // A scroll area's viewport fills with the base colour.
    for (QWidget* w : {pages_->viewport(), thumbs_->viewport()}) {
        QPalette pal = w->palette();
        // Both roles get the colour, since Qt fills a widget from whichever one is its background
        // role.
        pal.setColor(QPalette::Window, color);
        pal.setColor(QPalette::Base, color);
        w->setPalette(pal);
    }
}

void ReportViewer::Cancel()
{
    if (report_ && report_->Printing()) report_->Cancel();
}

void ReportViewer::SetReport(Report* report)
{
    // Setting the same report again keeps the pages already shown.
    if (report_ == report) return;
    if (report_) report_->DetachDevice(&device_);
    report_ = report;
    if (report_) report_->AttachDevice(&device_);
    // Once the device is empty, everything derived from its pages has to go with it: images,
    // matches, outline rows and thumbnails.
    device_.Clear();
    cache_.clear();
    hits_.clear();
    pageNo_ = 0;
    wantedPage_ = 0;
    outlineModel_->Reset();
    thumbs_->Invalidate();
    ApplyReportSettings();
    // Without a page, the page size comes from the new report's setup, so the ranges change here
    // already.
    UpdateScrollBars();
    pages_->viewport()->update();
}

void ReportViewer::ApplyReportSettings()
{
    const ViewerPanelSettings outline = report_ ? report_->OutlineSettings : ViewerPanelSettings{};
    const ViewerPanelSettings thumbs = report_ ? report_->ThumbnailSettings : ViewerPanelSettings{};
    const TextSearchSettings search = report_ ? report_->TextSearchSettings : TextSearchSettings{};
    // Enabled decides whether a panel can be had at all, and so whether its button shows; Visible
    // decides whether the panel starts open.
    outlineButton_->setVisible(outline.Enabled);
    thumbsButton_->setVisible(thumbs.Enabled);
    SetOutlineVisible(outline.Enabled && outline.Visible);
    SetThumbnailsVisible(thumbs.Enabled && thumbs.Visible);
    for (QWidget* w :
         std::initializer_list<QWidget*>{findLabel_, find_, priorButton_, nextButton_, matchLabel_})
        w->setVisible(search.Enabled);
    find_->setPlaceholderText(QString::fromStdString(search.DefaultText));
    bar_->setVisible(outline.Enabled || thumbs.Enabled || search.Enabled);
}

// Uses isHidden, which tells whether the panel was put away; isVisible would also be false while
// the window around it is not shown.
bool ReportViewer::OutlineVisible() const
{
    return !outline_->isHidden();
}

void ReportViewer::SetOutlineVisible(bool visible)
{
    // A panel the report disables cannot be opened, whoever asks; without a report there is no
    // such limit.
    if (visible && report_ && !report_->OutlineSettings.Enabled) visible = false;
    PanelToggled(outline_, outlineWidth_, visible);
    // The button follows the panel in silence, since its toggled signal would call this method
    // again.
    const QSignalBlocker quiet(outlineButton_);
    outlineButton_->setChecked(visible);
}

bool ReportViewer::ThumbnailsVisible() const
{
    return !thumbs_->isHidden();
}

void ReportViewer::SetThumbnailsVisible(bool visible)
{
    if (visible && report_ && !report_->ThumbnailSettings.Enabled) visible = false;
    PanelToggled(thumbs_, thumbsWidth_, visible);
    const QSignalBlocker quiet(thumbsButton_);
    thumbsButton_->setChecked(visible);
}

// Trades width between the panel and the page area alone, so the other panel keeps its size.
// Hiding an outline of 150 beside a page area of 600 leaves 750 for the page, and showing it again
// takes the 150 back.
void ReportViewer::PanelToggled(QWidget* panel, int& width, bool visible)
{
    // Already in the state asked for; going on would add or take the width a second time.
    if (visible == !panel->isHidden()) return;
    QList<int> sizes = splitter_->sizes();
    const int i = splitter_->indexOf(panel);
    const int page = splitter_->indexOf(pages_);
    if (!visible) {
        if (sizes[i] > 0) width = sizes[i]; // kept for when it is shown again
        panel->hide();
        sizes[page] += sizes[i];
        sizes[i] = 0;
    } else {
        // Shown before the sizes are set, so that the splitter counts it when sharing out the
        // width.
        panel->show();
        sizes[i] = width;
        sizes[page] = std::max(1, sizes[page] - width);
    }
    splitter_->setSizes(sizes);
    UpdateScrollBars();
}

void ReportViewer::JobStarted()
{
    // Page numbers start again with the job, so an image or match kept from the last one would
    // pass for a new page. Setting pageNo_ to 0 makes PageAdded show the first page that arrives.
    cache_.clear();
    hits_.clear();
    searched_.clear();
    matchLabel_->clear();
    pageNo_ = 0;
    wantedPage_ = 0;
    outlineModel_->Reset();
    thumbs_->Invalidate();
    SetStatus(texts_.Generating.arg(1));
    pages_->viewport()->update();
}

void ReportViewer::PageAdded(int pageNo)
{
    // Announced first, because the model's index() below refuses rows it has not announced.
    outlineModel_->PagesAdded(pageNo);
    if (auto page = device_.Page(pageNo); page && !page->Groups.empty())
        outline_->expand(outlineModel_->index(pageNo - 1, 0));
    thumbs_->PagesChanged();
    // The first page appears as soon as it exists. Later ones do not disturb the reader unless
    // that very page was asked for.
    if (pageNo_ == 0)
        ShowPage(1);
    else if (wantedPage_ == pageNo)
        ShowPage(pageNo);
    SetStatus(texts_.Generating.arg(pageNo + 1));
}

void ReportViewer::JobFinished(bool completed)
{
    cache_.clear(); // page totals are known now
    thumbs_->Invalidate();
    if (pageNo_ == 0 && device_.PageCount() > 0) ShowPage(1);
    // A page asked for beyond the end becomes the last one: with 12 pages, the INT_MAX from
    // LastPage turns into 12.
    if (wantedPage_ > 0) ShowPage(std::min(wantedPage_, device_.PageCount()));
    wantedPage_ = 0;
    if (completed)
        UpdateStatus();
    else
        SetStatus(texts_.Cancelled);
    pages_->viewport()->update();
}

void ReportViewer::SetStatus(const QString& status)
{
    // A repeated text is dropped, so listeners hear of real changes only.
    if (status == status_) return;
    status_ = status;
    emit statusChanged(status_);
    if (OnStatusChange) Guard([&] { OnStatusChange(*this); });
}

void ReportViewer::UpdateStatus()
{
    // While a job runs the status tells which page is being generated, and the total is not final
    // yet.
    if (device_.Generating() || device_.PageCount() == 0) return;
    QString status = texts_.PageOf.arg(pageNo_).arg(device_.PageCount());
    // hit_ counts from 0 and is shown from 1, as in "Página 2 de 12   3 de 7".
    if (!hits_.empty()) status += QStringLiteral("   ") + texts_.MatchOf.arg(hit_ + 1).arg(hits_.size());
    SetStatus(status);
}

void ReportViewer::ShowPage(int pageNo)
{
    const int count = device_.PageCount();
    if (count == 0) return;
    // A page that does not exist yet shows as soon as it does.
    if (device_.Generating() && pageNo > count) {
        // Only the latest request is remembered; PageAdded or JobFinished carries it out.
        wantedPage_ = pageNo;
        return;
    }
    wantedPage_ = 0;
    // PriorPage on page 1 asks for 0 and stays at 1, and NextPage on the last page of a finished
    // report stays there.
    pageNo = std::clamp(pageNo, 1, count);
    // No repaint and no announcement for the page already shown, which also ends the round when a
    // listener asks for this page again.
    if (pageNo == pageNo_) return;
    pageNo_ = pageNo;
    UpdateScrollBars();
    pages_->viewport()->update();
    UpdateStatus();
    // The outline and the thumbnails follow (a group node of this page stays chosen).
    if (OutlineModel::PageOf(outline_->currentIndex()) != pageNo_) {
        const QModelIndex node = outlineModel_->index(pageNo_ - 1, 0);
        outline_->setCurrentIndex(node);
        outline_->scrollTo(node);
    }
    thumbs_->FollowPage(pageNo_);
    // Announced last, when the page area, the outline and the strip already agree on the new page.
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
    // INT_MAX lies beyond any page count, so during a job it is kept as the wanted page until the
    // job ends.
    ShowPage(device_.Generating() ? INT_MAX : device_.PageCount());
}
void ReportViewer::GotoPage(int pageNo)
{
    ShowPage(pageNo);
}

void ReportViewer::OutlineClicked(const QModelIndex& index)
{
    const int pageNo = OutlineModel::PageOf(index);
    if (pageNo == 0) return;
    // Comes before the position is worked out, because Scale and the scroll ranges depend on the
    // current page.
    ShowPage(pageNo);
    double y = 0;
    if (index.internalId() != kPageNode)
        if (auto page = device_.Page(pageNo); page && index.row() < static_cast<int>(page->Groups.size()))
            y = page->Groups[static_cast<size_t>(index.row())].Y;
    // At 96 dpi and scale 1, a header at 100 mm gives position 378. The margin above the page is
    // not added, so the header lands DeadSpace below the top edge.
    SetVerticalPosition(static_cast<int>(std::lround(y * Scale() * DevicePixelsPerMm())));
}

void ReportViewer::Print()
{
    if (!report_) throw Exception("The viewer has no report");
    QPrinter printer(QPrinter::HighResolution);
    ApplySetup(printer, report_->Setup);
    if (device_.PageCount() > 0) printer.setFromTo(1, device_.PageCount());
    const PrinterChooser chooser = report_->ChoosePrinter ? report_->ChoosePrinter : DefaultPrinterChooser();
    if (!chooser(printer, *report_, report_->ShowPrintDialog)) return;
    // The pages already held are passed on only when the device has a complete set; otherwise a
    // null pointer goes in their place.
    PrintOnPrinter(*report_, printer, device_.Complete() ? &device_ : nullptr);
}

double ReportViewer::DevicePixelsPerMm() const
{
    return logicalDpiX() / 25.4;
}

QSizeF ReportViewer::PageSizeMm(int pageNo) const
{
    // Before a page is shown the number is 0, and page 1 stands in for it. With no page at all,
    // the report's setup and then 210 by 297 mm give the scroll bars and thumbnails something to
    // measure.
    auto page = device_.Page(std::max(1, pageNo));
    if (page) return {page->WidthMm, page->HeightMm};
    if (report_) return {report_->Setup.PageWidth(), report_->Setup.PageHeight()};
    return {210.0, 297.0};
}

// A factor of 1 shows the page at the screen's logical resolution. At 96 dpi a page 210 mm wide
// takes about 794 pixels, so 397 available pixels give a page-width scale of 0.5.
double ReportViewer::Scale() const
{
    const QSizeF mm = PageSizeMm(pageNo_);
    const QWidget* view = pages_->viewport();
    // At least 1, so a viewport smaller than its margins still gives a scale above zero.
    const double availW = std::max(1, view->width() - 2 * DeadSpace);
    const double availH = std::max(1, view->height() - 2 * DeadSpace);
    const double fitW = availW / (mm.width() * DevicePixelsPerMm());
    switch (zoomSetting_) {
    case zsPageWidth:
        return fitW;
    case zsWholePage:
        // The smaller factor wins, so that neither side overruns the view.
        return std::min(fitW, availH / (mm.height() * DevicePixelsPerMm()));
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
    // The fitting settings leave zoom_ alone, so going back to zsPercentage restores the last
    // percentage.
    if (setting == zs100Percent) zoom_ = 1.0;
    UpdateScrollBars();
    pages_->viewport()->update();
}

// Taken from Scale, so a fitting setting reports the percentage it works out to and not the stored
// one.
int ReportViewer::ZoomPercentage() const
{
    return static_cast<int>(std::lround(Scale() * 100));
}

void ReportViewer::SetZoomPercentage(int percent)
{
    // Kept from 1 to 1000 percent, so the scale cannot reach zero: 0 becomes 0.01 and 5000 becomes
    // 10.
    zoom_ = std::clamp(percent, 1, 1000) / 100.0;
    zoomSetting_ = zsPercentage;
    UpdateScrollBars();
    pages_->viewport()->update();
}

// The scroll ranges, the rendered image and the frame around it share this rounded size, so they
// agree to the pixel.
QSize ReportViewer::PageSizePx() const
{
    const QSizeF mm = PageSizeMm(pageNo_);
    const double k = Scale() * DevicePixelsPerMm();
    return QSize(static_cast<int>(std::lround(mm.width() * k)),
                 static_cast<int>(std::lround(mm.height() * k)));
}

void ReportViewer::UpdateScrollBars()
{
    const QSize page = PageSizePx();
    const QSize view = pages_->viewport()->size();
    QScrollBar* v = pages_->verticalScrollBar();
    QScrollBar* h = pages_->horizontalScrollBar();
    // The page plus a margin on both sides, less what is in view; a page that fits gives 0 and no
    // scrolling.
    v->setRange(0, std::max(0, page.height() + 2 * DeadSpace - view.height()));
    v->setPageStep(view.height());
    h->setRange(0, std::max(0, page.width() + 2 * DeadSpace - view.width()));
    h->setPageStep(view.width());
}

int ReportViewer::VerticalPosition() const
{
    return pages_->verticalScrollBar()->value();
}
void ReportViewer::SetVerticalPosition(int position)
{
    pages_->verticalScrollBar()->setValue(position);
}
// The full height with both margins, which is more than the scroll bar's maximum by the visible
// height when the page overflows.
int ReportViewer::VerticalRange() const
{
    return PageSizePx().height() + 2 * DeadSpace;
}
int ReportViewer::VerticalIncrement() const
{
    return pages_->verticalScrollBar()->singleStep();
}
int ReportViewer::VisibleHeight() const
{
    return pages_->viewport()->height();
}
int ReportViewer::HorizontalPosition() const
{
    return pages_->horizontalScrollBar()->value();
}
void ReportViewer::SetHorizontalPosition(int position)
{
    pages_->horizontalScrollBar()->setValue(position);
}
int ReportViewer::HorizontalRange() const
{
    return PageSizePx().width() + 2 * DeadSpace;
}
int ReportViewer::HorizontalIncrement() const
{
    return pages_->horizontalScrollBar()->singleStep();
}
int ReportViewer::VisibleWidth() const
{
    return pages_->viewport()->width();
}

QWidget* ReportViewer::PageArea() const
{
    return pages_->viewport();
}

void ReportViewer::FindFromField()
{
    const QString text = find_->text();
    if (text.isEmpty()) return;
    // Enter on the same text steps to the next match. A text without matches is searched again,
    // since pages may have been added since.
    if (text == searched_ && !hits_.empty())
        FindNext();
    else
        FindText(text);
}

int ReportViewer::FindText(const QString& text)
{
    // The matches are a list taken now; pages that arrive later are not in it until the next
    // search.
    hits_ = device_.Search(text);
    hit_ = 0;
    searched_ = text;
    if (!hits_.empty()) {
        ShowMatch();
    } else {
        matchLabel_->setText(texts_.NotFound);
        UpdateStatus();
        pages_->viewport()->update();
    }
    return static_cast<int>(hits_.size());
}

bool ReportViewer::FindNext()
{
    if (hits_.empty()) return false;
    // Wraps round: after the last of 7 matches, index 6, comes index 0.
    hit_ = (hit_ + 1) % hits_.size();
    ShowMatch();
    return true;
}

bool ReportViewer::FindPrior()
{
    if (hits_.empty()) return false;
    // The size is added before 1 is taken off, because the arithmetic is unsigned and 0 - 1 would
    // become a huge number. From index 0 of 7 this gives 6.
    hit_ = (hit_ + hits_.size() - 1) % hits_.size();
    ShowMatch();
    return true;
}

void ReportViewer::ShowMatch()
{
    const TextHit& hit = hits_[hit_];
    // Turns the page first, since the scale used below may differ from page to page.
    ShowPage(hit.PageNo);
    // Bring the match into view when it is not.
    const double k = Scale() * DevicePixelsPerMm();
    // A page point appears DeadSpace lower in the view than its own offset. Leaving the margin out
    // of top and adding it twice to bottom therefore asks for DeadSpace of room on either side of
    // the match.
    const int top = static_cast<int>(std::lround(hit.RectMm.top() * k));
    const int bottom = static_cast<int>(std::lround(hit.RectMm.bottom() * k)) + 2 * DeadSpace;
    // A match already in view does not move the page; another is brought to about a third of the
    // way down, with the scroll bar limiting the value at the ends.
    if (top < VerticalPosition() || bottom > VerticalPosition() + VisibleHeight())
        SetVerticalPosition(top - VisibleHeight() / 3);
    const int left = static_cast<int>(std::lround(hit.RectMm.left() * k));
    const int right = static_cast<int>(std::lround(hit.RectMm.right() * k)) + 2 * DeadSpace;
    if (left < HorizontalPosition() || right > HorizontalPosition() + VisibleWidth())
        SetHorizontalPosition(left - VisibleWidth() / 3);
    matchLabel_->setText(texts_.MatchOf.arg(hit_ + 1).arg(hits_.size()));
    UpdateStatus();
    // Needed when the next match is on the same page: ShowPage then returns early, yet the
    // stronger colour has to move.
    pages_->viewport()->update();
}

std::vector<QRectF> ReportViewer::PageMatches() const
{
    std::vector<QRectF> out;
    for (const TextHit& h : hits_)
        if (h.PageNo == pageNo_) out.push_back(h.RectMm);
    return out;
}

// Size and scale come from the current page, so pageNo is expected to be that page. The reference
// points into the cache and should be used before the next call, which may drop the image.
const QImage& ReportViewer::Rendered(int pageNo)
{
    const double scale = Scale();
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->pageNo == pageNo && it->scale == scale) {
            // Moves the entry to the front without copying the image, so the back of the list is
            // the one used longest ago.
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().image;
        }
    auto page = device_.Page(pageNo);
    const QSize size = PageSizePx();
    // At a very small zoom the page can round to 0 pixels, and a painter cannot open on an empty
    // image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // The image's resolution is the zoomed screen's, so point-size fonts come out at the zoomed size.
    const double dpi = logicalDpiX() * scale;
    // Matches the dpi passed to PaintPage below: 150 percent on a 96 dpi screen makes an image of
    // 144 dpi.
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

// Adds the device's pages, the thumbnails and the rendered pages, so the figure changes with
// scrolling and zooming too.
std::size_t ReportViewer::HeldBytes() const
{
    std::size_t bytes = device_.ByteSize() + thumbs_->HeldBytes();
    for (const Cached& c : cache_)
        bytes += static_cast<std::size_t>(c.image.sizeInBytes());
    return bytes;
}

void ReportViewer::PaintPageArea(QPainter& painter)
{
    if (pageNo_ == 0) return;
    const QWidget* view = pages_->viewport();
    const QSize size = PageSizePx();
    int x = DeadSpace - HorizontalPosition();
    // A page narrower than the view is centred; the horizontal range is 0 then, so no scroll
    // offset is lost.
    if (size.width() + 2 * DeadSpace < view->width()) x = (view->width() - size.width()) / 2;
    const int y = DeadSpace - VerticalPosition();
    painter.drawImage(QPoint(x, y), Rendered(pageNo_));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The frame runs one pixel outside the image and covers none of it.
    painter.drawRect(QRect(QPoint(x, y), size).adjusted(-1, -1, 0, 0));
    // Every match on the page, the current one stronger.
    const double k = Scale() * DevicePixelsPerMm();
    for (size_t i = 0; i < hits_.size(); ++i) {
        if (hits_[i].PageNo != pageNo_) continue;
        const QRectF r = hits_[i].RectMm;
        // Marks go over the image and not into it, so stepping through matches needs no new
        // rendering; the colours are translucent and the text shows through.
        painter.fillRect(QRectF(x + r.x() * k - 1, y + r.y() * k, r.width() * k + 2, r.height() * k),
                         i == hit_ ? QColor(255, 140, 0, 120) : QColor(255, 230, 0, 110));
    }
}

} // namespace zorva
