/*
 * Shows the rows of a query in a Qt table view, with optional own columns, check boxes, sorting
 * and a footer of summaries. The query is read in one pass into a model that holds copies of the
 * texts, so painting never moves the query's cursor; query events then lead to a full reload, a
 * reload of the current row or a move of the current cell. In the other direction, a cell the user
 * moves to or ticks moves the query to that record. The `syncing_` flag keeps these two directions
 * from answering each other. Two numberings run through the code: a row is a place on the screen,
 * a record a place in the query, and they differ once a sort is active.
 */
#include "platform/ui/DBGrid.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/db/Query.h"
#include "platform/ui/Dispatcher.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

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
        // `min` and `max` mean something only while `numbers` is above 0; `UpdateFooter` tests
        // that before it shows them.
        std::int64_t numbers = 0;
        double sum = 0, min = 0, max = 0;
        void Add(const Value& v)
        {
            // Values that are not numeric count neither in the sum nor in `numbers`, so an average
            // divides by the numeric values and not by the rows: 10, a text and 20 give 30 / 2 =
            // 15.
            if (!v.IsNumeric()) return;
            const double d = v.AsFloat();
            // The first number sets both bounds. Without the `numbers == 0` test a column holding
            // 5 and 3 would keep the initial 0 as its minimum; with it the minimum goes 5, then 3.
            if (numbers == 0 || d < min) min = d;
            if (numbers == 0 || d > max) max = d;
            sum += d;
            ++numbers;
        }
    };

    // `totalled` tells, per field index, whether the footer needs that column's totals.
    // At most `limit` rows are read (0: all); `Limited` tells whether the query had more.
    void Load(Query* query, const std::vector<bool>& totalled, int limit)
    {
        // The reset makes attached views drop their indexes and thus the current cell, which is
        // why `DBGrid::Refresh` calls `FollowCursor` after the load.
        beginResetModel();
        names_.clear();
        rows_.clear();
        values_.clear();
        totals_.clear();
        limited_ = false;
        if (query && query->Active()) {
            // The names are read before the test for rows, so an open query without rows still
            // gives the grid its columns.
            for (int i = 0; i < query->FieldCount(); ++i)
                names_.push_back(QString::fromStdString(query->Fields(i).FieldName()));
            totals_.resize(names_.size());
            if (!query->IsEmpty()) {
                // The loop below walks the query's own cursor to the end or to the limit; the
                // bookmark brings it back to the record it stood on.
                const Bookmark mark = query->GetBookmark();
                query->First();
                while (!query->Eof()) {
                    // The test comes before the row is read and after `Eof`, so `limited_` is set
                    // only when a further row exists. With a limit of 3, a query of three rows
                    // ends through `Eof` and stays unlimited, while one of four rows breaks off
                    // here.
                    if (limit > 0 && static_cast<int>(rows_.size()) == limit) {
                        limited_ = true;
                        break;
                    }
                    rows_.push_back(ReadRow(*query));
                    // A second copy of the row, as values, is kept for sorting only, because texts
                    // would sort 10 before 9. `values_` is therefore either empty or as long as
                    // `rows_`, provided `SetSortable` is followed by a load.
                    if (sortable_) values_.push_back(ReadValues(*query));
                    // Totals cover the rows read here, so a row limit limits them too. `totalled`
                    // may be shorter than the field list, or empty when there is no footer, hence
                    // the size test.
                    for (int i = 0; i < query->FieldCount(); ++i)
                        if (static_cast<size_t>(i) < totalled.size() && totalled[static_cast<size_t>(i)])
                            totals_[static_cast<size_t>(i)].Add(query->Fields(i).AsValue());
                    query->Next();
                }
                query->GotoBookmark(mark);
            }
        }
        // Titles given through `SetTitle` are lost with every load; the grid sets them again in
        // `ApplyColumnSettings`.
        titles_.assign(names_.size(), QString());
        // Must come before `Order`, which looks up the field of the sort column in the mapping
        // built here.
        MapColumns();
        Order();
        endResetModel();
    }

    bool Limited() const { return limited_; }

    // Rows ordered by the values of one column (-1: the query's order); kept across reloads.
    void SetSortable(bool on) { sortable_ = on; }
    // `column` is a column of the grid, not a field index; `Order` translates it, so a rebound own
    // column is looked up afresh at the next ordering.
    void Sort(int column, bool ascending)
    {
        beginResetModel();
        sortColumn_ = column;
        ascending_ = ascending;
        Order();
        endResetModel();
    }
    // The query's record shown in a row, and the row that shows a record.
    int Record(int row) const
    {
        // An empty `order_` stands for the query's own order, where row and record are the same. A
        // row out of range comes back unchanged, so callers check the range themselves. Example:
        // with `order_` {2, 0, 1}, row 0 shows record 2.
        return order_.empty() || row < 0 || row >= static_cast<int>(order_.size())
                   ? row
                   : order_[static_cast<size_t>(row)];
    }
    int RowOf(int record) const
    {
        // The inverse of `Record`: for `order_` {2, 0, 1}, `position_` is {1, 2, 0}, so record 2
        // is found in row 0.
        return position_.empty() || record < 0 || record >= static_cast<int>(position_.size())
                   ? record
                   : position_[static_cast<size_t>(record)];
    }

    // The query's current row was edited: only its texts change.
    void ReloadRow(Query& query)
    {
        // `RecNo` counts from 1 and `rows_` from 0. A record beyond the row limit has no row here
        // and is passed over, as is a query whose field count no longer fits the loaded names.
        const int record = query.RecNo() - 1;
        if (record < 0 || record >= static_cast<int>(rows_.size()) ||
            query.FieldCount() != static_cast<int>(names_.size()))
            return;
        rows_[static_cast<size_t>(record)] = ReadRow(query);
        // `values_` is empty in a grid that is not sortable. Where it is filled it must follow the
        // edit, or the next sort would use the old value.
        if (static_cast<size_t>(record) < values_.size())
            values_[static_cast<size_t>(record)] = ReadValues(query);
        // The row keeps its place (a tick does not make the row jump away under the mouse).
        const int row = RowOf(record);
        emit dataChanged(index(row, 0), index(row, columnCount(QModelIndex()) - 1));
    }

    // The grid's own columns (null: one column per field).
    void SetOwnColumns(const std::vector<DBGridColumn>* columns)
    {
        // Only the pointer is stored: the vector belongs to the caller and must stay in place
        // while the model uses it. An empty list counts as none and brings back one column per
        // field.
        beginResetModel();
        own_ = columns && !columns->empty() ? columns : nullptr;
        MapColumns();
        endResetModel();
    }
    // An own column was bound to another field or given another caption.
    void OwnColumnsChanged()
    {
        // The number of rows and columns is the same as before, so change signals are enough; a
        // reset would cost the view its current cell.
        MapColumns();
        emit headerDataChanged(Qt::Horizontal, 0, columnCount(QModelIndex()) - 1);
        if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1));
    }

    void SetTitle(int column, const QString& title)
    {
        // Own columns carry their caption themselves. Without them column and field index are
        // equal, so `titles_` can be indexed by the column.
        if (own_ || column < 0 || column >= static_cast<int>(titles_.size())) return;
        titles_[static_cast<size_t>(column)] = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    // For a column without a field the -1 turns into a huge index and `at` throws
    // `std::out_of_range`; callers pass columns that `FindName` returned, which have a field.
    const Totals& ColumnTotals(int column) const { return totals_.at(static_cast<size_t>(FieldOf(column))); }

    int rowCount(const QModelIndex& parent) const override
    {
        // A table has no child rows, so under a valid parent the count has to be 0; the same holds
        // for the columns.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        if (parent.isValid()) return 0;
        return own_ ? static_cast<int>(own_->size()) : static_cast<int>(names_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const DBGridColumn* column = Own(index.column());
        // A check-box column answers the check state and nothing else, so its raw value, such as 1
        // or 0, does not appear as text beside the box.
        if (column && column->CheckBox) {
            if (role != Qt::CheckStateRole) return {};
            return Checked(index.row(), index.column()) ? Qt::Checked : Qt::Unchecked;
        }
        if (role != Qt::DisplayRole) return {};
        return Text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount(QModelIndex())) return {};
        // Without own columns this role gets no answer, which leaves the header's default
        // alignment, the one `SetTitleAlignment` sets, in force.
        if (role == Qt::TextAlignmentRole && own_)
            return QVariant::fromValue((*own_)[static_cast<size_t>(section)].HeaderAlignment);
        if (role != Qt::DisplayRole) return {};
        if (own_) return (*own_)[static_cast<size_t>(section)].Caption;
        const QString& title = titles_[static_cast<size_t>(section)];
        return title.isEmpty() ? names_[static_cast<size_t>(section)] : title;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // This flag decides whether the delegate reacts to clicks and the space bar. A column
        // bound to no field never gets it, since there would be nothing to write to.
        const DBGridColumn* column = Own(index.column());
        if (column && column->CheckBox && column->Editable && FieldOf(index.column()) >= 0)
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    QString Text(int row, int column) const
    {
        // The lookup goes through both translations: the row to its record and the column to its
        // field. A row out of range or a column without a field gives an empty text.
        if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
        const int field = FieldOf(column);
        const auto& r = rows_[static_cast<size_t>(Record(row))];
        return field >= 0 && field < static_cast<int>(r.size()) ? r[static_cast<size_t>(field)] : QString();
    }
    bool Checked(int row, int column) const
    {
        const DBGridColumn* c = Own(column);
        // The comparison is made on the shown text, exactly and with letter case, so
        // `ValueChecked` has to match what the field displays. With "1" as that value, "1" is
        // ticked and whatever else the field shows is not.
        return c && Text(row, column) == QString::fromStdString(c->ValueChecked);
    }
    // The field a column shows: its own binding, or the field of that position.
    int FieldOf(int column) const
    {
        // With own columns the result may be -1 for a column inside the range, namely one whose
        // field name is empty or not in the query. Callers have to test for it.
        if (own_)
            return column >= 0 && column < static_cast<int>(fieldOf_.size())
                       ? fieldOf_[static_cast<size_t>(column)]
                       : -1;
        return column >= 0 && column < static_cast<int>(names_.size()) ? column : -1;
    }
    const DBGridColumn* Own(int column) const
    {
        return own_ && column >= 0 && column < static_cast<int>(own_->size())
                   ? &(*own_)[static_cast<size_t>(column)]
                   : nullptr;
    }
    std::string Name(int column) const
    {
        // A bound column gives the name as the query spells it; an unbound one gives the name it
        // was set up with.
        if (const DBGridColumn* c = Own(column))
            return FieldOf(column) >= 0 ? names_[static_cast<size_t>(FieldOf(column))].toStdString()
                                        : c->FieldName;
        return column >= 0 && column < static_cast<int>(names_.size())
                   ? names_[static_cast<size_t>(column)].toStdString()
                   : std::string();
    }

    // The column that shows the field of that name (the first one), -1 when none does.
    int FindName(const std::string& name) const
    {
        // With own columns a field of the query may be shown by none of them; -1 then makes the
        // callers skip its settings and its footer.
        for (int column = 0; column < columnCount(QModelIndex()); ++column) {
            const int field = FieldOf(column);
            if (field >= 0 && SameText(names_[static_cast<size_t>(field)].toStdString(), name)) return column;
        }
        return -1;
    }

private:
    // Reads the record the cursor stands on; the caller does the positioning.
    std::vector<QString> ReadRow(Query& query) const
    {
        std::vector<QString> row;
        row.reserve(names_.size());
        for (int i = 0; i < query.FieldCount(); ++i)
            row.push_back(QString::fromStdString(query.Fields(i).DisplayText()));
        return row;
    }
    std::vector<Value> ReadValues(Query& query) const
    {
        std::vector<Value> row;
        row.reserve(names_.size());
        for (int i = 0; i < query.FieldCount(); ++i)
            row.push_back(query.Fields(i).AsValue());
        return row;
    }
    // Nulls first, then numbers and dates by value, then texts without regard to letter case.
    static bool Before(const Value& a, const Value& b)
    {
        // The rank settles pairs of different kinds before any conversion, so `AsFloat` is asked
        // only of numbers and dates. Null is tested first and so comes before the number 0.
        const auto rank = [](const Value& v) {
            return v.IsNull() ? 0 : (v.IsNumeric() || v.Kind() == ValueKind::DateTime) ? 1 : 2;
        };
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        // Two nulls are equal, so neither comes before the other; `true` here would break the
        // strict ordering that `std::stable_sort` demands.
        if (rank(a) == 0) return false;
        if (rank(a) == 1) return a.AsFloat() < b.AsFloat();
        return QString::fromStdString(a.AsString())
                   .compare(QString::fromStdString(b.AsString()), Qt::CaseInsensitive) < 0;
    }
    void Order()
    {
        // Leaving both tables empty is the valid result for "not sorted", and the early return
        // below relies on it.
        order_.clear();
        position_.clear();
        const int field = FieldOf(sortColumn_);
        // The sizes differ when sorting has been switched on but the rows were loaded without
        // values; the query's order then stays until the next load.
        if (!sortable_ || sortColumn_ < 0 || field < 0 || values_.size() != rows_.size()) return;
        order_.resize(rows_.size());
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = static_cast<int>(i);
        const auto f = static_cast<size_t>(field);
        std::stable_sort(order_.begin(), order_.end(), [&](int x, int y) {
            const Value& a = values_[static_cast<size_t>(x)][f];
            const Value& b = values_[static_cast<size_t>(y)][f];
            // Descending swaps the arguments instead of negating the result, because a negation
            // would be true for equal values and break the ordering. Ties so keep the query's
            // order both ways: the values 2, 1, 2 give records 0, 2, 1 when descending.
            return ascending_ ? Before(a, b) : Before(b, a);
        });
        // `order_` holds every record once, so this loop fills each place of `position_`.
        position_.resize(order_.size());
        for (size_t row = 0; row < order_.size(); ++row)
            position_[static_cast<size_t>(order_[row])] = static_cast<int>(row);
    }
    void MapColumns()
    {
        fieldOf_.clear();
        // Without own columns `FieldOf` works by position and needs no table.
        if (!own_) return;
        for (const DBGridColumn& c : *own_) {
            int field = -1;
            // The `field < 0` condition ends the search at the first match, so of two fields with
            // the same name the earlier one is shown. A column that matches nothing still gets an
            // entry, which keeps `fieldOf_` in step with `own_`.
            for (size_t i = 0; i < names_.size() && field < 0 && !c.FieldName.empty(); ++i)
                if (SameText(names_[i].toStdString(), c.FieldName)) field = static_cast<int>(i);
            fieldOf_.push_back(field);
        }
    }

    std::vector<QString> names_;             // the query's fields
    std::vector<QString> titles_;            // empty: the field name
    std::vector<std::vector<QString>> rows_; // per row, the shown text of every field
    std::vector<Totals> totals_;             // per field
    // Not owned: the address of the grid's `columns_`, or null when there are none.
    const std::vector<DBGridColumn>* own_ = nullptr;
    std::vector<int> fieldOf_; // per own column, the field it shows (-1: none)
    bool sortable_ = false;
    std::vector<std::vector<Value>> values_; // per record, every field's value (sortable grids only)
    // A grid column; it outlives a load, so a reopened query is sorted the same way.
    int sortColumn_ = -1;
    bool ascending_ = true;
    std::vector<int> order_;    // per row, the record it shows (empty: the query's order)
    std::vector<int> position_; // per record, its row
    bool limited_ = false;      // the query had more rows than the last load read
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
        // Qt does not support exceptions leaving an event handler, so the painting runs inside
        // `Guard`.
        Guard([this] {
            QPainter p(this);
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(0, 0, width(), 0);
            p.setPen(palette().color(QPalette::ButtonText));
            const QHeaderView* header = grid_->horizontalHeader();
            // Section positions count from the left edge of the viewport, while the footer paints
            // from its own edge. With the viewport at x = 25 and the footer at x = 1 the offset is
            // 24, so a section at 100 has its text start at 24 + 100 + 3 = 127. Scrolled-off
            // sections have negative positions and are clipped.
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

// Paints the cells with the colours `OnCustomDrawCell` chose, and the check boxes of check-box
// columns centred in their cells; a click on such a box, or the space bar on its cell, ticks it.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A copy, because the option arrives as const and is changed several times below.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        QStyle* style = grid_->style();
        if (grid_->OnCustomDrawCell) {
            GridCellDraw cell = grid_->CellColors(index.row(), index.column(), opt.rect, Posted());
            painter->fillRect(opt.rect, cell.Background);
            // Without the selected state and the background brush the style has no reason to paint
            // over the colour just filled in. The selection then shows only if the handler chooses
            // a colour for it, which it can do by `Selected`.
            opt.state &= ~QStyle::State_Selected;
            opt.backgroundBrush = Qt::NoBrush;
            opt.palette.setColor(QPalette::Text, cell.TextColor);
            opt.palette.setColor(QPalette::HighlightedText, cell.TextColor);
        }
        const DBGridColumn* column = grid_->model_->Own(index.column());
        if (!column || !column->CheckBox) {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
            return;
        }
        const bool checked = grid_->model_->Checked(index.row(), index.column());
        // The model answers the check-state role, so `initStyleOption` has asked for an indicator,
        // which the style would place at the side of the cell. It is taken out here and drawn
        // centred further down.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
        QStyleOptionViewItem box(opt);
        box.rect = CheckRect(opt);
        // Exactly one of on and off may be set, so both are cleared before the right one is added.
        box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_HasFocus)) |
                    (checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, grid_);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Columns without an editable check box keep the standard behaviour.
        if (!(model->flags(index) & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        bool toggle = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return false; // the view selects the cell; a double click still reaches the grid
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The tick happens on release and only inside the box; a click elsewhere in the cell
            // just selects it. `CheckRect` also places the painted box, so the two areas agree.
            toggle =
                mouse->button() == Qt::LeftButton && CheckRect(option).contains(mouse->position().toPoint());
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            break;
        }
        default:
            break;
        }
        if (!toggle) return false;
        // Row and column are copied before the change, because writing to the query can reload the
        // model and leave `index` stale.
        const int row = index.row();
        const int column = index.column();
        Guard([&] { grid_->SetChecked(row, column, !grid_->IsChecked(row, column)); });
        return true;
    }

private:
    QRect CheckRect(const QStyleOptionViewItem& option) const
    {
        QStyle* style = grid_->style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, grid_);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, grid_);
        QRect r(0, 0, w, h);
        r.moveCenter(option.rect.center());
        return r;
    }
    // A failing draw handler is reported once the paint is over, and once until then.
    std::function<void(std::exception_ptr)> Posted() const
    {
        // The flag lets one report through until the timer has run, so a handler that fails for
        // fifty cells of one paint gives one message and not fifty.
        return [grid = grid_, pending = &pending_](std::exception_ptr error) {
            if (*pending) return;
            *pending = true;
            // The grid is the timer's context, so nothing runs if it is destroyed first; that also
            // protects `pending`, which points into a child of the grid. The flag is lowered
            // before the report, so a failure during the report is posted anew.
            QTimer::singleShot(0, grid, [error, pending] {
                *pending = false;
                HandleException(error);
            });
        };
    }
    DBGrid* grid_;
    mutable bool pending_ = false;
};

