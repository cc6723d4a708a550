// Output devices: a PDF read back with pdftotext, the printer through the chooser, failures.
#include "ReportFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportSpool.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <algorithm>

using namespace zorva;
using zorva::test::ReportFixture;

namespace {

// Returns what the program wrote, read as UTF-8. When it cannot be started, takes longer than 30
// seconds or ends with an error, the result is a text naming the program, so the caller's
// comparison fails with the cause in its message.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<" + program + " failed>";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A landscape page leaves 210 - 12.7 - 20 - 10 = 167.3 mm for details, or 27 rows of 6 mm. The
// three rows of the fixture therefore fit on one page, while a test that needs several pages has
// to add rows.
const char* kSmall = R"({ "pipeline": "main",
  "printerSetup": {"paper": "A4", "orientation": "landscape", "margins": {"top": 6.35, "bottom": 6.35, "left": 6.35, "right": 6.35}},
  "bands": [
    {"type": "header", "height": 20, "components": [
      {"type": "label", "caption": "Conferência Notas Entrada", "left": 207.2, "top": 2, "width": 69.8, "height": 6,
       "font": {"name": "Arial", "size": 14, "bold": true}, "alignment": "right"},
      {"type": "line", "left": 0, "top": 10, "width": "full", "height": 1}]},
    {"type": "detail", "height": 6, "components": [
      {"type": "dbText", "field": "CODE", "left": 0, "top": 0, "width": 20, "height": 5, "alignment": "right"},
      {"type": "dbText", "field": "NAME", "left": 30, "top": 0, "width": 60, "height": 5},
      {"type": "dbText", "field": "VALUE", "displayFormat": "#,0.00;(#,0.00\u0029", "left": 100, "top": 0, "width": 30,
       "height": 5, "alignment": "right"}]},
    {"type": "footer", "height": 10, "components": [
      {"type": "label", "caption": "Página", "left": 250, "top": 1, "width": 15, "height": 5},
      {"type": "systemVariable", "varType": "pageNo", "left": 266, "top": 1, "width": 10, "height": 5},
      {"type": "systemVariable", "varType": "pageNoDesc", "left": 0, "top": 1, "width": 40, "height": 5}]}]})";

} // namespace

// Gives each test its own temporary folder and the kSmall report over three rows, whose values
// cover a positive amount, a negative one and zero, and whose names include an accented letter.
class Output : public ReportFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rows.Columns = {"CODE", "NAME", "VALUE"};
        rows.AddRow({1, "Parafuso sextavado", 1234.5});
        rows.AddRow({22, "Óleo lubrificante", -7.25});
        rows.AddRow({333, "Arruela", 0.0});
        Load(kSmall);
    }
    QTemporaryDir dir;
};

TEST_F(Output, ThePdfHoldsTheTextInOrderWithLiberationSansEmbedded)
{
    const QString file = dir.filePath("small.pdf");
    // The device type and the file name together decide where Print() writes, so no printer or
    // chooser takes part here.
    report->DeviceType = "PDF";
    report->PdfFileName = file.toStdString();
    report->Print();
    const QString text = RunTool("pdftotext", {"-layout", file, "-"});
    const QStringList expected{"Conferência Notas Entrada",
                               "1",
                               "Parafuso sextavado",
                               "1,234.50",
                               "22",
                               "Óleo lubrificante",
                               "(7.25)",
                               "333",
                               "Arruela",
                               "0.00",
                               "Página",
                               "1"};
    // Each search starts where the last match ended, so the pieces have to appear in this order.
    // That also lets "1" be listed twice, first as an item's code and then as the page number.
    qsizetype at = 0;
    for (const QString& piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << " after offset " << at << " in:\n"
                            << text.toStdString();
        at = found + piece.size();
    }
    // One line of the PDF per item line, in the report's order.
    EXPECT_TRUE(text.contains(QRegularExpression("1\\s+Parafuso sextavado\\s+1,234.50")));
    const QString fonts = RunTool("pdffonts", {file});
    EXPECT_TRUE(fonts.contains("LiberationSans")) << fonts.toStdString(); // embedded: the "emb" column
    // pdffonts begins with a heading and a row of dashes, which are skipped; every font listed
    // after them has to match.
    for (const QString& line : fonts.split('\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            // A subset (its tag), single-byte WinAnsi, embedded, subset, with a ToUnicode map.
            EXPECT_TRUE(line.contains(QRegularExpression("^[A-Z]{6}\\+\\S+\\s+TrueType\\s+WinAnsi\\s+yes yes yes\\b")))
                << line.toStdString();
        }
    }
    EXPECT_EQ(RunTool("pdfinfo", {file}).count(QRegularExpression("Pages:\\s+1\\b")), 1);
}

