#include "platform/ui/DBGrid.h"

#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/db/Query.h"
#include "platform/ui/Dispatcher.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zorva {

// A snapshot of the query's shown texts, taken when the query opens or changes: views ask for
// cells in any order, and reading a query means moving its cursor.
class GridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // What the footer needs of one column, gathered while the rows are read.
    struct Totals {
        std::int64_t numbers = 0;
        double sum = 0, min = 0, max = 0;
        void Add(const Value& v)
        {
            if (!v.IsNumeric()) return;
            const double d = v.AsFloat();
            if (numbers == 0 || d < min) min = d;
            if (numbers == 0 || d > max) max = d;
            sum += d;
            ++numbers;
        }
    };

    // `totalled` tells, per field index, whether the footer needs that column's totals.
    void Load(Query* query, const std::vector<bool>& totalled)
    {
        beginResetModel();
        names_.clear();
        rows_.clear();
        totals_.clear();
        if (query && query->Active()) {
            for (int i = 0; i < query->FieldCount(); ++i)
                names_.push_back(QString::fromStdString(query->Fields(i).FieldName()));
            totals_.resize(names_.size());
            if (!query->IsEmpty()) {
                const Bookmark mark = query->GetBookmark();
                query->First();
                while (!query->Eof()) {
                    std::vector<QString> row;
                    row.reserve(names_.size());
                    for (int i = 0; i < query->FieldCount(); ++i) {
                        row.push_back(QString::fromStdString(query->Fields(i).DisplayText()));
                        if (static_cast<size_t>(i) < totalled.size() && totalled[static_cast<size_t>(i)])
                            totals_[static_cast<size_t>(i)].Add(query->Fields(i).AsValue());
                    }
                    rows_.push_back(std::move(row));
                    query->Next();
                }
                query->GotoBookmark(mark);
            }
        }
        titles_.assign(names_.size(), QString());
        endResetModel();
    }

    void SetTitle(int column, const QString& title)
    {
        if (column < 0 || column >= static_cast<int>(titles_.size())) return;
        titles_[static_cast<size_t>(column)] = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    const Totals& ColumnTotals(int column) const { return totals_.at(static_cast<size_t>(column)); }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return Text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(names_.size()))
            return QVariant();
        const QString& title = titles_[static_cast<size_t>(section)];
        return title.isEmpty() ? names_[static_cast<size_t>(section)] : title;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QString Text(int row, int column) const
    {
        if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
        const auto& r = rows_[static_cast<size_t>(row)];
        return column >= 0 && column < static_cast<int>(r.size()) ? r[static_cast<size_t>(column)]
                                                                  : QString();
    }
    std::string Name(int column) const
    {
        return column >= 0 && column < static_cast<int>(names_.size())
                   ? names_[static_cast<size_t>(column)].toStdString()
                   : std::string();
    }

    int FindName(const std::string& name) const
    {
        for (size_t i = 0; i < names_.size(); ++i)
            if (SameText(names_[i].toStdString(), name)) return static_cast<int>(i);
        return -1;
    }

private:
    std::vector<QString> names_;
    std::vector<QString> titles_; // empty: the field name
    std::vector<std::vector<QString>> rows_;
    std::vector<Totals> totals_;
};

// The footer row: one cell per column, lined up with the columns as they are scrolled and resized.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DBGrid* grid) : QWidget(grid), grid_(grid)
    {
        setObjectName(QStringLiteral("Footer"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent*) override { GuardedPaint(); }

private:
    void GuardedPaint()
    {
        Guard([this] {
            QPainter p(this);
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(0, 0, width(), 0);
            p.setPen(palette().color(QPalette::ButtonText));
            const QHeaderView* header = grid_->horizontalHeader();
            const int offset = grid_->viewport()->x() - x();
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column)) continue;
                const QString text = grid_->FooterText(column);
                if (text.isEmpty()) continue;
                const QRect cell(offset + header->sectionViewportPosition(column) + 3, 1,
                                 header->sectionSize(column) - 6, height() - 1);
                p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft,
                           fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
            }
        });
    }
    DBGrid* grid_;
};

