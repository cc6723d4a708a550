// The preview window driven as a user drives it, under the offscreen platform, over a generated
// report of four invoices of two pages each (eight pages; each invoice starts a page).
#include "tests/ui/UiTestSupport.h"

#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"
#include "src/forms/U_Preview.h"

#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace sup055;
using namespace zorva;
using namespace zorva::test;

namespace {

// Rows of 25 mm under a 12 mm invoice header: ten rows on an invoice's first page, two on its second.
// The paper is narrow, so that at page width the page is taller than the viewer on any screen.
const char* kLayout = R"({"name": "ppTeste", "pipeline": "main",
  "printerSetup": {"paperWidth": 120, "paperHeight": 297,
                   "margins": {"top": 10, "bottom": 10, "left": 10, "right": 10}},
  "bands": [{"type": "detail", "height": 25, "components": [
    {"type": "dbText", "field": "TEXTO", "left": 0, "top": 0, "width": 80, "height": 5}]}],
  "groups": [{"name": "ppGroup1", "breakName": "NOTA", "newPage": true, "reprintOnSubsequentPage": false,
    "header": {"height": 12, "components": [
      {"type": "dbText", "field": "NOTA", "left": 0, "top": 0, "width": 60, "height": 6,
       "font": {"name": "Arial", "size": 12, "bold": true}}]}}]})";

// Holds the rows, the report over them and counters for generations and beeps. A test passes its
// steps to Run, which opens the preview, performs them while the window is modal and returns once
// it is closed.
class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Twelve rows per invoice fill two pages. The paper leaves 297 - 20 = 277 mm: header and
        // ten rows take 12 + 250 = 262, and an eleventh row would need 287. Rows 11 and 12 go to
        // the second page, so four invoices make eight pages.
        rows.Columns = {"NOTA", "TEXTO"};
        for (int nota = 1; nota <= 4; ++nota)
            for (int item = 1; item <= 12; ++item) {
                std::string text = "item " + std::to_string(nota) + "." + std::to_string(item);
                // "Parafuso" twice on page 1 and once on page 3.
                if ((nota == 1 && (item == 2 || item == 5)) || (nota == 2 && item == 3)) text += " Parafuso";
                rows.AddRow({"Nota " + std::to_string(1000 + nota), text});
            }
        report = std::make_unique<Report>();
        // The layout names its pipeline "main", the name registered here.
        report->RegisterPipeline("main", &rows);
        LoadReportLayout(*report, kLayout);
        // Counts how often the report is generated, which lets tests prove that zooming, searching
        // and printing reuse the pages already made.
        report->BeforePrint = [this](Report&) { ++generations; };
    }

    // Opens the preview as the report run does and runs `drive` inside its modal showing, with the
    // window active; the window is closed afterwards when `drive` left it open.
    void Run(const std::function<void(TF_Preview&)>& drive)
    {
        F_Preview = CreateForm<TF_Preview>();
        // Replaces the field's beep with a counter, so that tests can check for it.
        F_Preview->NumEdit1->Beep = [this] { ++beeps; };
        // Set at the first form request, the preview itself. Forms that turn up later, such as a
        // progress window during printing, take the default path and do not start the steps again.
        bool driven = false;
        ScopedModalHook hook([&](ModalRequest& r) -> int {
            // Without an answer set by the test a dialog gets 0, the value of QDialog::Rejected,
            // and so counts as cancelled.
            if (r.kind == ModalRequest::Kind::Dialog) return printAnswer ? printAnswer(r) : 0;
            if (r.kind != ModalRequest::Kind::Form || driven) return r.RunDefault ? r.RunDefault() : mrOk;
            driven = true;
            auto* w = static_cast<TF_Preview*>(r.Window);
            // Queued before RunDefault blocks, so it fires once the modal loop is running. The
            // window pointer is copied because this scope's variable is not the one to rely on
            // later; drive can be a reference, since Run does not return before the loop ends.
            QTimer::singleShot(0, w, [w, &drive] {
                // If the window does not become active the steps are skipped without a failure of
                // their own; a test that must notice this sets a flag inside its steps.
                if (QTest::qWaitForWindowActive(w)) drive(*w);
                // Closes the window when the steps left it open, or RunDefault would not return
                // and the test would hang.
                if (w->ModalResult() == mrNone) w->Close();
            });
            return r.RunDefault();
        });
        F_Preview->Execute(*report);
        F_Preview->Free();
        F_Preview = nullptr;
    }

    static QString PageText(TF_Preview& w) { return w.NumEdit1->text(); }

    // Declared before the report, which holds a pointer to it, and therefore destroyed after it.
    RowsPipeline rows{"main"};
    std::unique_ptr<Report> report;
    int generations = 0;
    int beeps = 0;
    // Answers the print dialog, and any other request of the dialog kind; empty means cancel.
    std::function<int(ModalRequest&)> printAnswer;
};

