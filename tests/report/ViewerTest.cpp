// The viewer under the offscreen platform: pages, navigation, zoom, scrolling, search, and the
// first page shown before the last one exists.
#include "ReportFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/report/ReportViewer.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace zorva;
using zorva::test::A4Setup;
using zorva::test::ReportFixture;

// Drives a ReportViewer over small in-memory reports and checks what a user would see: pages,
// status text, zoom, scroll positions, side panels, search hits and printed output. A fixture
// fills the rows, loads a JSON layout, shows the viewer and attaches the report; PrintToDevices()
// in the test then generates the pages into the viewer's device, which announces them through
// pageAdded. Handlers on the viewer and device write into local or fixture lists, so the order of
// events can be compared exactly. The closing accent test needs no viewer and searches the
// report's own page cache.
class Viewer : public ReportFixture {
protected:
    // Only prepares: no page exists until a test calls PrintToDevices(), so a test can still
    // connect its own handlers before generation starts.
    void SetUp() override
    {
        rows.Columns = {"NAME"};
        // At 25 mm a row, 277 mm hold 11 rows (275 mm), so the pages carry rows 1-11, 12-22,
        // 23-33, 34-44 and 45-50. The page numbers expected in the tests below rest on this split;
        // changing the row count or the band height moves them.
        for (int i = 1; i <= 50; ++i)
            rows.AddRow({"row " + std::to_string(i)});
        Load(R"({ "pipeline": "main", )" + A4Setup() + R"(,
          "bands": [{"type": "detail", "height": 25, "components": [
            {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 40, "height": 5}]}]})");
        viewer.resize(800, 600);
        viewer.show();
        viewer.SetReport(report.get());
        // Hooked up after SetReport(), so whatever attaching the report may raise is not recorded
        // and pageEvents starts empty for the test.
        viewer.OnPageChange = [&](ReportViewer& v) { pageEvents.push_back(v.AbsolutePageNo()); };
        viewer.OnStatusChange = [&](ReportViewer& v) { lastStatus = v.Status(); };
    }
    // Members of the derived class are destroyed before those of the base, so the viewer goes
    // while the report it shows is still alive.
    ReportViewer viewer;
    std::vector<int> pageEvents;
    QString lastStatus;
};

TEST_F(Viewer, ShowsTheFirstPageBeforeTheLastExists)
{
    std::vector<int> shownWhileGenerating;
    // Packs two numbers into one: shown page * 100 + page just added. 101 means page 1 was already
    // on screen when page 1 was announced, and 105 means the viewer still stood on page 1 when
    // page 5 arrived.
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
    // Adding pages 2 to 5 must not count as a page change; only the first display of page 1 does.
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
    // Traced: 1 from generation, 2 and 3 by NextPage, 2 by PriorPage, 5 by LastPage, 1 by
    // FirstPage, 4 by GotoPage, then 99 held to 5 and -3 held to 1. The NextPage on page 5 and the
    // PriorPage on page 1 move nothing and so add no event.
    EXPECT_EQ(pageEvents, (std::vector<int>{1, 2, 3, 2, 5, 1, 4, 5, 1}));
    // FindText returns the number of matches and moves to the first one. Row 30 is the eighth row
    // of page 3 (23-33).
    EXPECT_EQ(viewer.FindText("row 30"), 1);
    EXPECT_EQ(viewer.AbsolutePageNo(), 3);
    EXPECT_TRUE(viewer.FindNext()); // wraps around to the one match
    EXPECT_EQ(viewer.AbsolutePageNo(), 3);
}

