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