TEST_F(Preview, OpensOnTheFirstPageAtPageWidthWithThePageFieldSelected)
{
    // Proves that the steps ran; expectations inside a lambda that is not called would pass
    // unnoticed.
    bool ran = false;
    Run([&](TF_Preview& w) {
        ran = true;
        EXPECT_TRUE(w.isMaximized());
        EXPECT_EQ(w.Caption(), "Visualização");
        EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1);
        EXPECT_TRUE(w.IsExecuted());
        EXPECT_EQ(w.ppViewer1->PageCount(), 8);
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 1);
        EXPECT_EQ(w.ppViewer1->ZoomSetting(), ReportViewer::zsPageWidth);
        EXPECT_EQ(w.AdrockComboBox1->Text(), "Largura da Página");
        EXPECT_EQ(PageText(w), "1");
        // With the number selected, the first digit typed replaces it instead of joining it.
        EXPECT_EQ(w.NumEdit1->selectedText(), "1");
        EXPECT_EQ(w.L_Status->Caption(), "Página 1 de 8");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(generations, 1);
}

TEST_F(Preview, GeneratesOncePerShowing)
{
    Run([&](TF_Preview& w) {
        Type(Qt::Key_Tab); // leave the page field for the zoom list
        EXPECT_EQ(QApplication::focusWidget(), w.AdrockComboBox1);
        w.AdrockComboBox1->setCurrentIndex(1); // "Página Inteira", chosen as the user does
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is emitted here to run the window's handler.
        emit w.AdrockComboBox1->activated(1);
        EXPECT_EQ(w.ppViewer1->ZoomSetting(), ReportViewer::zsWholePage);
        EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1); // back in the page field
        Type(Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1);
    });
    EXPECT_EQ(generations, 1);
}

TEST_F(Preview, TypedPageAndEnterShowThePageAndTheFieldBeepsForTheCarriageReturn)
{
    Run([&](TF_Preview& w) {
        // Replaces the selected "1", so the field holds "5" and not "15".
        TypeText("5");
        Type(Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 5);
        EXPECT_EQ(PageText(w), "5");
        // Two keys were typed and one beep counted: the digit is silent and the Enter key sounds.
        EXPECT_EQ(beeps, 1);
        // No range check by the window: the viewer keeps to its pages.
        w.NumEdit1->selectAll();
        TypeText("99");
        Type(Qt::Key_Return);
        // 99 is past the eight pages, so the viewer stops at the last one and the field is
        // rewritten to match.
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 8);
        EXPECT_EQ(PageText(w), "8");
    });
}