TEST_F(Viewer, ZoomSettingsAndScrolling)
{
    report->PrintToDevices();
    // The gap around the page is read from the viewer instead of being written here as a number,
    // and counts twice in the height below: once above the page and once beneath it.
    const int dead = viewer.DeadSpace;
    // Page width: the page and its dead space fill the visible width; nothing to scroll sideways.
    EXPECT_EQ(viewer.ZoomSetting(), ReportViewer::zsPageWidth);
    // One pixel of tolerance leaves room for rounding the zoomed page width to whole pixels.
    EXPECT_NEAR(viewer.HorizontalRange(), viewer.VisibleWidth(), 1);
    EXPECT_GT(viewer.VerticalRange(), viewer.VisibleHeight());
    const int widthZoom = viewer.ZoomPercentage();

    viewer.SetZoomSetting(ReportViewer::zsWholePage);
    EXPECT_LE(viewer.VerticalRange(), viewer.VisibleHeight() + 1);
    EXPECT_LT(viewer.ZoomPercentage(), widthZoom);
    // With the whole page visible there is no scroll range left, so any position asked for falls
    // back to 0.
    viewer.SetVerticalPosition(50);
    EXPECT_EQ(viewer.VerticalPosition(), 0);

    // Giving a percentage also switches the setting to zsPercentage; otherwise the viewer would
    // still claim to fit the whole page.
    viewer.SetZoomPercentage(100);
    EXPECT_EQ(viewer.ZoomPercentage(), 100);
    EXPECT_EQ(viewer.ZoomSetting(), ReportViewer::zsPercentage);
    // An inch is 25.4 mm. At 96 dpi this gives about 3.78 pixels per mm, so the 297 mm of an A4
    // page take about 1122.5 pixels before the dead space is added.
    const double pxPerMm = viewer.logicalDpiY() / 25.4;
    EXPECT_NEAR(viewer.VerticalRange(), 297 * pxPerMm + 2 * dead, 1.5);
    viewer.SetZoomSetting(ReportViewer::zs100Percent);
    EXPECT_EQ(viewer.ZoomPercentage(), 100);

    // Enlarged so that the page exceeds the visible area both ways; the ASSERT on `right` makes
    // sure there is something to scroll sideways before the limits are tested.
    viewer.SetZoomPercentage(150);
    // The largest position is the range less the visible part, where the lower edge of the content
    // meets the lower edge of the view. Asking for 500 more must stop there, and -20 must stop at
    // 0.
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
    // Each comparison adds 0 or 1, so `dark` counts pixels with a grey value below 80. The limit
    // of 50 asks only that text was drawn and does not depend on the exact font.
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
    // The counter is attached after the pages were generated, so it can only rise if printing runs
    // the detail band again.
    int generated = 0;
    report->DetailBand().BeforePrint = [&](ReportBand&) { ++generated; };
    // Stands in for the user's choice: PDF output to a file and only pages 2 to 3 of the five. The
    // path lies in the temporary directory, which is removed with `dir` at the end of the test.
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
    // Needs the pdftotext program on the path; "-" sends the text to standard output. If it cannot
    // start or takes longer than 30 seconds, waitForFinished returns false and the test stops
    // here.
    text.start("pdftotext", {file, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_FALSE(out.contains("row 11\n")); // page 1 not printed
    EXPECT_TRUE(out.contains("row 12"));    // first row of page 2
    EXPECT_TRUE(out.contains("row 33"));    // last row of page 3
    EXPECT_FALSE(out.contains("row 34"));
}

// Reports with groups: what the viewer shows beside the page.
class ViewerPanels : public ReportFixture {
protected:
    // Both extras are JSON fragments that bring their own leading comma: groupExtra lands inside
    // the group object, reportExtra at the top level before the bands. May be called several times
    // in one test, each call replacing the report and its rows.
    void LoadGroups(const std::string& groupExtra, const std::string& reportExtra = {})
    {
        viewer.SetReport(nullptr); // before its report goes
        // `rows` belongs to the fixture and outlives each report, so a second call would otherwise
        // add its documents to the old ones.
        rows.Rows.clear();
        rows.Columns = {"DOC", "TITLE", "NAME"};
        // The first page of a document has a 10 mm header and room for 10 rows, the next page
        // takes the other 4. With a new page per group, documents start on pages 1, 3 and 5.
        for (int doc = 1; doc <= 3; ++doc)
            for (int i = 1; i <= 14; ++i) // 14 rows of 25 mm: two pages a document
                rows.AddRow(
                    {doc * 10, "Document " + std::to_string(doc),
                     "row " + std::to_string(doc) + "." + std::to_string(i) + (i == 3 ? " beam beam" : "")});
        Load(R"({ "pipeline": "main", )" + A4Setup() + reportExtra + R"(,
          "bands": [{"type": "detail", "height": 25, "components": [
            {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 60, "height": 5}]}],
          "groups": [{"name": "Doc", "breakName": "DOC", "newPage": true, "reprintOnSubsequentPage": false)" +
             groupExtra + R"(, "header": {"height": 10, "components": [
            {"type": "dbText", "field": "TITLE", "left": 0, "top": 0, "width": 60, "height": 5}]}}]})");
        viewer.resize(900, 700);
        viewer.show();
        viewer.SetReport(report.get());
    }
    // Written as page:text@y, with the position cut to whole units by the cast, so "3:20@10" is
    // the group of DOC 20 starting at 10 on page 3.
    std::vector<std::string> GroupStarts()
    {
        std::vector<std::string> out;
        for (int p = 1; p <= viewer.PageCount(); ++p)
            for (const GroupStart& g : viewer.Device().Page(p)->Groups)
                out.push_back(std::to_string(p) + ":" + g.Text + "@" + std::to_string(static_cast<int>(g.Y)));
        return out;
    }
    ReportViewer viewer;
};

