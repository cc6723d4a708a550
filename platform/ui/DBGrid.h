// A read-only data grid over a `Query`: one column per field, titled by the field name, one row per
// record; the grid's current row is the query's current record (moving either moves the other).
// Column titles are clickable (`OnTitleClick`), the selected column is `SelectedIndex`, and the
// grid follows the query through its listeners (reopened with another text, closed, freed).
#pragma once

#include "platform/ui/Control.h"

#include <QTableView>

#include <functional>
#include <string>

namespace zorva {

class Query;
class GridModel;

struct GridColumn {
    int Index = 0;
    std::string FieldName;
};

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
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void Refresh();
    void FollowCursor();
    void Detach();

    Query* query_ = nullptr;
    int listener_ = 0;
    GridModel* model_;
    bool syncing_ = false;
    int selected_ = 0;
};

} // namespace zorva
