#include "UiTestSupport.h"
#include "tests/db/DbFixture.h"

#include "platform/ui/DBGrid.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/Form.h"

#include <QHeaderView>
#include <memory>

using namespace zorva;
using namespace zorva::test;

namespace {

class DataControlsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        Exec("create table empresa(codigo_empresa integer, razao_social text, cidade text)");
        Exec("insert into empresa values (1, 'ALFA LTDA', 'Recife')");
        Exec("insert into empresa values (2, 'BETA SA', 'Natal')");
        Exec("insert into empresa values (3, 'GAMA ME', 'Olinda')");
        q = std::make_unique<Query>(&session);
        q->SetDatabaseName("Data_Base");
        q->SQL().Add(
            "select codigo_empresa \"Código\", razao_social \"Razão\", cidade from empresa order by 1");
        form = CreateForm<Form>();
        form->resize(420, 220);
    }
    void TearDown() override
    {
        form->Free();
        q.reset();
    }
    std::unique_ptr<Query> q;
    Form* form;
};

} // namespace

TEST_F(DataControlsTest, GridShowsTheQueryTitledByFieldNamesAndFollowsItsCursor)
{
    auto* grid = new DBGrid(form, "DBGrid1");
    grid->setGeometry(0, 0, 420, 200);
    grid->SetDataSet(q.get());
    EXPECT_EQ(grid->RowCount(), 0); // closed
    q->Open();
    ASSERT_EQ(grid->FieldCount(), 3);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Razão");
    EXPECT_EQ(grid->Column(2).FieldName, "cidade"); // the plain driver keeps the case
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->CellText(2, 1), "GAMA ME");
    EXPECT_EQ(q->RecNo(), 1); // reading every row for the grid leaves the cursor where it was

    q->Last();
    EXPECT_EQ(grid->currentIndex().row(), 2);
    ShowActive(form);
    // A click on a cell moves the query and selects the column.
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(q->FieldByName("cidade").AsString(), "Natal");
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);

    // Reopened with another text, the grid shows the new columns; the selected column stays in range.
    q->Close();
    EXPECT_EQ(grid->RowCount(), 0);
    q->SQL().Clear();
    q->SQL().Add("select razao_social from empresa where codigo_empresa > 1");
    q->Open();
    EXPECT_EQ(grid->FieldCount(), 1);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->SelectedIndex(), 0);

    q.reset(); // the query goes away first: the grid lets go of it
    EXPECT_EQ(grid->DataSet(), nullptr);
    EXPECT_EQ(grid->RowCount(), 0);
}

TEST_F(DataControlsTest, GridTitlesAreClickable)
{
    auto* grid = new DBGrid(form, "DBGrid1");
    grid->setGeometry(0, 0, 420, 200);
    grid->SetDataSet(q.get());
    q->Open();
    ShowActive(form);
    std::vector<std::string> clicked;
    grid->OnTitleClick = [&](QObject* sender, const GridColumn& column) {
        EXPECT_EQ(sender, grid);
        clicked.push_back(std::to_string(column.Index) + ":" + column.FieldName);
    };
    QHeaderView* header = grid->horizontalHeader();
    for (int section : {1, 0}) {
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    }
    EXPECT_EQ(clicked, (std::vector<std::string>{"1:Razão", "0:Código"}));
}

