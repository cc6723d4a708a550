// A read-only data grid over a `Query`: one column per field, titled by the field name, one row per
// record; the grid's current row is the query's current record (moving either moves the other).
// Column titles are clickable (`OnTitleClick`), the selected column is `SelectedIndex`, and the
// grid follows the query through its listeners (reopened with another text, closed, freed).
//
// Columns can carry a title of their own and a width (kept by field name across reopenings), titles
// can be aligned, and a footer row under the rows can show a summary per column (count, sum,
// minimum, maximum or average of the field over every row, formatted with a FormatFloat pattern).
#pragma once

#include "platform/ui/Control.h"

#include <QTableView>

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

class DBGrid : public GuardedWidget<QTableView>, public ControlEvents {
public:
    DBGrid(QWidget* parent, const char* name);
    ~DBGrid() override;

    void SetDataSet(Query* query);
    Query* DataSet() const { return query_; }

    // Fields of the query (0 when closed).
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

    // A footer row under the rows, shown once the first summary is set; `format` is a FormatFloat
    // pattern ("Total:,0"), empty for the plain number. Recomputed whenever the rows change.
    void SetFooterSummary(const std::string& fieldName, SummaryKind kind, const std::string& format = {});
    bool FooterVisible() const;
    // The footer's text under a column ("" when the column has no summary).
    QString FooterText(int column) const;

    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    // The number of rows shown.
    int RowCount() const;
    // The shown text of a cell.
    QString CellText(int row, int column) const;

    std::function<void(QObject* sender, const GridColumn& column)> OnTitleClick;
    std::function<void(QObject* sender)> OnDblClick;
    std::function<void(QObject* sender)> OnCellClick;

protected:
    bool viewportEvent(QEvent* e) override;
    void updateGeometries() override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void Refresh();
    void FollowCursor();
    void Detach();
    void ApplyColumnSettings();
    void UpdateFooter();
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
};

} // namespace zorva
