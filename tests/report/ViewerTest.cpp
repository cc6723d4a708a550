// The viewer under the offscreen platform: pages, navigation, zoom, scrolling, search, and the
// first page shown before the last one exists.
#include "ReportFixture.h"

#include "platform/report/ReportViewer.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zorva;
using zorva::test::A4Setup;
using zorva::test::ReportFixture;

class Viewer : public ReportFixture {
protected:
    void SetUp() override
    {
        rows.Columns = {"NAME"};
        for (int i = 1; i <= 50; ++i)
            rows.AddRow({"row " + std::to_string(i)});
        Load(R"({ "pipeline": "main", )" + A4Setup() + R"(,
          "bands": [{"type": "detail", "height": 25, "components": [
            {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 40, "height": 5}]}]})");
        viewer.resize(800, 600);
        viewer.show();
        viewer.SetReport(report.get());
        viewer.OnPageChange = [&](ReportViewer& v) { pageEvents.push_back(v.AbsolutePageNo()); };
        viewer.OnStatusChange = [&](ReportViewer& v) { lastStatus = v.Status(); };
    }
    ReportViewer viewer;
    std::vector<int> pageEvents;
    QString lastStatus;
};

TEST_F(Viewer, ShowsTheFirstPageBeforeTheLastExists)
{
    std::vector<int> shownWhileGenerating;
    QObject::connect(&viewer.Device(), &ScreenDevice::pageAdded, [&](int pageNo) {
        if (viewer.Device().Generating())
            shownWhileGenerating.push_back(viewer.AbsolutePageNo() * 100 + pageNo);
    });
    report->PrintToDevices();
    ASSERT_EQ(viewer.PageCount(), 5); // 11 rows of 25 mm a page
    EXPECT_EQ(shownWhileGenerating.front(), 101);
    EXPECT_EQ(shownWhileGenerating.back(), 105);
    EXPECT_EQ(viewer.AbsolutePageNo(), 1);
    EXPECT_EQ(viewer.Status(), "Page 1 of 5");
    EXPECT_EQ(lastStatus, "Page 1 of 5");
    EXPECT_EQ(pageEvents, std::vector<int>{1});
}

TEST_F(Viewer, NavigatesFirstNextPriorLastAndGoToPage)
{
    report->PrintToDevices();
    viewer.NextPage();
    viewer.NextPage();
    EXPECT_EQ(viewer.AbsolutePageNo(), 3);
    viewer.PriorPage();
    EXPECT_EQ(viewer.AbsolutePageNo(), 2);
    viewer.LastPage();
    EXPECT_EQ(viewer.AbsolutePageNo(), 5);
    viewer.NextPage(); // nothing after the last page
    EXPECT_EQ(viewer.AbsolutePageNo(), 5);
    viewer.FirstPage();
    viewer.PriorPage();
    EXPECT_EQ(viewer.AbsolutePageNo(), 1);
    viewer.GotoPage(4);
    EXPECT_EQ(viewer.Status(), "Page 4 of 5");
    viewer.GotoPage(99);
    EXPECT_EQ(viewer.AbsolutePageNo(), 5);
    viewer.GotoPage(-3);
    EXPECT_EQ(viewer.AbsolutePageNo(), 1);
    EXPECT_EQ(pageEvents, (std::vector<int>{1, 2, 3, 2, 5, 1, 4, 5, 1}));
    EXPECT_EQ(viewer.FindText("row 30"), 1);
    EXPECT_EQ(viewer.AbsolutePageNo(), 3);
    EXPECT_TRUE(viewer.FindNext()); // wraps around to the one match
    EXPECT_EQ(viewer.AbsolutePageNo(), 3);
}

TEST_F(Viewer, ZoomSettingsAndScrolling)
{
    report->PrintToDevices();
    const int dead = viewer.DeadSpace;
    // Page width: the page and its dead space fill the visible width; nothing to scroll sideways.
    EXPECT_EQ(viewer.ZoomSetting(), ReportViewer::zsPageWidth);
    EXPECT_NEAR(viewer.HorizontalRange(), viewer.VisibleWidth(), 1);
    EXPECT_GT(viewer.VerticalRange(), viewer.VisibleHeight());
    const int widthZoom = viewer.ZoomPercentage();

    viewer.SetZoomSetting(ReportViewer::zsWholePage);
    EXPECT_LE(viewer.VerticalRange(), viewer.VisibleHeight() + 1);
    EXPECT_LT(viewer.ZoomPercentage(), widthZoom);
    viewer.SetVerticalPosition(50);
    EXPECT_EQ(viewer.VerticalPosition(), 0);

    viewer.SetZoomPercentage(100);
    EXPECT_EQ(viewer.ZoomPercentage(), 100);
    EXPECT_EQ(viewer.ZoomSetting(), ReportViewer::zsPercentage);
    const double pxPerMm = viewer.logicalDpiY() / 25.4;
    EXPECT_NEAR(viewer.VerticalRange(), 297 * pxPerMm + 2 * dead, 1.5);
    viewer.SetZoomSetting(ReportViewer::zs100Percent);
    EXPECT_EQ(viewer.ZoomPercentage(), 100);

    viewer.SetZoomPercentage(150);
    const int bottom = viewer.VerticalRange() - viewer.VisibleHeight();
    viewer.SetVerticalPosition(bottom + 500);
    EXPECT_EQ(viewer.VerticalPosition(), bottom);
    viewer.SetVerticalPosition(-20);
    EXPECT_EQ(viewer.VerticalPosition(), 0);
    viewer.SetVerticalPosition(10 * viewer.VerticalIncrement());
    EXPECT_EQ(viewer.VerticalPosition(), 10 * viewer.VerticalIncrement());
    EXPECT_GT(viewer.VerticalIncrement(), 0);
    const int right = viewer.HorizontalRange() - viewer.VisibleWidth();
    ASSERT_GT(right, 0);
    viewer.SetHorizontalPosition(right + 1);
    EXPECT_EQ(viewer.HorizontalPosition(), right);
    viewer.SetHorizontalPosition(viewer.HorizontalIncrement());
    EXPECT_EQ(viewer.HorizontalPosition(), viewer.HorizontalIncrement());

    // The page paints: some dark text pixels inside the page at this zoom.
    const QImage shot = viewer.PageArea()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 80;
    EXPECT_GT(dark, 50);
}

TEST_F(Viewer, PrintsTheCachedPagesThroughTheChooser)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("viewer.pdf");
    report->PrintToDevices();
    int generated = 0;
    report->DetailBand().BeforePrint = [&](ReportBand&) { ++generated; };
    report->ChoosePrinter = [&](QPrinter& printer, Report&, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    };
    viewer.Print();
    EXPECT_EQ(generated, 0); // the pages on screen are printed, not generated again
    QProcess text;
    text.start("pdftotext", {file, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_FALSE(out.contains("row 11\n")); // page 1 not printed
    EXPECT_TRUE(out.contains("row 12"));    // first row of page 2
    EXPECT_TRUE(out.contains("row 33"));    // last row of page 3
    EXPECT_FALSE(out.contains("row 34"));
}