TEST_F(DataControlsTest, GridColumnsTakeTheirOwnTitlesWidthsAndAlignment)
{
    auto* grid = new DBGrid(form, "DBGrid1");
    grid->setGeometry(0, 0, 420, 200);
    grid->SetDataSet(q.get());
    grid->SetColumnTitle("CIDADE", QStringLiteral("Cidade"));
    grid->SetColumnWidth("cidade", 140);
    grid->SetTitleAlignment(Qt::AlignCenter);
    grid->SetFieldVisible("Razão", false);
    q->Open();
    EXPECT_EQ(grid->ColumnTitle(0), "Código"); // no title of its own: the field name
    EXPECT_EQ(grid->ColumnTitle(2), "Cidade"); // field names match without regard to letter case
    EXPECT_EQ(grid->columnWidth(2), 140);
    EXPECT_EQ(grid->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
    EXPECT_FALSE(grid->ColumnVisible(1));
    EXPECT_TRUE(grid->ColumnVisible(2));
    // Kept when the query is reopened.
    q->Close();
    q->Open();
    EXPECT_EQ(grid->ColumnTitle(2), "Cidade");
    EXPECT_EQ(grid->columnWidth(2), 140);
    EXPECT_FALSE(grid->ColumnVisible(1));
    grid->SetFieldVisible("Razão", true);
    EXPECT_TRUE(grid->ColumnVisible(1));
}

TEST_F(DataControlsTest, GridFooterSummarisesEachColumnOverEveryRow)
{
    Exec("create table lanc(conta integer, valor real, obs text)");
    Exec("insert into lanc values (1, 10.5, 'a')");
    Exec("insert into lanc values (2, null, 'b')");
    Exec("insert into lanc values (3, -4, null)");
    Exec("insert into lanc values (4, 1234.25, 'd')");
    Query lanc(&session);
    lanc.SetDatabaseName("Data_Base");
    lanc.SQL().Add("select conta, valor, obs from lanc order by conta");
    FormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = '.';
    lanc.Format = &comma;

    auto* grid = new DBGrid(form, "DBGrid1");
    grid->setGeometry(0, 0, 420, 200);
    grid->SetDataSet(&lanc);
    EXPECT_FALSE(grid->FooterVisible());
    struct Case {
        SummaryKind kind;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {SummaryKind::Count, "Total:,0", "Total:4"}, {SummaryKind::Sum, "#,0.00", "1.240,75"},
        {SummaryKind::Minimum, "0.0", "-4,0"},       {SummaryKind::Maximum, "", "1234,25"},
        {SummaryKind::Average, "0.00", "413,58"}, // over the three values, the null left out
    };
    lanc.Open();
    for (const Case& c : cases) {
        grid->SetFooterSummary("VALOR", c.kind, c.format);
        EXPECT_TRUE(grid->FooterVisible());
        EXPECT_EQ(grid->FooterText(1).toStdString(), c.expected) << c.format;
    }
    EXPECT_EQ(grid->FooterText(0), ""); // no summary there
    // A text column has no numbers to add up; counting works on any column.
    grid->SetFooterSummary("obs", SummaryKind::Sum);
    EXPECT_EQ(grid->FooterText(2), "");
    grid->SetFooterSummary("obs", SummaryKind::Count, "0 linhas");
    EXPECT_EQ(grid->FooterText(2), "4 linhas");

    // Recomputed when the rows change, empty when the query closes.
    lanc.Close();
    EXPECT_EQ(grid->FooterText(2), "");
    lanc.SQL().Clear();
    lanc.SQL().Add("select conta, valor, obs from lanc where conta > 2");
    lanc.Open();
    EXPECT_EQ(grid->FooterText(2), "2 linhas");
    EXPECT_EQ(grid->FooterText(1).toStdString(), "615,13"); // (-4 + 1234,25) / 2

    // The footer lies under the rows, inside the grid, and does not cover them.
    ShowActive(form);
    QWidget* footer = grid->findChild<QWidget*>("Footer");
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isVisible());
    EXPECT_GE(footer->y(), grid->viewport()->geometry().bottom());
    EXPECT_LE(footer->geometry().bottom(), grid->height());
    EXPECT_GT(footer->height(), 0);
}