DBGrid::DBGrid(QWidget* parent, const char* name)
    : GuardedWidget<QTableView>(parent), model_(new GridModel(this))
{
    setObjectName(QString::fromUtf8(name));
    Dispatcher::Instance();
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QFont titleFont = horizontalHeader()->font();
    titleFont.setBold(true);
    horizontalHeader()->setFont(titleFont);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnTitleClick) Guard([&] { OnTitleClick(this, Column(section)); });
    });
    auto repaintFooter = [this] {
        if (footer_) footer_->update();
    };
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, repaintFooter);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, repaintFooter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
}

DBGrid::~DBGrid()
{
    Detach();
}

void DBGrid::Detach()
{
    if (query_ && listener_) query_->RemoveListener(listener_);
    query_ = nullptr;
    listener_ = 0;
}

void DBGrid::SetDataSet(Query* query)
{
    Detach();
    query_ = query;
    if (query_)
        listener_ = query_->AddListener([this](Query&, QueryEvent event) {
            if (syncing_) return;
            switch (event) {
            case QueryEvent::Destroyed:
                query_ = nullptr;
                listener_ = 0;
                Refresh();
                break;
            case QueryEvent::Scrolled:
                FollowCursor();
                break;
            default:
                Refresh();
            }
        });
    Refresh();
}