DBGrid::DBGrid(QWidget* parent, const char* name)
    : GuardedWidget<QTableView>(parent), model_(new GridModel(this))
{
    setObjectName(QString::fromUtf8(name));
    Dispatcher::Instance();
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    // No cell opens an editor. Check boxes work all the same, because the view offers events to
    // the delegate's `editorEvent` before it looks at the triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid for the next control instead of walking through the cells.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QFont titleFont = horizontalHeader()->font();
    titleFont.setBold(true);
    horizontalHeader()->setFont(titleFont);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A first click on a column sorts ascending and further clicks on it flip the direction;
    // another column starts ascending again. Sorting comes before `OnTitleClick`, so the handler
    // finds the rows in their new order.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A column that shows no field has nothing to order by.
        if (sortable_ && model_->FieldOf(section) >= 0)
            SortBy(section, section == sortColumn_ ? !sortAscending_ : true);
        if (OnTitleClick) Guard([&] { OnTitleClick(this, Column(section)); });
    });
    // The footer takes its cell positions from the header while painting, so it has to be
    // repainted whenever sections are resized, moved or scrolled. There is no footer until the
    // first summary is set.
    auto repaintFooter = [this] {
        if (footer_) footer_->update();
    };
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, repaintFooter);
    // A width the user drags is the own column's width from then on.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // `applying_` keeps out the widths that `ApplyColumnSettings` sets from the own columns: a
        // column with `Width` 20 and `MinWidth` 40 would otherwise have its 20 overwritten by 40.
        // Stretched widths follow the window and are not kept either.
        if (applying_ || autoWidth_ || section < 0 || section >= static_cast<int>(columns_.size())) return;
        if (size > 0) columns_[static_cast<size_t>(section)].Width = size;
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, repaintFooter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
}