TEST_F(DataControlsTest, LookupListStandsForTheKeyOfTheChosenRow)
{
    auto* combo = new DBLookupComboBox(form, "DBLookupComboBox1");
    combo->setGeometry(10, 10, 200, 22);
    combo->KeyField = "Código";
    combo->ListField = "Razão";
    combo->SetListSource(q.get());
    q->Open();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_TRUE(combo->KeyValue().IsNull());
    EXPECT_EQ(combo->Text(), "");

    combo->SetKeyValue(Value(2.0)); // numbers compare by value
    EXPECT_EQ(combo->Text(), "BETA SA");
    combo->SetKeyValue(Value(9));
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(combo->KeyValue().AsInteger(), 9);

    ShowActive(form);
    combo->setFocus();
    combo->SetKeyValue(Value(1));
    int changes = 0;
    combo->OnClick = [&](QObject*) { ++changes; };
    Type(Qt::Key_Down);
    EXPECT_EQ(combo->KeyValue().AsInteger(), 2);
    EXPECT_EQ(changes, 1);

    // Reopening keeps the chosen key.
    q->Close();
    EXPECT_EQ(combo->count(), 0);
    q->Open();
    EXPECT_EQ(combo->Text(), "BETA SA");

    combo->ListField = "NOPE";
    EXPECT_THROW(combo->SetListSource(q.get()), EDatabaseError);
}

namespace {

// A grid with columns of its own over a list with a mark column and an active flag, as a lookup for
// report filters shows it: the mark as a check box, two data columns, the flag hidden.
class OwnColumnsGrid : public DataControlsTest {
protected:
    void SetUp() override
    {
        DataControlsTest::SetUp();
        Exec("create table item(codigo integer, nome text, ativo integer)");
        Exec("insert into item values (10, 'PARAFUSO', 1)");
        Exec("insert into item values (20, 'PORCA SEXTAVADA INOX', 0)");
        Exec("insert into item values (30, 'ARRUELA', 1)");
        items = std::make_unique<Query>(&session);
        items->SetDatabaseName("Data_Base");
        items->SQL().Add("select 0 sel, codigo, nome, ativo from item order by codigo");
        items->CachedUpdates = true;
        grid = new DBGrid(form, "Grid");
        grid->setGeometry(0, 0, 420, 200);
        DBGridColumn check;
        check.Name = "Marca";
        check.FieldName = "SEL";
        check.CheckBox = true;
        check.Editable = true;
        check.Width = 41;
        check.HeaderAlignment = Qt::AlignCenter;
        DBGridColumn code{"Codigo", "CODIGO", QStringLiteral("Código")};
        code.HeaderAlignment = Qt::AlignCenter;
        code.MinWidth = 90;
        DBGridColumn name{"Nome", "nome", QStringLiteral("Nome")};
        DBGridColumn missing{"Sobra", "NAO_EXISTE", QStringLiteral("Sobra")};
        DBGridColumn flag{"Ativo", "ATIVO", QStringLiteral("Ativo")};
        flag.Visible = false;
        grid->SetColumns({check, code, name, missing, flag});
        grid->SetDataSet(items.get());
        items->Open();
    }
    void TearDown() override
    {
        items.reset();
        DataControlsTest::TearDown();
    }
    QPoint CellCenter(int row, int column) const
    {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    std::unique_ptr<Query> items;
    DBGrid* grid = nullptr;
};

} // namespace

TEST_F(OwnColumnsGrid, ShowsItsOwnColumnsBoundByFieldNameWithTheirHeadersAcrossReopenings)
{
    ASSERT_EQ(grid->FieldCount(), 5);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->ColumnIndex("ativo"), 4);
    EXPECT_EQ(grid->ColumnTitle(1), "Código");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignCenter);
    EXPECT_EQ(grid->CellText(1, 2), "PORCA SEXTAVADA INOX"); // bound regardless of letter case
    EXPECT_EQ(grid->CellText(1, 3), "");                     // no such field: empty cells
    EXPECT_FALSE(grid->ColumnVisible(4));
    EXPECT_EQ(grid->CellText(1, 4), "0"); // hidden, still read
    EXPECT_EQ(grid->columnWidth(0), 41);
    EXPECT_EQ(grid->Column(2).FieldName, "nome"); // the field's own name

    // Bound again to other fields, with the field's name as header; kept when the query reopens.
    grid->BindColumn(3, "CODIGO");
    grid->SetColumnVisible(2, false);
    items->Close();
    items->Open();
    EXPECT_EQ(grid->ColumnTitle(3), "CODIGO");
    EXPECT_EQ(grid->CellText(2, 3), "30");
    EXPECT_FALSE(grid->ColumnVisible(2));
    EXPECT_EQ(grid->columnWidth(0), 41);

    // Shared width: the visible columns fill the viewport, the check box keeps its width. Best fit:
    // each column as wide as its longest text, at least its minimum.
    grid->SetColumnVisible(2, true);
    ShowActive(form);
    grid->SetAutoWidth(true);
    int total = 0;
    for (int c = 0; c < grid->FieldCount(); ++c)
        if (grid->ColumnVisible(c)) total += grid->columnWidth(c);
    EXPECT_NEAR(total, grid->viewport()->width(), 4);
    EXPECT_EQ(grid->columnWidth(0), 41);
    grid->BestFit();
    EXPECT_FALSE(grid->AutoWidth());
    EXPECT_GE(grid->columnWidth(2), grid->fontMetrics().horizontalAdvance("PORCA SEXTAVADA INOX"));
    EXPECT_EQ(grid->columnWidth(1), 90); // its texts are narrower than its minimum
    const int fitted = grid->columnWidth(2);
    items->Close();
    items->Open();
    EXPECT_EQ(grid->columnWidth(2), fitted);
}