// The chooser may set up the printer and answers whether to go on. The first job is refused and
// the second accepted, with the same callback.
TEST_F(Output, ThePrinterIsChosenThroughTheChooserAndACancelPrintsNothing)
{
    const QString file = dir.filePath("printer.pdf");
    std::vector<bool> asked;
    report->DeviceType = "Printer";
    // The orientation is checked inside the callback because the report must have set the page up
    // before asking. Sending the output to a PDF file lets the test run without a real printer.
    report->ChoosePrinter = [&](QPrinter& printer, Report&, bool showDialog) {
        asked.push_back(showDialog);
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return asked.size() > 1; // the first request is cancelled
    };
    report->Print();
    EXPECT_FALSE(QFile::exists(file));
    // Turning the dialog off does not skip the chooser: it is still called, and told through its
    // last argument not to show anything.
    report->ShowPrintDialog = false;
    report->Print();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(RunTool("pdftotext", {file, "-"}).contains("Óleo lubrificante"));
}

// A print to a PDF file chosen in the print dialog is the engine's own PDF (as the "PDF" device type
// writes it), with the chosen page range; each generated page is told as it leaves.
TEST_F(Output, APdfPrinterWritesThroughThePdfDeviceWithItsPageRange)
{
    // With the fixture's three rows this makes 103, which at 27 rows a page fill four pages, one
    // more than the end of the range chosen below.
    for (int i = 0; i < 100; ++i)
        rows.AddRow({1000 + i, "Item", i * 1.0});
    const QString file = dir.filePath("range.pdf");
    report->DeviceType = "Printer";
    report->ChoosePrinter = [&](QPrinter& printer, Report&, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    };
    std::vector<int> told;
    // Records the number of every page as it is generated, including those outside the chosen
    // range: the list has to start at 1 and reach at least 4, while the file holds two pages.
    report->OnEndPage = [&](Report& r) { told.push_back(r.AbsolutePageNo()); };
    report->Print();
    ASSERT_GE(told.size(), 4u);
    for (size_t i = 0; i < told.size(); ++i)
        EXPECT_EQ(told[i], static_cast<int>(i) + 1);
    const QString info = RunTool("pdfinfo", {file});
    // The creator entry tells which writer made the file; Qt's own PDF output would not carry this
    // name.
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+zorva report engine"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
}