// A report of four-digit pages: the field takes every digit of its last page (it once stopped at
// three, so 1150 became 115), and a number past the end goes to the last page.
TEST_F(Preview, ThePageFieldTakesAsManyDigitsAsTheReportHasPages)
{
    // Drops the fixture's rows and keeps the column names, which the new rows still follow.
    rows.Rows.clear();
    for (int i = 1; i <= 1200; ++i)
        rows.AddRow({"Nota " + std::to_string(i), "item " + std::to_string(i)});
    // This new report has no BeforePrint counter, so generations stays 0 in this test.
    report = std::make_unique<Report>();
    report->RegisterPipeline("main", &rows);
    // A detail band of 270 mm on 277 mm of usable height allows one row per page, so 1200 rows
    // give 1200 pages.
    LoadReportLayout(*report, R"({"name": "ppTeste", "pipeline": "main",
      "printerSetup": {"paperWidth": 120, "paperHeight": 297, "margins": {"top": 10, "bottom": 10, "left": 10, "right": 10}},
      "bands": [{"type": "detail", "height": 270, "components": [
        {"type": "dbText", "field": "TEXTO", "left": 0, "top": 0, "width": 80, "height": 5}]}]})");
    Run([&](TF_Preview& w) {
        // The window is usable before the last page exists, so the test waits for the whole
        // report; otherwise 1150 could lie past the pages made so far.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.ppViewer1->Device().Complete(); }, 30000));
        w.NumEdit1->selectAll();
        TypeText("1150");
        EXPECT_EQ(w.NumEdit1->text(), "1150");
        Type(Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 1150);
        // What lies after the field leaves it room for the widest page number.
        EXPECT_GE(w.NumEdit1->width(), w.NumEdit1->WidthToFit("1.200"));
        // The button after the field, and the panel after the field's panel, must start where
        // their neighbour ends, so a wider field may not cover them.
        EXPECT_GE(w.SpeedButton5->x(), w.NumEdit1->x() + w.NumEdit1->width());
        EXPECT_GE(w.Panel3->x(), w.Panel2->x() + w.Panel2->width());
        w.NumEdit1->selectAll();
        TypeText("5000");
        Type(Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 1200);
    });
}

TEST_F(Preview, PastedNumberBeyondThe32BitRangeIsAConversionErrorAndTheViewerStays)
{
    Caught caught;
    Run([&](TF_Preview& w) {
        w.ppViewer1->GotoPage(3);
        // Set as a whole, as a paste would do it, and not typed key by key. The value exceeds
        // 2147483647, the largest 32-bit integer, so converting it fails and page 3 stays on show.
        w.NumEdit1->setText("99999999999");
        Type(Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 3);
        // The largest value that still converts: no error this time, and the viewer goes to its
        // last page.
        w.NumEdit1->setText("2147483647");
        Type(Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 8);
    });
    ASSERT_EQ(caught.messages.size(), 1u);
    EXPECT_EQ(caught.messages[0], "'99999999999' is not a valid integer value");
    EXPECT_EQ(Caught::qtWarnings(), 0);
}

TEST_F(Preview, PageDownAndPageUpCrossPagesAtTheBottomAndTheTop)
{
    Run([&](TF_Preview& w) {
        ReportViewer& v = *w.ppViewer1;
        // The greatest scroll position: the height of the content less the part that is visible.
        const int bottom = v.VerticalRange() - v.VisibleHeight();
        // Makes sure that one Page Down, ten increments, does not already reach the bottom; the
        // checks below would mean something else then.
        ASSERT_GT(bottom, 10 * v.VerticalIncrement());
        Type(Qt::Key_PageDown);
        EXPECT_EQ(v.VerticalPosition(), 10 * v.VerticalIncrement());
        EXPECT_EQ(v.AbsolutePageNo(), 1);
        // The distance need not be a multiple of ten increments, so the last step may be shorter.
        // The limit of 100 ends the loop if the bottom is not reached, and the check below then
        // fails.
        for (int i = 0; i < 100 && v.VerticalPosition() != bottom; ++i)
            Type(Qt::Key_PageDown);
        EXPECT_EQ(v.VerticalPosition(), bottom);
        EXPECT_EQ(v.AbsolutePageNo(), 1);
        Type(Qt::Key_PageDown); // at the bottom: next page from its top
        EXPECT_EQ(v.AbsolutePageNo(), 2);
        EXPECT_EQ(v.VerticalPosition(), 0);
        EXPECT_EQ(PageText(w), "2");
        Type(Qt::Key_PageUp); // at the top: previous page from its bottom
        EXPECT_EQ(v.AbsolutePageNo(), 1);
        EXPECT_EQ(v.VerticalPosition(), bottom);
        Type(Qt::Key_PageUp);
        // At the top of page 2 the key went back a page; here, at the bottom of page 1, there is
        // room above, so it scrolls ten increments and stays on the page.
        EXPECT_EQ(v.VerticalPosition(), bottom - 10 * v.VerticalIncrement());
        EXPECT_EQ(v.AbsolutePageNo(), 1);
    });
}

