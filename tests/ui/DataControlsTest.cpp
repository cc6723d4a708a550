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