// A print to a file (the print dialog's choice, as the preview offers it) replaces only a PDF file; a
// refused target and a job that fails leave the folder exactly as it was.
TEST_F(Output, PrintingToAFileReplacesOnlyAPdfAndAFailedJobLeavesTheOldOne)
{
    // A missing file gives a marker text rather than empty bytes, so a deleted file cannot be
    // taken for an emptied one.
    const auto read = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const auto write = [](const QString& name, const QByteArray& text) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The callback below captures this by reference, so each Print() goes to whatever path was
    // assigned last.
    QString target;
    report->DeviceType = "Printer";
    report->ChoosePrinter = [&](QPrinter& printer, Report&, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return true;
    };
    // Hidden and system entries are listed too, so a temporary file left behind under a dotted
    // name would change the result.
    const auto entries = [&] {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    target = dir.filePath("notes.txt");
    write(target, "my notes\n");
    try {
        report->Print();
        ADD_FAILURE() << "a text file was replaced";
    } catch (const EFileRefused& e) {
        EXPECT_NE(e.Message().find("notes.txt' is not a PDF file; it is left as it is"), std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(read(target), "my notes\n");
    target = dir.filePath("pipe.pdf");
    // Opening a pipe for writing normally waits until somebody reads from it. Nobody does here, so
    // the target has to be refused before it is opened, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    EXPECT_THROW(report->Print(), EFileRefused); // at once, never waiting on the pipe

    target = dir.filePath("old.pdf");
    write(target, "%PDF-1.4 last month's report");
    int calls = 0;
    // Throws on the second of the three rows, when the job is already under way, to show that a
    // half-finished print does not touch the old file.
    report->DetailBand().BeforePrint = [&](ReportBand&) {
        if (++calls == 2) throw EDatabaseError("ORA-00942: table or view does not exist");
    };
    const QStringList before = entries();
    EXPECT_THROW(report->Print(), EDatabaseError);
    EXPECT_EQ(read(target), "%PDF-1.4 last month's report");
    EXPECT_EQ(entries(), before);
    report->DetailBand().BeforePrint = nullptr;
    report->Print();
    EXPECT_TRUE(RunTool("pdftotext", {target, "-"}).contains("Arruela"));
    // The successful print replaced the contents of old.pdf, yet the list of names is the same as
    // before: no backup or working file remains.
    EXPECT_EQ(entries(), before);
}

// Fails a job halfway through a handler, then prints with the same report object, which must have
// been returned to a state where a new job can start.
TEST_F(Output, AnErrorInAHandlerEndsTheJobAndTheReportCanPrintAgain)
{
    const QString file = dir.filePath("fail.pdf");
    report->DeviceType = "PDF";
    report->PdfFileName = file.toStdString();
    int calls = 0;
    report->DetailBand().BeforePrint = [&](ReportBand&) {
        if (++calls == 2) throw EDatabaseError("ORA-00942: table or view does not exist");
    };
    EXPECT_THROW(report->Print(), EDatabaseError);
    EXPECT_FALSE(report->Printing());
    report->DetailBand().BeforePrint = nullptr;
    report->Print();
    EXPECT_TRUE(RunTool("pdftotext", {file, "-"}).contains("Arruela"));

    // An unknown device type and a folder that does not exist both end in an exception instead of
    // a print that silently produces nothing.
    report->DeviceType = "Fax";
    EXPECT_THROW(report->Print(), Exception);
    report->DeviceType = "PDF";
    report->PdfFileName = dir.filePath("no/such/folder/x.pdf").toStdString();
    EXPECT_THROW(report->Print(), Exception);
}

namespace {

// A device that writes pages as they come (as the PDF and the printer do) and keeps them.
class StreamCapture : public ReportDevice {
public:
    // Starting a job drops the pages of an earlier start, so when a report has to be run twice the
    // list does not mix pages of both runs.
    void StartJob(Report&) override { pages.clear(); }
    void ReceivePage(const std::shared_ptr<ReportPage>& page) override { pages.push_back(page); }
    void EndJob(bool) override {}
    std::vector<std::shared_ptr<ReportPage>> pages;
};

// What painting a run depends on: its text, place, width, font and clip box.
std::string Runs(const ReportPage& page)
{
    std::string out;
    for (const TextRun& run : page.Texts) {
        // The font field also carries flag bits, so the mask takes out the index alone; what the
        // flag refers to is written separately below.
        out += page.RunText(run) + " " + std::to_string(run.X) + "," + std::to_string(run.Y) + " w" +
               std::to_string(run.Width) + " f" + std::to_string(run.Font & TextRun::kFontMask);
        if (run.Font & TextRun::kHasExtra) {
            // Extra counts from 1, so a run with Extra 1 uses Extras[0].
            const TextExtra& e = page.Extras[run.Extra - 1u];
            out += " extra" + std::to_string(e.PageTotal) + std::to_string(e.Clip) + " " +
                   std::to_string(e.BoxX) + "+" + std::to_string(e.BoxWidth);
        }
        out += "\n";
    }
    return out;
}

} // namespace

// A streamed report prints its page totals after one run: its pages wait until the last one exists
// and are then filled in exactly as a run that knew the total from the start lays them out. A page
// total that wraps cannot be placed again, and takes a second run that knows the total.
TEST_F(ReportFixture, AStreamedReportIsGeneratedOnceAndItsPageTotalsLandAsIfKnownFromTheStart)
{
    rows.Columns = {"TEXT"};
    for (int i = 0; i < 30; ++i)
        rows.AddRow({"row"});
    // The settings pasted into the page total's component, and how many times the details must be
    // generated for it. The pairs worth comparing are the two autoSize boxes: with a fully
    // transparent background one run is enough, with a visible one it takes two.
    struct Case {
        const char* box;
        int runs;
    } cases[] = {
        {R"("alignment": "right", "width": 40)", 1},
        {R"("alignment": "center", "width": 40)", 1},
        {R"("alignment": "right", "width": 5, "autoSize": true, "backgroundColor": "#00000000")", 1},
        {R"("alignment": "right", "width": 12)", 1}, // clipped to its box
        {R"("width": 12, "wordWrap": true, "stretch": true)", 2},
        {R"("width": 5, "autoSize": true, "backgroundColor": "#ffff00")", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Load(R"({ "pipeline": "main", )" + zorva::test::A4Setup() + R"(,
          "bands": [
            {"type": "detail", "height": 20, "components": [
              {"type": "dbText", "field": "TEXT", "left": 0, "top": 0, "width": 30, "height": 5}]},
            {"type": "footer", "height": 10, "components": [
              {"type": "systemVariable", "varType": "pageNoDesc", "left": 20, "top": 0, "height": 4, )" +
             c.box + R"(},
              {"type": "systemVariable", "varType": "pageCount", "left": 120, "top": 0, "width": 30, "height": 4,
               "alignment": "right"}]}]})");
        // The reference pages come from a generator told the total of 3 in advance. It runs before
        // the counting handler is attached below, so its rows are not counted.
        ReportGenerator knowing(*report);
        knowing.SetPageCount(3);
        std::vector<std::string> expected;
        // NextPage returns an empty pointer once the report is finished, which ends the loop.
        while (auto page = knowing.NextPage())
            expected.push_back(Runs(*page));
        ASSERT_EQ(expected.size(), 3u);

        int detailRuns = 0;
        report->DetailBand().BeforePrint = [&](ReportBand&) { ++detailRuns; };
        StreamCapture device;
        report->PrintTo({&device});
        // Thirty rows per run, so 30 means that the totals were filled into the finished pages and
        // 60 that everything was generated again.
        EXPECT_EQ(detailRuns, 30 * c.runs);
        ASSERT_EQ(device.pages.size(), 3u);
        for (size_t p = 0; p < 3; ++p) {
            EXPECT_EQ(Runs(*device.pages[p]), expected[p]) << "page " << p + 1;
            EXPECT_EQ(device.pages[p]->PageCount, 3);
        }
        // Makes sure the comparison was not between pages that both lack the total. Only the start
        // of the text is searched for, because in the wrapping case the rest may stand in another
        // run.
        EXPECT_NE(expected[1].find("Page 2"), std::string::npos);
    }
}

// Sends three pages through the spool and compares them field by field, with fonts and pictures
// expected to come back as the very same shared objects.
TEST(PageSpool, PagesComeBackAsTheyWentIn)
{
    auto fonts = std::make_shared<FontTable>();
    fonts->Add(ReportFont{});
    auto picture = std::make_shared<const QImage>(4, 4, QImage::Format_RGB32);
    std::vector<ReportPage> pages(3);
    for (int i = 0; i < 3; ++i) {
        ReportPage& page = pages[static_cast<size_t>(i)];
        page.PageNo = i + 1;
        page.WidthMm = 297;
        page.HeightMm = 210;
        page.Fonts = fonts;
        page.Text = "Página " + std::to_string(i + 1) + " of %c";
        // The length counts bytes, not letters: "Página 1 of %c" has 14 characters but 15 bytes,
        // because "á" takes two in UTF-8. The run uses font 0 with the extra flag set, and the
        // final 1 points to the first entry of Extras.
        page.Texts.push_back(
            {0, 100, 200, 3000, static_cast<std::uint16_t>(page.Text.size()), TextRun::kHasExtra, 1});
        page.Extras.push_back({10.5, 40.25, TextAlignment::Right, false, true, true});
        // Only the middle page has lines, boxes, pictures and groups, so a reader that misjudged
        // the size of one page would go wrong on its neighbours, whose lists are empty.
        if (i == 1) {
            page.Lines.push_back({1, 2, 3, 4, 0.5f, 0xff000000, 1});
            page.Rects.push_back({1, 2, 30, 40, 0xffeeeeee, 0, 0, ShapeKind::RoundRect});
            page.Images.push_back({1, 2, 3, 4, 1, 2, 3, 4, picture});
            // A long string keeps its characters outside the string object, so a copy of the
            // object's bytes alone would not bring it back; the empty one beside it covers the
            // other end.
            page.Groups.push_back({"Fornecedor 0861 - a name longer than a short string holds", 12.5f, 1});
            page.Groups.push_back({"", 80, 0});
        }
    }
    PageSpool spool;
    for (const ReportPage& page : pages)
        spool.Add(page);
    ASSERT_EQ(spool.Count(), 3);
    EXPECT_TRUE(spool.OnDisk());
    // Reading from the last page to the first shows that a read does not rely on the position left
    // by the previous one.
    for (int i = 2; i >= 0; --i) { // in any order
        const ReportPage& in = pages[static_cast<size_t>(i)];
        const auto out = spool.Read(i);
        EXPECT_EQ(out->PageNo, in.PageNo);
        EXPECT_EQ(out->WidthMm, in.WidthMm);
        EXPECT_EQ(out->Fonts, fonts);
        EXPECT_EQ(out->PlainText(), in.PlainText());
        EXPECT_EQ(Runs(*out), Runs(in));
        ASSERT_EQ(out->Lines.size(), in.Lines.size());
        ASSERT_EQ(out->Rects.size(), in.Rects.size());
        ASSERT_EQ(out->Images.size(), in.Images.size());
        ASSERT_EQ(out->Groups.size(), in.Groups.size());
        for (size_t g = 0; g < in.Groups.size(); ++g) {
            EXPECT_EQ(out->Groups[g].Text, in.Groups[g].Text);
            EXPECT_EQ(out->Groups[g].Y, in.Groups[g].Y);
            EXPECT_EQ(out->Groups[g].Level, in.Groups[g].Level);
        }
        if (i == 1) {
            EXPECT_EQ(out->Lines[0].Y2, 4);
            EXPECT_EQ(out->Lines[0].Style, 1);
            EXPECT_EQ(out->Rects[0].Shape, ShapeKind::RoundRect);
            EXPECT_EQ(out->Rects[0].Fill, 0xffeeeeeeu);
            EXPECT_EQ(out->Images[0].Picture, picture);
        }
        // The page went in and came out with "%c" still in its text. Filling in the total
        // afterwards has to work on the page read back just as on one that was never stored.
        out->ResolvePageTotals(3);
        EXPECT_EQ(out->PlainText(), "Página " + std::to_string(i + 1) + " of 3\n");
    }
}

namespace {

// A word with the left and top edges of its box, in points, as pdftotext reports them.
struct Word {
    QString text;
    double x, y;
};

// The words of a PDF with their places, as a reader finds them.
std::vector<Word> WordsOf(const QString& pdf)
{
    std::vector<Word> words;
    // Captures the left edge, the top edge and the text, in that order; the right and bottom edges
    // are skipped. Being static, the expression is compiled once for all calls.
    static const QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
    const QString html = RunTool("pdftotext", {"-bbox", pdf, "-"});
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

} // namespace

// The engine's writer takes pages before their total is known and fills the totals in at the end;
// they land where QPdfWriter, given the pages once the total was known, draws them. A total whose
// layout depends on its digits makes the writer start again for the second run.
TEST_F(ReportFixture, ThePdfFillsPageTotalsInWhereTheyWouldHaveBeenLaidOut)
{
    rows.Columns = {"TEXT"};
    for (int i = 0; i < 30; ++i)
        rows.AddRow({"row"});
    QTemporaryDir dir;
    for (const char* box : {R"("alignment": "right", "width": 40)", R"("alignment": "center", "width": 40)",
                            R"("alignment": "right", "width": 5, "autoSize": true, "backgroundColor": "#00000000")",
                            R"("width": 12, "wordWrap": true, "stretch": true)"}) {
        SCOPED_TRACE(box);
        Load(R"({ "pipeline": "main", )" + zorva::test::A4Setup() + R"(,
          "bands": [
            {"type": "detail", "height": 20, "components": [
              {"type": "dbText", "field": "TEXT", "left": 0, "top": 0, "width": 30, "height": 5}]},
            {"type": "footer", "height": 10, "components": [
              {"type": "systemVariable", "varType": "pageNoDesc", "left": 20, "top": 0, "height": 4, )" +
             std::string(box) + R"(}]}]})");
        const QString ours = dir.filePath("ours.pdf"), qt = dir.filePath("qt.pdf");
        // The same report is printed once through each device, and the words are then compared one
        // by one in the order pdftotext lists them.
        PdfDevice own(ours);
        report->PrintTo({&own});
        QtPdfDevice reference(qt);
        report->PrintTo({&reference});
        const auto a = WordsOf(ours), b = WordsOf(qt);
        ASSERT_EQ(a.size(), b.size());
        // "Page 1 of 3" is four words on each of three pages, which makes 12. Having more than
        // that shows that the rows are there as well.
        ASSERT_GT(a.size(), 3u * 4u);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].text, b[i].text);
            EXPECT_NEAR(a[i].x, b[i].x, 0.1) << a[i].text.toStdString(); // points
            EXPECT_NEAR(a[i].y, b[i].y, 0.1) << a[i].text.toStdString();
        }
        // simplified() turns line breaks into single spaces, so the total is found even in the
        // case where it wraps.
        EXPECT_TRUE(RunTool("pdftotext", {ours, "-"}).simplified().contains("Page 3 of 3"));
    }
}

// The writer on its own: text over a filled box in its own color, a run with characters outside
// WinAnsi kept (and searchable), a soft hyphen inside a line left out, one image object for a picture on every page, a file qpdf finds clean.
TEST(PdfWriter, WritesWhatThePageHoldsAndAPictureOnce)
{
    auto fonts = std::make_shared<FontTable>();
    fonts->Add(ReportFont{"Arial", 12});
    // Half-transparent blue, so the file needs a mask beside the picture; that is why the image
    // count further down is two for each page.
    auto picture = std::make_shared<QImage>(8, 8, QImage::Format_ARGB32);
    picture->fill(QColor(0, 0, 255, 128));
    std::string file;
    // The writer hands its output over in pieces through this function, and the string gathers
    // them in the order they come.
    PdfWriter writer([&](const char* data, std::size_t size) { file.append(data, size); });
    writer.Begin("Conferência", "test");
    // A soft hyphen inside a line is not drawn.
    const std::string texts[] = {"Conexão Óleo Açúcar Manu\u00ADtenção", "Ωmega → ≤ 5 €"};
    for (int i = 1; i <= 2; ++i) {
        ReportPage page;
        page.PageNo = i;
        page.PageCount = 2;
        page.WidthMm = 210;
        page.HeightMm = 297;
        page.Fonts = fonts;
        // An opaque grey box from 10 to 40 mm down the page, which lies behind both lines of text
        // at 15 and 25 mm. The text has to be drawn after it and in its own color to stay
        // readable.
        page.Rects.push_back({10, 10, 150, 30, 0xff808080, 0, 0, ShapeKind::Rectangle});
        page.Images.push_back({170, 10, 20, 20, 170, 10, 20, 20, picture});
        for (int k = 0; k < 2; ++k) {
            TextRun run;
            // The start is the number of bytes already in the page's text, so it must be read
            // before the new text is appended below.
            run.Start = static_cast<std::uint32_t>(page.Text.size());
            run.Length = static_cast<std::uint16_t>(texts[k].size());
            run.X = ReportPage::ToUnits(15);
            run.Y = ReportPage::ToUnits(15 + 10 * k);
            run.Width = ReportPage::ToUnits(fonts->WidthMm(0, std::string_view(texts[k])));
            page.Text += texts[k];
            page.Texts.push_back(run);
        }
        writer.Prepare(page);
        writer.WritePage(page);
    }
    // The string is written to disk only after End(), which completes the document.
    writer.End();
    QTemporaryDir dir;
    const QString path = dir.filePath("w.pdf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.data(), static_cast<qint64>(file.size()));
    out.close();

    const QString text = RunTool("pdftotext", {path, "-"});
    // Found twice, once for each page, and spelled without the soft hyphen that the source text
    // has inside the last word.
    EXPECT_EQ(text.count("Conexão Óleo Açúcar Manutenção"), 2) << text.toStdString();
    EXPECT_EQ(text.count("Ωmega → ≤ 5 €"), 2) << text.toStdString();
    EXPECT_TRUE(RunTool("pdfinfo", {path}).contains(QRegularExpression("Title:\\s+Conferência")));
    // One image object, shown on both pages.
    const QStringList images = RunTool("pdfimages", {"-list", path}).split('\n').mid(2).filter(QRegularExpression("\\S"));
    ASSERT_EQ(images.size(), 4) << images.join('\n').toStdString(); // the picture and its mask, twice
    // The eleventh column of the list is the object number. Entries 0 and 2 are the picture on
    // page 1 and on page 2, so equal numbers mean that both pages share one stored image.
    EXPECT_EQ(images[0].split(' ', Qt::SkipEmptyParts)[10], images[2].split(' ', Qt::SkipEmptyParts)[10]);
    QProcess check;
    check.start("qpdf", {"--check", path});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    // The text over the grey box prints black: at 150 dpi, the darkest pixel of the first line's band
    // (15 to 22 mm from the top, 15 to 60 mm from the left).
    QProcess render;
    // At 150 dpi 15 mm is about 88 pixels, and the cut of 260 by 40 pixels covers roughly 44 by 7
    // mm of the first line. With no output name given, the picture goes to standard output.
    render.start("pdftoppm", {"-r", "150", "-gray", "-f", "1", "-l", "1", "-x", "88", "-y", "88", "-W", "260",
                              "-H", "40", path});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QByteArray pgm = render.readAllStandardOutput();
    ASSERT_GT(pgm.size(), 260 * 40);
    // Taking the last 260 * 40 bytes skips the header of the image, as each grey pixel is one
    // byte.
    const QByteArray pixels = pgm.right(260 * 40);
    int darkest = 255;
    for (char px : pixels)
        darkest = std::min(darkest, static_cast<int>(static_cast<unsigned char>(px)));
    // The box alone would give about 128 and the bare page 255, so a value below 40 can only come
    // from dark text on top. The cast in the loop is needed because char may be signed, which
    // would make light pixels negative.
    EXPECT_LT(darkest, 40);
}