TEST_F(Preview, HomeEndArrowsAndTheirControlForms)
{
    Run([&](TF_Preview& w) {
        ReportViewer& v = *w.ppViewer1;
        const int bottom = v.VerticalRange() - v.VisibleHeight();
        // With Ctrl the key changes the page; the plain End that follows scrolls within the page
        // and leaves its number alone.
        Type(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(v.AbsolutePageNo(), 8);
        EXPECT_EQ(PageText(w), "8");
        Type(Qt::Key_End);
        EXPECT_EQ(v.VerticalPosition(), bottom);
        EXPECT_EQ(v.AbsolutePageNo(), 8);
        Type(Qt::Key_Up);
        EXPECT_EQ(v.VerticalPosition(), bottom - v.VerticalIncrement());
        Type(Qt::Key_Home);
        EXPECT_EQ(v.VerticalPosition(), 0);
        Type(Qt::Key_Down);
        EXPECT_EQ(v.VerticalPosition(), v.VerticalIncrement());
        Type(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); // not Ctrl alone: scrolls only
        EXPECT_EQ(v.VerticalPosition(), bottom);
        EXPECT_EQ(v.AbsolutePageNo(), 8);
        Type(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(v.AbsolutePageNo(), 1);
        EXPECT_EQ(PageText(w), "1");
        // Sideways at 150 %.
        w.AdrockComboBox1->setCurrentIndex(8);
        emit w.AdrockComboBox1->activated(8);
        // Without content wider than the view the arrows would have nothing to scroll and the
        // positions below would prove nothing.
        ASSERT_GT(v.HorizontalRange(), v.VisibleWidth());
        Type(Qt::Key_Right);
        Type(Qt::Key_Right);
        EXPECT_EQ(v.HorizontalPosition(), 2 * v.HorizontalIncrement());
        Type(Qt::Key_Left);
        EXPECT_EQ(v.HorizontalPosition(), v.HorizontalIncrement());
    });
}

TEST_F(Preview, ZoomListItems)
{
    Run([&](TF_Preview& w) {
        ReportViewer& v = *w.ppViewer1;
        QStringList items;
        for (int i = 0; i < w.AdrockComboBox1->count(); ++i)
            items << w.AdrockComboBox1->itemText(i);
        EXPECT_EQ(items, QStringList({"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%",
                                      "50%", "75%", "100%", "150%"}));
        // Picks an entry as a user would and returns the resulting percentage, so that entries can
        // be compared by their effect.
        auto choose = [&](int index) {
            w.AdrockComboBox1->setCurrentIndex(index);
            emit w.AdrockComboBox1->activated(index);
            return v.ZoomPercentage();
        };
        const int width = choose(0);
        EXPECT_EQ(v.ZoomSetting(), ReportViewer::zsPageWidth);
        // The page is much taller than wide, so fitting all of it needs a smaller zoom than
        // fitting its width.
        EXPECT_LT(choose(1), width);
        EXPECT_EQ(v.ZoomSetting(), ReportViewer::zsWholePage);
        const int normal = choose(2);
        // Kept so that the 100% entry can be compared by the size of the content too, not just by
        // its percentage.
        const int normalRange = v.VerticalRange();
        EXPECT_EQ(choose(7), normal); // "Tamanho Normal" and "100%" are one zoom
        EXPECT_EQ(v.VerticalRange(), normalRange);
        EXPECT_EQ(normal, 100);
        EXPECT_EQ(choose(3), 10);
        EXPECT_EQ(choose(4), 25);
        EXPECT_EQ(choose(5), 50);
        EXPECT_EQ(choose(6), 75);
        EXPECT_EQ(choose(8), 150);
        EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1);
    });
}

TEST_F(Preview, NavigationButtonsKeepThePageFieldInStep)
{
    Run([&](TF_Preview& w) {
        // Pairs the page shown with the number in the field, so that each step checks both at
        // once.
        auto at = [&] { return std::make_pair(w.ppViewer1->AbsolutePageNo(), PageText(w).toInt()); };
        // Two steps forward from page 1 give page 3; the other buttons then go back one, to the
        // last page and to the first.
        ClickOn(w.SpeedButton5);
        ClickOn(w.SpeedButton5);
        EXPECT_EQ(at(), std::make_pair(3, 3));
        ClickOn(w.SpeedButton4);
        EXPECT_EQ(at(), std::make_pair(2, 2));
        ClickOn(w.SpeedButton6);
        EXPECT_EQ(at(), std::make_pair(8, 8));
        ClickOn(w.SpeedButton3);
        EXPECT_EQ(at(), std::make_pair(1, 1));
        EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1); // the flat buttons never take the focus
    });
}