void DBGrid::Refresh()
{
    std::vector<bool> totalled;
    if (query_ && query_->Active() && !footerSettings_.empty()) {
        totalled.assign(static_cast<size_t>(query_->FieldCount()), false);
        for (const FooterSetting& f : footerSettings_)
            if (Field* field = query_->FindField(f.FieldName))
                totalled[static_cast<size_t>(field->Index())] = true;
    }
    syncing_ = true;
    try {
        model_->Load(query_, totalled);
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
    if (selected_ >= FieldCount()) selected_ = FieldCount() > 0 ? FieldCount() - 1 : 0;
    ApplyColumnSettings();
    UpdateFooter();
    FollowCursor();
}

void DBGrid::ApplyColumnSettings()
{
    for (const ColumnSetting& c : columnSettings_) {
        const int column = model_->FindName(c.FieldName);
        if (column < 0) continue;
        if (!c.Title.isEmpty()) model_->SetTitle(column, c.Title);
        if (c.Width >= 0) setColumnWidth(column, c.Width);
        setColumnHidden(column, c.Hidden);
    }
}

DBGrid::ColumnSetting& DBGrid::Setting(const std::string& fieldName)
{
    for (ColumnSetting& c : columnSettings_)
        if (SameText(c.FieldName, fieldName)) return c;
    columnSettings_.push_back({fieldName, {}, -1, false});
    return columnSettings_.back();
}

void DBGrid::SetColumnTitle(const std::string& fieldName, const QString& title)
{
    Setting(fieldName).Title = title;
    ApplyColumnSettings();
}

void DBGrid::SetColumnWidth(const std::string& fieldName, int width)
{
    Setting(fieldName).Width = width;
    ApplyColumnSettings();
}

void DBGrid::SetFieldVisible(const std::string& fieldName, bool visible)
{
    Setting(fieldName).Hidden = !visible;
    ApplyColumnSettings();
}

void DBGrid::SetTitleAlignment(Qt::Alignment alignment)
{
    horizontalHeader()->setDefaultAlignment(alignment);
}

QString DBGrid::ColumnTitle(int index) const
{
    return model_->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DBGrid::SetFooterSummary(const std::string& fieldName, SummaryKind kind, const std::string& format)
{
    auto it = std::find_if(footerSettings_.begin(), footerSettings_.end(),
                           [&](const FooterSetting& f) { return SameText(f.FieldName, fieldName); });
    if (it == footerSettings_.end())
        footerSettings_.push_back({fieldName, kind, format});
    else
        *it = {fieldName, kind, format};
    if (!footer_) {
        footer_ = new GridFooter(this);
        footer_->setFont(font());
        footer_->show();
    }
    Refresh();
    updateGeometries();
}

bool DBGrid::FooterVisible() const
{
    return footer_ != nullptr;
}

QString DBGrid::FooterText(int column) const
{
    return column >= 0 && column < static_cast<int>(footerTexts_.size())
               ? footerTexts_[static_cast<size_t>(column)]
               : QString();
}

void DBGrid::UpdateFooter()
{
    footerTexts_.assign(static_cast<size_t>(FieldCount()), QString());
    if (!footer_) return;
    const FormatSettings& settings = query_ && query_->Format ? *query_->Format : DefaultFormatSettings();
    for (const FooterSetting& f : footerSettings_) {
        const int column = model_->FindName(f.FieldName);
        if (column < 0) continue;
        const GridModel::Totals& t = model_->ColumnTotals(column);
        double value = 0;
        switch (f.Kind) {
        case SummaryKind::Count:
            value = RowCount();
            break;
        case SummaryKind::Sum:
            value = t.sum;
            break;
        case SummaryKind::Minimum:
            value = t.min;
            break;
        case SummaryKind::Maximum:
            value = t.max;
            break;
        case SummaryKind::Average:
            value = t.numbers > 0 ? t.sum / static_cast<double>(t.numbers) : 0;
            break;
        }
        if (f.Kind != SummaryKind::Count && t.numbers == 0) continue;
        footerTexts_[static_cast<size_t>(column)] = QString::fromStdString(
            f.Format.empty() ? FloatToStr(value, settings) : FormatFloat(f.Format, value, settings));
    }
    footer_->update();
}

void DBGrid::updateGeometries()
{
    // The table view sets the margins for its headers; the footer takes a strip under the rows.
    QTableView::updateGeometries();
    const int footerHeight = footer_ ? verticalHeader()->defaultSectionSize() + 2 : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight) {
        margins.setBottom(footerHeight);
        setViewportMargins(margins);
    }
    if (!footer_) return;
    const QRect area = viewport()->geometry();
    footer_->setGeometry(frameWidth(), area.bottom() + 1, width() - 2 * frameWidth(), footerHeight);
    footer_->update();
}

void DBGrid::FollowCursor()
{
    if (!query_ || !query_->Active() || query_->IsEmpty()) return;
    syncing_ = true;
    setCurrentIndex(model_->index(query_->RecNo() - 1, selected_));
    syncing_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    selected_ = current.column();
    if (syncing_ || !query_ || !query_->Active()) return;
    // The user moved: the query's current record follows.
    Guard([&] {
        syncing_ = true;
        try {
            if (query_->RecNo() - 1 != current.row()) query_->GotoBookmark(current.row());
        } catch (...) {
            syncing_ = false;
            throw;
        }
        syncing_ = false;
    });
}

int DBGrid::FieldCount() const
{
    return model_->columnCount(QModelIndex());
}

GridColumn DBGrid::Column(int index) const
{
    return GridColumn{index, model_->Name(index)};
}

void DBGrid::SetColumnVisible(int index, bool visible)
{
    setColumnHidden(index, !visible);
}

bool DBGrid::ColumnVisible(int index) const
{
    return index >= 0 && index < FieldCount() && !isColumnHidden(index);
}

int DBGrid::SelectedIndex() const
{
    return selected_;
}

void DBGrid::SetSelectedIndex(int index)
{
    if (index < 0 || (FieldCount() > 0 && index >= FieldCount())) return;
    selected_ = index;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (model_->rowCount(QModelIndex()) > 0) {
        syncing_ = true;
        setCurrentIndex(model_->index(row, index));
        syncing_ = false;
    }
}

int DBGrid::RowCount() const
{
    return model_->rowCount(QModelIndex());
}

QString DBGrid::CellText(int row, int column) const
{
    return model_->Text(row, column);
}

bool DBGrid::viewportEvent(QEvent* e)
{
    return GuardReturn(true, [&] { return QTableView::viewportEvent(e); });
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && OnDblClick) Guard([this] { OnDblClick(this); });
}

} // namespace zorva