TEST_F(OwnColumnsGrid, TicksGoIntoTheQuerysCacheByClickAndSpaceBarAndOnlyThere)
{
    ShowActive(form);
    // A click on the box of the second row ticks it: the field now reads 1 in that row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(1, 0));
    EXPECT_TRUE(grid->IsChecked(1, 0));
    EXPECT_EQ(grid->CellText(1, 0), "1");
    EXPECT_EQ(items->RecNo(), 2);
    EXPECT_EQ(items->FieldByName("SEL").AsInteger(), 1);
    EXPECT_FALSE(grid->IsChecked(0, 0));
    // A click beside the box (in a data column) ticks nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(2, 2));
    EXPECT_FALSE(grid->IsChecked(2, 0));
    // The space bar on a box's cell turns it round.
    grid->SetSelectedIndex(0);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(grid->IsChecked(2, 0));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(grid->IsChecked(2, 0));
    grid->SetChecked(0, 0, true);
    EXPECT_EQ(items->RecNo(), 1);

    // The marks live in the cache only: a fresh query sees the table as it was, and dropping the
    // cache clears every box.
    Query fresh(&session);
    fresh.SetDatabaseName("Data_Base");
    fresh.SQL().Add("select count(*) from item where codigo in (10, 20) and ativo is not null");
    fresh.Open();
    EXPECT_EQ(fresh.Fields(0).AsInteger(), 2);
    items->CancelUpdates();
    EXPECT_FALSE(grid->IsChecked(0, 0));
    EXPECT_FALSE(grid->IsChecked(1, 0));

    // A query that cannot cache edits refuses the tick; the error reaches the application's handler.
    Caught caught;
    items->Close();
    items->CachedUpdates = false;
    items->Open();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(0, 0));
    EXPECT_FALSE(grid->IsChecked(0, 0));
    EXPECT_EQ(caught.messages, std::vector<std::string>{"Cannot modify a read-only dataset"});
    EXPECT_EQ(Caught::qtWarnings(), 0);
}