TEST_F(Preview, EscClosesFromThePageFieldTheZoomListAndElsewhere)
{
    // 0 leaves the focus in the page field, where the window opens; 1 moves it to the zoom list
    // and 2 to the viewer. Each place gets its own showing, since Esc ends it.
    for (int where = 0; where < 3; ++where) {
        bool closedByKey = false;
        Run([&](TF_Preview& w) {
            if (where == 1) w.SetActiveControl(w.AdrockComboBox1);
            if (where == 2) w.SetActiveControl(w.ppViewer1);
            Type(Qt::Key_Escape);
            // Read inside the steps, before Run closes a window that was left open, so it can be
            // true only if the key did the closing.
            closedByKey = w.ModalResult() == mrCancel;
        });
        EXPECT_TRUE(closedByKey) << "focus place " << where;
    }
}

TEST_F(Preview, CtrlPPrintsThroughThePrintDialogFromAnywhereAndPrintToFileWritesAPdf)
{
    QTemporaryDir dir;
    int dialogs = 0;
    QString file;
    printAnswer = [&](ModalRequest& r) {
        auto* dlg = qobject_cast<QPrintDialog*>(r.Window);
        // A request of the dialog kind that is not a print dialog is cancelled and not counted.
        if (!dlg) return 0;
        ++dialogs;
        // The dialog's "print to file" choice, as the user makes it.
        file = dir.filePath(QStringLiteral("preview-%1.pdf").arg(dialogs));
        // Set on the dialog's own printer, the object an accepted dialog passes its settings
        // through. Each print gets its own file name from the counter.
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(file);
        return static_cast<int>(QDialog::Accepted);
    };
    Run([&](TF_Preview& w) {
        // Each print runs under its progress window; the preview is active again once it is over.
        Type(Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.SetActiveControl(w.AdrockComboBox1);
        Type(Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.SetActiveControl(w.ppViewer1);
        Type(Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_EQ(w.ModalResult(), mrNone); // printing leaves the window open
    });
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(generations, 1); // the pages on screen are printed, not generated again
    QProcess text;
    // Needs the pdftotext tool on the machine; the dash sends the text to standard output. If the
    // program cannot start, the wait returns false and the test fails here. The file is that of
    // the third print.
    text.start("pdftotext", {file, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // The first invoice's header and the last invoice's last row together show that the PDF runs
    // from page 1 to page 8.
    EXPECT_TRUE(out.contains("Nota 1001"));
    EXPECT_TRUE(out.contains("item 4.12"));
}

TEST_F(Preview, WholePageStillCrossesPagesWithPageDownAndPageUp)
{
    Run([&](TF_Preview& w) {
        w.AdrockComboBox1->setCurrentIndex(1);
        emit w.AdrockComboBox1->activated(1);
        ReportViewer& v = *w.ppViewer1;
        // The whole page fits, so there is nothing to scroll: the view is at the top and at the
        // bottom at once, and a single key crosses to the next page.
        ASSERT_LE(v.VerticalRange(), v.VisibleHeight());
        Type(Qt::Key_PageDown);
        EXPECT_EQ(v.AbsolutePageNo(), 2);
        Type(Qt::Key_PageUp);
        EXPECT_EQ(v.AbsolutePageNo(), 1);
        EXPECT_EQ(v.VerticalPosition(), 0);
    });
}

TEST_F(Preview, OutlineHasANodePerPageAndPerInvoiceAndAClickShowsItsPage)
{
    Run([&](TF_Preview& w) {
        QTreeView* tree = w.ppViewer1->Outline();
        ASSERT_TRUE(w.ppViewer1->OutlineVisible());
        QAbstractItemModel* m = tree->model();
        // Stops here on a wrong count, because the loop below reads eight rows.
        ASSERT_EQ(m->rowCount(), 8);
        QStringList pages, invoices;
        for (int r = 0; r < 8; ++r) {
            const QModelIndex page = m->index(r, 0);
            pages << page.data().toString();
            // The children of a page are the invoices that begin on it. Each invoice takes two
            // pages, so pages 1, 3, 5 and 7 have one and the others none.
            for (int g = 0; g < m->rowCount(page); ++g)
                invoices << QStringLiteral("%1:%2").arg(r + 1).arg(m->index(g, 0, page).data().toString());
        }
        EXPECT_EQ(pages.front(), "Página 1");
        EXPECT_EQ(pages.back(), "Página 8");
        EXPECT_EQ(invoices, QStringList({"1:Nota 1001", "3:Nota 1002", "5:Nota 1003", "7:Nota 1004"}));
        EXPECT_EQ(tree->currentIndex(), m->index(0, 0)); // the outline follows the shown page

        // Row 4 of the top level is page 5, and its first child is the third invoice.
        const QModelIndex nota3 = m->index(0, 0, m->index(4, 0));
        // An entry out of view has no usable rectangle in the viewport, so it is scrolled into
        // view before its centre is clicked.
        tree->scrollTo(nota3);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(nota3).center());
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 5);
        EXPECT_EQ(PageText(w), "5");
        const QModelIndex page4 = m->index(3, 0);
        tree->scrollTo(page4);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(page4).center());
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 4);
        EXPECT_EQ(PageText(w), "4");
        ClickOn(w.SpeedButton6);
        // The other direction: a page change made by a button moves the outline's current entry as
        // well.
        EXPECT_EQ(tree->currentIndex(), m->index(7, 0));
    });
}

TEST_F(Preview, ThumbnailsRenderOnlyWhatIsInViewFollowThePageAndAClickShowsItsPage)
{
    Run([&](TF_Preview& w) {
        ThumbnailStrip* strip = w.ppViewer1->Thumbnails();
        ASSERT_TRUE(w.ppViewer1->ThumbnailsVisible());
        QTest::qWait(50); // the visible thumbnails render, one per event-loop turn
        // The number of thumbnails held as pictures. It has to be above 0 and below 8, so the view
        // must be too short for all eight.
        const int held = strip->HeldCount();
        EXPECT_GT(held, 0);
        EXPECT_LT(held, 8);
        // The strip stands at its top, so the held thumbnails are expected to be pages 1 to held,
        // each at least partly in view.
        for (int p = 1; p <= held; ++p)
            EXPECT_TRUE(strip->viewport()->rect().intersects(strip->ThumbnailRect(p))) << p;

        QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier,
                          strip->ThumbnailRect(2).center());
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 2);
        EXPECT_EQ(PageText(w), "2");

        ClickOn(w.SpeedButton6); // the strip follows the current page
        const QRect last = strip->ThumbnailRect(8);
        EXPECT_TRUE(strip->viewport()->rect().contains(last)) << last.top() << " " << last.bottom();
        QTest::qWait(50);
        // Moving to the end must not gather all eight: thumbnails that have left the view are
        // dropped.
        EXPECT_LT(strip->HeldCount(), 8);
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier,
                          strip->ThumbnailRect(7).center());
        EXPECT_EQ(w.ppViewer1->AbsolutePageNo(), 7);
    });
    EXPECT_EQ(generations, 1);
}