DBGrid::~DBGrid()
{
    // The listener captures `this`, so it must be gone before the grid is.
    Detach();
}

void DBGrid::Detach()
{
    // May be called repeatedly: null and 0 mean that nothing is attached.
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
            // While the grid itself reads the query or moves its cursor, the events this raises
            // are ignored; answering them would start a reload or a move inside the running one.
            if (syncing_) return;
            switch (event) {
            case QueryEvent::Destroyed:
                // The pointer is cleared before `Refresh`, so the load sees no query and empties
                // the grid, and a later `Detach` does not call into the destroyed one.
                query_ = nullptr;
                listener_ = 0;
                Refresh();
                break;
            case QueryEvent::Scrolled:
                FollowCursor();
                break;
            // With summaries set even a single edit needs the full reload, because the totals are
            // gathered in `Load` and `ReloadRow` leaves them alone.
            case QueryEvent::Changed:
                // A posted edit changes the current row; dropping every change may change any row.
                if (query_->UpdatesPending() && footerSettings_.empty())
                    RefreshCurrentRow();
                else
                    Refresh();
                break;
            default:
                Refresh();
            }
        });
    Refresh();
}

void DBGrid::Refresh()
{
    // Marks, by field index, the columns whose totals the footer needs; summaries for fields the
    // query does not have are passed over.
    std::vector<bool> totalled;
    if (query_ && query_->Active() && !footerSettings_.empty()) {
        totalled.assign(static_cast<size_t>(query_->FieldCount()), false);
        for (const FooterSetting& f : footerSettings_)
            if (Field* field = query_->FindField(f.FieldName))
                totalled[static_cast<size_t>(field->Index())] = true;
    }
    // Reading walks the cursor through the rows. The flag must fall again on an exception too, or
    // the grid would ignore the query from then on.
    syncing_ = true;
    try {
        model_->Load(query_, totalled, MaxRows);
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
    // Keeps the selected column inside the new layout: with column 4 selected and only three
    // columns left it becomes 2. With no columns at all it is 0.
    if (selected_ >= FieldCount()) selected_ = FieldCount() > 0 ? FieldCount() - 1 : 0;
    // The order matters: the load has dropped titles and current cell, so the settings are applied
    // again, the footer is built from the fresh totals and the current cell is set last.
    ApplyColumnSettings();
    UpdateFooter();
    FollowCursor();
}

void DBGrid::RefreshCurrentRow()
{
    if (!query_ || !query_->Active()) return;
    model_->ReloadRow(*query_);
}

void DBGrid::ApplyColumnSettings()
{
    // Tells the `sectionResized` handler that the coming widths are not the user's.
    applying_ = true;
    QHeaderView* header = horizontalHeader();
    for (int i = 0; i < static_cast<int>(columns_.size()) && i < header->count(); ++i) {
        const DBGridColumn& c = columns_[static_cast<size_t>(i)];
        setColumnHidden(i, !c.Visible);
        // With automatic width the columns share the room by stretching, but check-box columns
        // stay fixed at their own width.
        if (autoWidth_ && !c.CheckBox) {
            header->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(i, autoWidth_ ? QHeaderView::Fixed : QHeaderView::Interactive);
            setColumnWidth(i, std::max(c.Width, c.MinWidth));
        }
    }
    applying_ = false;
    // Settings made by field name come last and so win over the width and visibility of an own
    // column showing that field. An empty title or a width of -1 means "not set" and changes
    // nothing.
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
    // An entry is created even when no open query has such a field, so columns can be set up
    // before the query opens. The returned reference is valid only until the next entry is added,
    // since the vector may then move.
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

void DBGrid::SetColumns(std::vector<DBGridColumn> columns)
{
    columns_ = std::move(columns);
    // The model reads `columns_` through this pointer, so later changes to a caption or binding
    // need only `OwnColumnsChanged` to be seen.
    model_->SetOwnColumns(&columns_);
    if (selected_ >= FieldCount()) selected_ = 0;
    ApplyColumnSettings();
    // The model's reset dropped the current cell; this puts it back on the query's record.
    FollowCursor();
}

int DBGrid::ColumnIndex(const std::string& name) const
{
    // Searches the column's own `Name`, not the field it is bound to; that one is found through
    // the model's `FindName`.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameText(columns_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

void DBGrid::BindColumn(int index, const std::string& fieldName)
{
    // An index out of range, negative ones included, makes `at` throw `std::out_of_range`.
    DBGridColumn& c = columns_.at(static_cast<size_t>(index));
    c.FieldName = fieldName;
    // Binding replaces the caption by the field name, so a different caption has to be set after
    // this call.
    c.Caption = QString::fromStdString(fieldName);
    model_->OwnColumnsChanged();
}

void DBGrid::SetColumnCaption(int index, const QString& caption)
{
    columns_.at(static_cast<size_t>(index)).Caption = caption;
    model_->OwnColumnsChanged();
}

void DBGrid::SetAutoWidth(bool on)
{
    autoWidth_ = on;
    QHeaderView* header = horizontalHeader();
    // Without own columns one mode for the whole header is enough, and no widths have to be
    // remembered.
    if (columns_.empty()) {
        header->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
        return;
    }
    // Switching off takes over the widths now on the screen; otherwise the columns would jump back
    // to those from before the stretching.
    if (!on)
        for (int i = 0; i < static_cast<int>(columns_.size()) && i < header->count(); ++i)
            columns_[static_cast<size_t>(i)].Width = columnWidth(i);
    ApplyColumnSettings();
}

void DBGrid::BestFit()
{
    // Stretched sections cannot be resized by code, so automatic width has to be off first; it
    // stays off afterwards.
    if (autoWidth_) SetAutoWidth(false);
    resizeColumnsToContents();
    for (int i = 0; i < static_cast<int>(columns_.size()) && i < FieldCount(); ++i) {
        DBGridColumn& c = columns_[static_cast<size_t>(i)];
        if (!c.CheckBox) c.Width = std::max(columnWidth(i), c.MinWidth);
    }
    ApplyColumnSettings();
}

bool DBGrid::IsChecked(int row, int column) const
{
    return model_->Checked(row, column);
}

namespace {

// A check box's value as the field takes it: a whole number as a number, anything else as text.
Value CheckValue(const std::string& text)
{
    std::int64_t n = 0;
    // "1" becomes the integer 1, while "Y" stays the text "Y".
    return TryStrToInt(text, n) ? Value(n) : Value(text);
}

} // namespace

void DBGrid::SetChecked(int row, int column, bool checked)
{
    const DBGridColumn* c = model_->Own(column);
    // Asking for a column that is no check box is an error of the caller and throws, whereas a
    // closed query, an unbound column or a row out of range is ignored. `Editable` is not tested
    // here: it limits the user, not the program.
    if (!c || !c->CheckBox)
        throw Exception("The grid's column " + std::to_string(column) + " is no check box");
    const int field = model_->FieldOf(column);
    if (!query_ || !query_->Active() || field < 0 || row < 0 || row >= RowCount()) return;
    // The row on the screen has to be translated first, or a sorted grid would change another
    // record.
    const int record = model_->Record(row);
    if (query_->RecNo() - 1 != record) query_->GotoBookmark(record);
    query_->Edit();
    // A value the field refuses cancels the edit before the exception goes on, so the query is not
    // left in the middle of it.
    try {
        query_->Fields(field).SetValue(CheckValue(checked ? c->ValueChecked : c->ValueUnchecked));
    } catch (...) {
        query_->Cancel();
        throw;
    }
    query_->Post();
}

GridCellDraw DBGrid::CellColors(int row, int column) const
{
    // Without a `failed` function an exception from the draw handler goes straight to the caller.
    const QModelIndex index = model_->index(row, column);
    return CellColors(row, column, visualRect(index), {});
}

GridCellDraw DBGrid::CellColors(int row, int column, const QRect& rect,
                                const std::function<void(std::exception_ptr)>& failed) const
{
    GridCellDraw cell;
    cell.Row = row;
    cell.Column = column;
    // True for all cells of the current cell's row, although the view itself selects single cells;
    // handlers can thus colour the whole row.
    cell.Selected = currentIndex().isValid() && currentIndex().row() == row;
    cell.Rect = rect;
    cell.TextColor = palette().color(QPalette::Text);
    cell.Background = palette().color(QPalette::Base);
    if (!OnCustomDrawCell) return cell;
    if (!failed) {
        OnCustomDrawCell(const_cast<DBGrid*>(this), cell);
        return cell;
    }
    // The handler works on a copy, so if it fails half-way the cell is painted in the default
    // colours and not in a mixture.
    GridCellDraw drawn = cell;
    try {
        OnCustomDrawCell(const_cast<DBGrid*>(this), drawn);
    } catch (...) {
        failed(std::current_exception());
        return cell;
    }
    return drawn;
}

void DBGrid::SetTitleAlignment(Qt::Alignment alignment)
{
    // Takes effect on columns without an alignment of their own; own columns answer with
    // `HeaderAlignment` in the model.
    horizontalHeader()->setDefaultAlignment(alignment);
}

QString DBGrid::ColumnTitle(int index) const
{
    return model_->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DBGrid::SetFooterSummary(const std::string& fieldName, SummaryKind kind, const std::string& format)
{
    // There is one summary per field: a second call for the same field replaces kind and format.
    auto it = std::find_if(footerSettings_.begin(), footerSettings_.end(),
                           [&](const FooterSetting& f) { return SameText(f.FieldName, fieldName); });
    if (it == footerSettings_.end())
        footerSettings_.push_back({fieldName, kind, format});
    else
        *it = {fieldName, kind, format};
    if (!footer_) {
        footer_ = new GridFooter(this);
        footer_->setFont(font());
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        footer_->show();
    }
    // Totals are gathered only for fields that have a summary, so a new one needs the rows read
    // again. The geometry update afterwards makes room for the strip.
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
    // The old texts go first, so a column that no longer has a summary, or has no numbers now,
    // ends up blank.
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
            // Counts the loaded rows, whatever the field holds, and so never exceeds the row
            // limit.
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
        // A column without a single number shows nothing rather than a misleading 0; a count is
        // shown even when it is 0.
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
    // The other margins hold the space for the headers, so only the bottom one is changed.
    QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight) {
        margins.setBottom(footerHeight);
        setViewportMargins(margins);
    }
    if (!footer_) return;
    const QRect area = viewport()->geometry();
    // `bottom()` is the last pixel line inside the viewport, so the footer starts one below it: a
    // viewport from y = 20 with a height of 100 ends at 119 and the footer begins at 120.
    footer_->setGeometry(frameWidth(), area.bottom() + 1, width() - 2 * frameWidth(), footerHeight);
    footer_->update();
}

void DBGrid::FollowCursor()
{
    if (!query_ || !query_->Active() || query_->IsEmpty()) return;
    syncing_ = true;
    // `RecNo` counts from 1, and `RowOf` finds the row under the current sort. A record beyond the
    // row limit gives an invalid index, so no cell is current then. The flag keeps
    // `currentChanged` from sending the move back to the query.
    setCurrentIndex(model_->index(model_->RowOf(query_->RecNo() - 1), selected_));
    syncing_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    // Noted even when the grid itself moved the cell, while an invalid index leaves it alone; the
    // selected column thus survives a reload.
    selected_ = current.column();
    if (syncing_ || !query_ || !query_->Active()) return;
    // The user moved: the query's current record follows.
    Guard([&] {
        // Moving the query makes it report the move; without the flag that would come back through
        // `FollowCursor`.
        syncing_ = true;
        try {
            const int record = model_->Record(current.row());
            // A step to another column of the same row leaves the query where it is.
            if (query_->RecNo() - 1 != record) query_->GotoBookmark(record);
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
    // Stored in the own column as well, because `ApplyColumnSettings` sets the visibility from
    // there and would undo a change made only in the view.
    if (index >= 0 && index < static_cast<int>(columns_.size()))
        columns_[static_cast<size_t>(index)].Visible = visible;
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
    // While there are no columns yet an index is accepted as it is; `Refresh` brings it into range
    // once they exist.
    if (index < 0 || (FieldCount() > 0 && index >= FieldCount())) return;
    selected_ = index;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (model_->rowCount(QModelIndex()) > 0) {
        // Only the column changes here, so the query has no need to follow.
        syncing_ = true;
        setCurrentIndex(model_->index(row, index));
        syncing_ = false;
    }
}

void DBGrid::SetSortable(bool on)
{
    sortable_ = on;
    // Must precede `Refresh`: the load stores the values for sorting only if the model already
    // knows it is sortable.
    model_->SetSortable(on);
    horizontalHeader()->setSortIndicatorShown(on);
    if (!on || sortColumn_ < 0) {
        sortColumn_ = -1;
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // no arrow before the first click
    }
    Refresh();
}

void DBGrid::SortBy(int column, bool ascending)
{
    // Without stored values there is nothing to sort by, so the call has no effect on a grid that
    // is not sortable.
    if (!sortable_) return;
    sortColumn_ = column;
    sortAscending_ = ascending;
    // Sorting resets the model, so the column settings and the current cell are set again below.
    // The query's record stays the same and is shown in its new row. A column of -1 brings back
    // the query's order.
    model_->Sort(column, ascending);
    horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    ApplyColumnSettings();
    FollowCursor();
}

int DBGrid::RecordOf(int row) const
{
    // Unlike the model's `Record`, which hands back a row out of range unchanged, this gives -1
    // for it.
    return row >= 0 && row < RowCount() ? model_->Record(row) : -1;
}

bool DBGrid::RowsLimited() const
{
    return model_->Limited();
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
    // The view receives its viewport's events here, painting and mouse clicks included, so the
    // delegate's work runs inside this guard too.
    return GuardReturn(true, [&] { return QTableView::viewportEvent(e); });
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The view handles the event first and `OnDblClick` runs afterwards. The handler is called for
    // a double click on the empty area below the rows as well.
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && OnDblClick) Guard([this] { OnDblClick(this); });
}

} // namespace zorva