TEST_F(OwnColumnsGrid, CellsArePaintedInTheColoursTheDrawHandlerChoosesFromAHiddenColumn)
{
    const QColor inactive(255, 255, 0);
    grid->OnCustomDrawCell = [&](QObject* sender, GridCellDraw& cell) {
        EXPECT_EQ(sender, grid);
        if (cell.Selected) {
            cell.Background = QColor(10, 36, 106);
            cell.TextColor = Qt::white;
        } else if (grid->CellText(cell.Row, 4) != "1") {
            cell.Background = inactive;
            cell.TextColor = Qt::red;
        }
    };
    items->First();
    EXPECT_TRUE(grid->CellColors(0, 2).Selected);
    EXPECT_EQ(grid->CellColors(0, 2).TextColor, QColor(Qt::white));
    EXPECT_EQ(grid->CellColors(1, 2).TextColor, QColor(Qt::red));
    EXPECT_EQ(grid->CellColors(2, 2).TextColor, grid->palette().color(QPalette::Text));

    // What the screen shows: the fill of a cell of the inactive row, near its right edge (no text).
    ShowActive(form);
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    EXPECT_EQ(QColor(shot.pixel(cell.right() - 2, cell.center().y())), inactive);
    const QRect current = grid->visualRect(grid->model()->index(0, 1));
    EXPECT_EQ(QColor(shot.pixel(current.right() - 2, current.center().y())), QColor(10, 36, 106));

    // A handler that fails leaves the grid's colours and reaches the application's handler once the
    // paint is over, never Qt.
    Caught caught;
    grid->OnCustomDrawCell = [](QObject*, GridCellDraw&) { throw Exception("sem cor"); };
    grid->viewport()->repaint();
    QApplication::processEvents();
    ASSERT_FALSE(caught.messages.empty());
    EXPECT_EQ(caught.messages.front(), "sem cor");
    EXPECT_EQ(Caught::qtWarnings(), 0);
    grid->OnCustomDrawCell = nullptr;
}

TEST_F(OwnColumnsGrid, ASortableGridOrdersItsRowsByTheClickedTitleAndTicksTheRecordsItShows)
{
    Exec("insert into item values (5, 'zinco', null)");
    grid->SetSortable(true);
    items->Close();
    items->Open();
    ShowActive(form);
    QHeaderView* header = grid->horizontalHeader();
    auto clickTitle = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    auto column = [&](int c) {
        std::vector<std::string> out;
        for (int row = 0; row < grid->RowCount(); ++row)
            out.push_back(grid->CellText(row, c).toStdString());
        return out;
    };
    using Texts = std::vector<std::string>;
    clickTitle(1); // numbers by value, not as texts
    EXPECT_EQ(column(1), (Texts{"5", "10", "20", "30"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickTitle(1); // again: the other way round
    EXPECT_EQ(column(1), (Texts{"30", "20", "10", "5"}));
    clickTitle(2); // texts without regard to letter case
    EXPECT_EQ(column(2), (Texts{"ARRUELA", "PARAFUSO", "PORCA SEXTAVADA INOX", "zinco"}));
    clickTitle(4 - 1); // a column without a field orders nothing
    clickTitle(2);
    clickTitle(2);
    EXPECT_EQ(column(2), (Texts{"ARRUELA", "PARAFUSO", "PORCA SEXTAVADA INOX", "zinco"}));

    // A row stands for its record: ticking it, or moving to it, acts on that record.
    EXPECT_EQ(grid->RecordOf(0), 3); // the query orders by code: ARRUELA (30) is its fourth record
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(0, 0));
    EXPECT_EQ(items->RecNo(), 4);
    EXPECT_EQ(items->FieldByName("SEL").AsInteger(), 1);
    EXPECT_TRUE(grid->IsChecked(0, 0));
    items->GotoBookmark(0); // zinco, shown last
    EXPECT_EQ(grid->currentIndex().row(), 3);
    // The query keeps its own order, and the grid its order when the query reopens.
    items->First();
    EXPECT_EQ(items->FieldByName("CODIGO").AsInteger(), 5);
    items->Close();
    items->Open();
    EXPECT_EQ(column(2).front(), "ARRUELA");
}