TEST_F(Preview, OutlineAndThumbnailsCanBeHiddenAndKeepTheirWidths)
{
    Run([&](TF_Preview& w) {
        ReportViewer& v = *w.ppViewer1;
        QSplitter* split = v.Splitter();
        QList<int> sizes = split->sizes();
        const int total = sizes[0] + sizes[1] + sizes[2];
        // The panes are outline, thumbnails and viewer, in that order. The new sizes add up to the
        // same total, so the splitter has no difference to share out.
        split->setSizes({200, 150, total - 350});
        ClickOn(v.OutlineButton());
        EXPECT_FALSE(v.OutlineVisible());
        EXPECT_EQ(split->sizes()[0], 0);
        ClickOn(v.ThumbnailsButton());
        EXPECT_FALSE(v.ThumbnailsVisible());
        // With both side panes hidden, the viewer has the whole width.
        EXPECT_EQ(split->sizes()[2], total);
        ClickOn(v.OutlineButton());
        ClickOn(v.ThumbnailsButton());
        EXPECT_TRUE(v.OutlineVisible());
        EXPECT_TRUE(v.ThumbnailsVisible());
        EXPECT_EQ(split->sizes(), QList<int>({200, 150, total - 350}));
        EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1); // the toggles never take the focus
    });
}

