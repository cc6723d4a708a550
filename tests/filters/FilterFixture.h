// The module started and connected to a small generated sample database (a few companies, fifty
// suppliers, six entry-invoice categories, twenty invoices), as the host leaves it after `DBSync`;
// helpers to read the host's own view of the data and to drive the shared lookup dialog.
#pragma once

#include "tests/sampledb/SampleDbFixture.h"
#include "tests/ui/UiTestSupport.h"

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/host/Library.h"
#include "src/lookup/C_PesquisaGlobal.h"

#include <QHeaderView>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace sup055::test {

class FilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zorva::RegisterOracleEngine();
        zorva::sampledb::RegisterSampleRoutines();
        const char* password = zorva::sampledb::test::TestRolePassword();
        ::setenv("ZORVA_ROLE_PASSWORD", password, 1);
        ASSERT_TRUE(dir.isValid());
        const std::string path = dir.filePath("sample.db").toStdString();
        zorva::sampledb::test::Generate(path, 20);
        host.SetDatabaseName("HOST");
        host.DriverName = "ORACLE";
        host.Params.SetValue("SERVER NAME", path);
        host.Params.SetValue("USER NAME", "zorva");
        host.Open();

        StartUp();
        ASSERT_NE(F_PesquisaGlobal, nullptr);
        DBSyncWork(host.Handle());
    }

    void TearDown() override { Unload(); }

    // One column of the host's own reading of `sql`, as text.
    std::vector<std::string> HostColumn(const std::string& sql)
    {
        zorva::Query q(&hostSession);
        q.SetDatabaseName("HOST");
        q.SQL().SetText(sql);
        q.Open();
        std::vector<std::string> values;
        for (; !q.Eof(); q.Next())
            values.push_back(q.Fields(0).AsString());
        return values;
    }

    // The window active, as a window system makes the window it shows. (The offscreen platform keeps
    // a hidden window as its focus window, so showing it again tells the application nothing.)
    static void WaitActive(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
        ASSERT_EQ(QApplication::activeWindow(), window);
    }

    // The shown texts of one column of the lookup's grid, top to bottom.
    static std::vector<std::string> GridColumn(int column)
    {
        std::vector<std::string> values;
        zorva::DBGrid* grid = F_PesquisaGlobal->DBGrid1;
        for (int row = 0; row < grid->RowCount(); ++row)
            values.push_back(grid->CellText(row, column).toStdString());
        return values;
    }

    // Moves the lookup's current row to the one whose `column` shows `text`.
    static bool GoToRow(int column, const std::string& text)
    {
        zorva::DBGrid* grid = F_PesquisaGlobal->DBGrid1;
        for (int row = 0; row < grid->RowCount(); ++row)
            if (grid->CellText(row, column).toStdString() == text) {
                grid->setCurrentIndex(grid->model()->index(row, column));
                return true;
            }
        return false;
    }

    // A click on a column title of the lookup's grid, as the user makes it.
    static void ClickTitle(int section)
    {
        QHeaderView* header = F_PesquisaGlobal->DBGrid1->horizontalHeader();
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    }

    QTemporaryDir dir;
    zorva::Session hostSession{"Default"};
    zorva::Database host{&hostSession};
};

} // namespace sup055::test