TEST_F(ViewerPanels, GroupStartsAreRecordedOnTheirPagesNamedAsTheReportSays)
{
    LoadGroups("");
    report->PrintToDevices();
    ASSERT_EQ(viewer.PageCount(), 6);
    // The break field by default, at the header's top (the top margin).
    EXPECT_EQ(GroupStarts(), (std::vector<std::string>{"1:10@10", "3:20@10", "5:30@10"}));
    // There are six top-level entries, as many as pages, although only three groups start.
    EXPECT_EQ(viewer.Outline()->model()->rowCount(), 6);

    LoadGroups(R"(, "outlineField": "TITLE")");
    report->PrintToDevices();
    EXPECT_EQ(GroupStarts(),
              (std::vector<std::string>{"1:Document 1@10", "3:Document 2@10", "5:Document 3@10"}));

    // A fresh load drops the outline field of the report before. The callback reads DOC from the
    // pipeline's current row at the moment the group starts.
    LoadGroups("");
    report->Groups().front()->OutlineText = [this](const ReportGroup&) {
        return "Doc " + rows.FieldByName("DOC").AsString();
    };
    report->PrintToDevices();
    EXPECT_EQ(GroupStarts(), (std::vector<std::string>{"1:Doc 10@10", "3:Doc 20@10", "5:Doc 30@10"}));

    // The load passes, since it stands outside the EXPECT_THROW; the unknown field is noticed only
    // when the report is generated.
    LoadGroups(R"(, "outlineField": "NO_SUCH_FIELD")");
    EXPECT_THROW(report->PrintToDevices(), Exception);
}

TEST_F(ViewerPanels, ReportSettingsSwitchThePanelsAndTheSearch)
{
    LoadGroups("", R"(, "outline": {"enabled": false}, "thumbnails": {"visible": false},
                     "textSearch": {"defaultText": "<FindText>"})");
    EXPECT_FALSE(viewer.OutlineVisible());
    EXPECT_TRUE(viewer.OutlineButton()->isHidden());
    viewer.SetOutlineVisible(true); // not offered by this report
    EXPECT_FALSE(viewer.OutlineVisible());
    EXPECT_FALSE(viewer.ThumbnailsVisible());
    // "visible": false only starts the panel closed, its button stays and can open it. "enabled":
    // false, as for the outline above, takes the button away too.
    EXPECT_FALSE(viewer.ThumbnailsButton()->isHidden());
    viewer.SetThumbnailsVisible(true);
    EXPECT_TRUE(viewer.ThumbnailsVisible());
    EXPECT_EQ(viewer.FindField()->placeholderText(), "<FindText>");
    EXPECT_FALSE(viewer.FindField()->isHidden());

    LoadGroups("", R"(, "textSearch": {"enabled": false})");
    EXPECT_TRUE(viewer.FindField()->isHidden());
    // The switched-off outline belonged to the previous report; a new one without that setting
    // shows the panel again.
    EXPECT_TRUE(viewer.OutlineVisible());

    // An unknown key fails in Load(), before LoadGroups reaches its second SetReport, so the
    // viewer is left with no report.
    EXPECT_THROW(LoadGroups("", R"(, "outline": {"shown": true})"), Exception);
}

