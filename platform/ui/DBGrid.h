// A read-only data grid over a `Query`: one column per field, titled by the field name, one row per
// record, at most `MaxRows` of them (see there); the grid's current row is the query's current record
// (moving either moves the other).
// Column titles are clickable (`OnTitleClick`), the selected column is `SelectedIndex`, and the
// grid follows the query through its listeners (reopened with another text, closed, freed).
//
// Columns can carry a title of their own and a width (kept by field name across reopenings), titles
// can be aligned, and a footer row under the rows can show a summary per column (count, sum,
// minimum, maximum or average of the field over every row, formatted with a FormatFloat pattern).
//
// Instead of one column per field, the grid can show a fixed list of columns of its own
// (`SetColumns`), each bound to a field by name, as a table view of a designed grid is: a column
// may be hidden and still be read (`CellText`), may centre its header, and may show its field as a
// check box that the user ticks with a click or the space bar. A tick is an edit of the field in the
// query's cached updates (`Edit`, value, `Post`): the query must have them on, and nothing reaches
// the database. `OnCustomDrawCell` chooses the colours of every cell before the grid paints it.
#pragma once

#include "platform/ui/Control.h"

#include <QColor>
#include <QRect>
#include <QTableView>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zorva {

class Query;
class GridModel;

struct GridColumn {
    int Index = 0;
    std::string FieldName;
};

// What a footer cell shows. `Count` counts the rows; the others read the field's non-null values as
// numbers (a value that is not a number is left out) and show nothing when there is none.
enum class SummaryKind { Count, Sum, Minimum, Maximum, Average };

// A column of the grid's own list (see `DBGrid::SetColumns`).
struct DBGridColumn {
    std::string Name;      // the column's own name, by which a window finds it
    std::string FieldName; // the field shown (letter case ignored); empty or missing: empty cells
    QString Caption;       // the header's text
    bool Visible = true;
    int Width = 64; // pixels, while the columns do not share the grid's width
    int MinWidth = 0;
    Qt::Alignment HeaderAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // A check box instead of the text: ticked while the field shows `ValueChecked`; the user's tick
    // writes `ValueChecked` or `ValueUnchecked` (a whole number as a number) into the field.
    bool CheckBox = false;
    bool Editable = false; // only check boxes are edited in the grid
    std::string ValueChecked = "1";
    std::string ValueUnchecked = "0";
};

// One cell about to be painted: `OnCustomDrawCell` may change its colours.
struct GridCellDraw {
    int Row = 0;
    int Column = 0;
    bool Selected = false; // the row is the grid's current row
    QRect Rect;
    QColor TextColor;
    QColor Background;
};

class DBGrid : public GuardedWidget<QTableView>, public ControlEvents {
public:
    DBGrid(QWidget* parent, const char* name);
    ~DBGrid() override;

    void SetDataSet(Query* query);
    Query* DataSet() const { return query_; }

    // The columns shown: the query's fields (0 when closed), or the grid's own list.
    int FieldCount() const;
    GridColumn Column(int index) const;
    void SetColumnVisible(int index, bool visible);
    bool ColumnVisible(int index) const;

    // A title other than the field name, for the field of that name (letter case ignored).
    void SetColumnTitle(const std::string& fieldName, const QString& title);
    // The width in pixels of the column of that field.
    void SetColumnWidth(const std::string& fieldName, int width);
    // Shows or hides the column of that field (kept across reopenings, like titles and widths).
    void SetFieldVisible(const std::string& fieldName, bool visible);
    void SetTitleAlignment(Qt::Alignment alignment);
    // The column's title as shown.
    QString ColumnTitle(int index) const;

