#include "platform/ui/DBGrid.h"

#include "platform/db/Query.h"
#include "platform/ui/Dispatcher.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>

namespace zorva {

// A snapshot of the query's shown texts, taken when the query opens or changes: views ask for
// cells in any order, and reading a query means moving its cursor.
class GridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Load(Query* query)
    {
        beginResetModel();
        names_.clear();
        rows_.clear();
        if (query && query->Active()) {
            for (int i = 0; i < query->FieldCount(); ++i)
                names_.push_back(QString::fromStdString(query->Fields(i).FieldName()));
            if (!query->IsEmpty()) {
                const Bookmark mark = query->GetBookmark();
                query->First();
                while (!query->Eof()) {
                    std::vector<QString> row;
                    row.reserve(names_.size());
                    for (int i = 0; i < query->FieldCount(); ++i)
                        row.push_back(QString::fromStdString(query->Fields(i).DisplayText()));
                    rows_.push_back(std::move(row));
                    query->Next();
                }
                query->GotoBookmark(mark);
            }
        }
        endResetModel();
    }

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
        if (orientation == Qt::Horizontal)
            return section >= 0 && section < static_cast<int>(names_.size())
                       ? names_[static_cast<size_t>(section)]
                       : QVariant();
        return QVariant();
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

private:
    std::vector<QString> names_;
    std::vector<std::vector<QString>> rows_;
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
    syncing_ = true;
    try {
        model_->Load(query_);
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
    if (selected_ >= FieldCount()) selected_ = FieldCount() > 0 ? FieldCount() - 1 : 0;
    FollowCursor();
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