TEST_F(ViewerPanels, SearchFindsEveryOccurrenceAndHighlightsOnlyTheMatchedCharacters)
{
    LoadGroups("");
    report->PrintToDevices();
    EXPECT_EQ(viewer.FindText("BEAM"), 6); // twice in one line of each document, any letter case
    EXPECT_EQ(viewer.AbsolutePageNo(), 1);
    const std::vector<QRectF> onPage = viewer.PageMatches();
    ASSERT_EQ(onPage.size(), 2u);
    EXPECT_GT(onPage[1].left(), onPage[0].right()); // the second "beam" after the first
    // The same word in the same font must give boxes of equal width; a box covering the whole line
    // or text before the match would differ.
    EXPECT_NEAR(onPage[0].width(), onPage[1].width(), 0.01);
    EXPECT_TRUE(viewer.FindPrior()); // round to the last match
    EXPECT_EQ(viewer.MatchNo(), 6);
    EXPECT_EQ(viewer.AbsolutePageNo(), 5);
    EXPECT_EQ(viewer.Status(), "Page 5 of 6   6 of 6");
    // A search without a match leaves the page where it was and takes the match count out of the
    // status.
    EXPECT_EQ(viewer.FindText("absent"), 0);
    EXPECT_EQ(viewer.Status(), "Page 5 of 6");
    EXPECT_EQ(viewer.MatchLabel()->text(), "Not found");
}

TEST_F(ViewerPanels, TheLastPageAskedForWhileGeneratingShowsWhenItExists)
{
    LoadGroups("");
    std::vector<int> shown;
    // Captured by reference, so the one connected handler serves both runs: the first with the
    // GotoPage(4) on page 2, the second with LastPage() alone.
    bool thenPage4 = true;
    viewer.OnPageChange = [&](ReportViewer& v) { shown.push_back(v.AbsolutePageNo()); };
    QObject::connect(&viewer.Device(), &ScreenDevice::pageAdded, [&](int pageNo) {
        if (pageNo == 1) viewer.LastPage();
        if (pageNo == 2 && thenPage4) viewer.GotoPage(4); // replaces the wish: page 4 as soon as it exists
    });
    report->PrintToDevices();
    // Page 1 shows at once, then nothing until page 4 exists. Page 6 never shows, because the
    // later request took the place of LastPage().
    EXPECT_EQ(shown, (std::vector<int>{1, 4}));
    thenPage4 = false;
    shown.clear();
    report->PrintToDevices();
    EXPECT_EQ(shown, (std::vector<int>{1, 6}));
}

// Users type without accents: a search without regard to letter case ignores accents too, and marks
// the matched characters of the text as printed.
TEST_F(ReportFixture, SearchIgnoresAccentsAsWellAsLetterCase)
{
    rows.Columns = {"NAME"};
    // Three spellings of one word, plus a fourth name that shares only its beginning: "comerci"
    // finds four, the whole word three.
    for (const char* name : {"NF COMERCIALIZAÇÃO 12", "comercialização", "COMERCIALIZACAO", "Comerciante"})
        rows.AddRow({name});
    Load(R"({ "pipeline": "main", )" + zorva::test::A4Setup() + R"(,
      "bands": [{"type": "detail", "height": 10, "components": [
        {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 120, "height": 5}]}]})");
    ScreenDevice& cache = Generate();
    // Accents are dropped on both sides, in the searched word as well as in the printed text. With
    // case sensitivity on, they count again: only the exact lower-case spelling is found.
    struct Case {
        const char* text;
        Qt::CaseSensitivity cs;
        int hits;
    } cases[] = {
        {"comercializacao", Qt::CaseInsensitive, 3}, {"COMERCIALIZAÇÃO", Qt::CaseInsensitive, 3},
        {"çao 1", Qt::CaseInsensitive, 1},           {"comerci", Qt::CaseInsensitive, 4},
        {"comercialização", Qt::CaseSensitive, 1},   {"comercializacao", Qt::CaseSensitive, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.Search(QString::fromUtf8(c.text), c.cs).size(), static_cast<size_t>(c.hits))
            << c.text;
    // The box covers "COMERCIALIZAÇÃO" of the first line: after "NF ", before " 12".
    const auto word = cache.Search("comercializacao");
    // The neighbours on the same line serve as rulers. "nf " must end where the word's box starts
    // and " 12" must start where it ends, which fails if dropping accents shifts the character
    // positions.
    const auto nf = cache.Search("nf ");
    const auto twelve = cache.Search(" 12");
    ASSERT_EQ(nf.size(), 1u);
    ASSERT_EQ(twelve.size(), 1u);
    EXPECT_NEAR(word[0].RectMm.left(), nf[0].RectMm.right(), 0.01);
    EXPECT_NEAR(word[0].RectMm.right(), twelve[0].RectMm.left(), 0.01);
}