    // The grid's own list of columns in place of one per field (an empty list goes back to that).
    // The list stays when the query reopens with another text; columns whose field is missing show
    // empty cells.
    void SetColumns(std::vector<DBGridColumn> columns);
    bool HasOwnColumns() const { return !columns_.empty(); }
    const DBGridColumn& ViewColumn(int index) const { return columns_.at(static_cast<size_t>(index)); }
    // The position of the own column of that name, -1 when there is none.
    int ColumnIndex(const std::string& name) const;
    // Binds an own column to a field; its header shows the field's name.
    void BindColumn(int index, const std::string& fieldName);
    void SetColumnCaption(int index, const QString& caption);
    // On: the visible columns share the grid's width (check boxes keep theirs). Off: each keeps its
    // width, and `BestFit` sizes them to what they show.
    void SetAutoWidth(bool on);
    bool AutoWidth() const { return autoWidth_; }
    void BestFit();
    // Whether the check box of a cell is ticked.
    bool IsChecked(int row, int column) const;
    // Ticks or clears it as the user does (moves the query to the row, edits and posts the field).
    void SetChecked(int row, int column, bool checked);
    // Rows ordered by the grid itself: a click on a title orders them by that column's values (again:
    // the other way round), the query's own order untouched. Nulls come first, then numbers and
    // dates by value, then texts without regard to letter case. Kept when the query reopens.
    void SetSortable(bool on);
    bool Sortable() const { return sortable_; }
    void SortBy(int column, bool ascending);
    // The query's record (its bookmark) that a row shows, -1 for no row.
    int RecordOf(int row) const;
    // The colours a cell is painted with (after `OnCustomDrawCell`, whose exceptions pass).
    GridCellDraw CellColors(int row, int column) const;

    // A footer row under the rows, shown once the first summary is set; `format` is a FormatFloat
    // pattern ("Total:,0"), empty for the plain number. Recomputed whenever the rows change.
    void SetFooterSummary(const std::string& fieldName, SummaryKind kind, const std::string& format = {});
    bool FooterVisible() const;
    // The footer's text under a column ("" when the column has no summary).
    QString FooterText(int column) const;

    // The most rows the grid reads from its query (0: no limit): past them it shows no more, and
    // `RowsLimited` tells that the query had more (the window says so and asks for a narrower
    // search). Holding every row of a query of millions would take gigabytes and minutes; the query
    // itself reads no further than the grid asks.
    static constexpr int kDefaultMaxRows = 100000;
    int MaxRows = kDefaultMaxRows;
    bool RowsLimited() const;

    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    // The number of rows shown.
    int RowCount() const;
    // The shown text of a cell (rows as shown).
    QString CellText(int row, int column) const;

    std::function<void(QObject* sender, const GridColumn& column)> OnTitleClick;
    std::function<void(QObject* sender)> OnDblClick;
    std::function<void(QObject* sender)> OnCellClick;
    // Runs for every cell before it is painted; the grid fills the cell with `Background` and draws
    // its content in `TextColor`.
    std::function<void(QObject* sender, GridCellDraw& cell)> OnCustomDrawCell;

protected:
    bool viewportEvent(QEvent* e) override;
    void updateGeometries() override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void Refresh();
    // A posted edit changed the current row only.
    void RefreshCurrentRow();
    void FollowCursor();
    void Detach();
    void ApplyColumnSettings();
    void UpdateFooter();
    // `failed` set: the handler's exception goes to it and the cell keeps the grid's colours.
    GridCellDraw CellColors(int row, int column, const QRect& rect,
                            const std::function<void(std::exception_ptr)>& failed) const;
    friend class GridFooter;

    Query* query_ = nullptr;
    int listener_ = 0;
    GridModel* model_;
    bool syncing_ = false;
    int selected_ = 0;

    struct ColumnSetting {
        std::string FieldName;
        QString Title;
        int Width = -1;
        bool Hidden = false;
    };
    ColumnSetting& Setting(const std::string& fieldName);
    struct FooterSetting {
        std::string FieldName;
        SummaryKind Kind = SummaryKind::Count;
        std::string Format;
    };
    std::vector<ColumnSetting> columnSettings_;
    std::vector<FooterSetting> footerSettings_;
    std::vector<QString> footerTexts_; // one per column
    QWidget* footer_ = nullptr;
    std::vector<DBGridColumn> columns_;
    bool autoWidth_ = false;
    bool applying_ = false; // widths set by the grid, not dragged by the user
    bool sortable_ = false;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    friend class GridDelegate;
};

} // namespace zorva