TEST_F(Preview, SearchFindsTextOnPagesOneAndThreeAndStepsThroughEveryMatch)
{
    // Set before Run, since the find field takes its placeholder from the report shown.
    report->TextSearchSettings.DefaultText = "<FindText>";
    Run([&](TF_Preview& w) {
        ReportViewer& v = *w.ppViewer1;
        QLineEdit* find = v.FindField();
        EXPECT_EQ(find->placeholderText(), "<FindText>");
        Type(Qt::Key_F, Qt::ControlModifier);
        ASSERT_EQ(QApplication::focusWidget(), find);
        Type(Qt::Key_Return); // the suggested text is never searched by itself
        EXPECT_EQ(v.MatchCount(), 0);

        // Typed in lower case while the rows say "Parafuso", so the search has to ignore case.
        TypeText("parafuso");
        Type(Qt::Key_Return);
        EXPECT_EQ(v.MatchCount(), 3);
        // Match number, page shown and number of matches on that page. The second Enter gives 2,
        // 1, 2: the next match is on the same page, so the page stays.
        auto at = [&] {
            return std::make_tuple(v.MatchNo(), v.AbsolutePageNo(), static_cast<int>(v.PageMatches().size()));
        };
        EXPECT_EQ(at(), std::make_tuple(1, 1, 2)); // both matches of page 1 highlighted
        EXPECT_EQ(v.MatchLabel()->text(), "1 de 3");
        EXPECT_EQ(w.L_Status->Caption(), "Página 1 de 8   1 de 3");
        Type(Qt::Key_Return);
        EXPECT_EQ(at(), std::make_tuple(2, 1, 2));
        Type(Qt::Key_Return);
        EXPECT_EQ(at(), std::make_tuple(3, 3, 1));
        EXPECT_EQ(PageText(w), "3");
        EXPECT_EQ(v.MatchLabel()->text(), "3 de 3");
        Type(Qt::Key_Return); // round again
        EXPECT_EQ(at(), std::make_tuple(1, 1, 2));
        // From match 1 the prior button wraps back to match 3, and the next button wraps forward
        // again.
        ClickOn(v.findChild<QToolButton*>("FindPriorButton"));
        EXPECT_EQ(at(), std::make_tuple(3, 3, 1));
        ClickOn(v.findChild<QToolButton*>("FindNextButton"));
        EXPECT_EQ(at(), std::make_tuple(1, 1, 2));

        // Only the characters that match are highlighted, not the whole text run.
        const QRectF box = v.PageMatches().front();
        EXPECT_GT(box.left(), 15.0); // after "item 1.2 "
        EXPECT_LT(box.width(), 20.0);

        find->selectAll();
        TypeText("nada disso");
        Type(Qt::Key_Return);
        EXPECT_EQ(v.MatchCount(), 0);
        EXPECT_EQ(v.MatchLabel()->text(), "Texto não encontrado");
        // After a search without a match the status line goes back to the page alone, with no
        // match counter behind it.
        EXPECT_EQ(w.L_Status->Caption(), "Página 1 de 8");
    });
    EXPECT_EQ(generations, 1); // searching reads the pages on screen
}

} // namespace
