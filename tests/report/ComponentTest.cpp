// Components: shifting, visibility, memos, units set by code, system variables, fonts, pipelines
// over a query, and the layout format's errors.
#include "ReportFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/report/ReportFonts.h"
#include "platform/sqlite/SqliteDriver.h"

#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace zorva;
using zorva::test::A4Setup;
using zorva::test::ReportFixture;

namespace {

// Builds a layout with one detail band that reads the pipeline "main". The extra text is pasted
// straight after A4Setup()'s output at report level, so it has to bring its own leading comma, as
// in `, "units": "inches"`; with the default empty text the comma that follows still joins the two
// halves into valid JSON.
std::string OneBand(const std::string& components, const std::string& extra = "")
{
    return R"({ "pipeline": "main", )" + A4Setup() + extra + R"(,
      "bands": [{"type": "detail", "name": "Detail", "height": 20, "printHeight": "dynamic", "components": [)" +
           components + "]}]}";
}

// A memo, a label under it and a label under that one.
const char* kChain = R"(
  {"type": "dbMemo", "name": "Memo", "field": "TEXT", "left": 0, "top": 2, "width": 40, "height": 4,
   "font": {"name": "Arial", "size": 8}},
  {"type": "label", "name": "Below", "caption": "below", "left": 0, "top": 8, "width": 30, "height": 4,
   "shiftRelativeTo": "Memo"},
  {"type": "label", "name": "Last", "caption": "last", "left": 50, "top": 14, "width": 30, "height": 4,
   "shiftRelativeTo": "Below"},
  {"type": "label", "name": "Fixed", "caption": "fixed", "left": 100, "top": 14, "width": 30, "height": 4})";

} // namespace

// Prints kChain over two rows, one whose memo fits in a single line and one whose memo has to
// grow, and measures where the labels land in each. The design gives the numbers: the memo spans 2
// to 6 mm, "Below" starts at 8 and "Last" at 14, so the gaps to keep are 2 mm under the memo and 6
// mm from one label's top to the next.
TEST_F(ReportFixture, AGrowingMemoMovesTheBlocksThatFollowIt)
{
    rows.Columns = {"TEXT"};
    rows.AddRow({"short"});
    rows.AddRow(
        {"a purchase order list long enough to need three or four lines in a memo forty millimetres wide"});
    Load(OneBand(kChain));
    Generate();
    // A table of the test's own, given the same font as the memo, supplies the line height; the
    // memo's bottom can then be worked out from the printed lines without asking the memo itself.
    FontTable fonts;
    const double spacing = fonts.LineSpacingMm(fonts.Add(ReportFont{"Arial", 8}));
    const auto below = Find(1, "below");
    const auto last = Find(1, "last");
    const auto fixed = Find(1, "fixed");
    // One "below" is printed per row, so index 0 is the row with the short text and index 1 the
    // row with the long one. The check stops the test here if a row is lost, before the indexing
    // further down.
    ASSERT_EQ(below.size(), 2u);
    // Row 1: as designed (band at 10, memo of one line keeps its height of 4 mm).
    EXPECT_NEAR(below[0].Y, 10 + 8, 0.01);
    EXPECT_NEAR(last[0].Y, 10 + 14, 0.01);
    // Row 2: the memo holds n lines; "below" keeps its 2 mm gap under the memo's printed bottom,
    // "last" follows "below", and the unrelated "fixed" stays where it was designed.
    int lines = 0;
    // The loop below picks out the second row's memo lines by place. The first row's memo line
    // starts at 12 mm, above the first "below" at 18, so the Y test drops it; "last" and "fixed"
    // start at 60 and 110 mm, beyond the X limit of 50; "below" shares the memo's left edge and
    // has to be dropped by its text.
    double memoBottom = 0;
    for (const auto& item : report->PageCache().Page(1)->TextItems())
        if (item.Y > below[0].Y && item.X < 40 + 10 && item.Text != "below") {
            ++lines;
            // An item's Y is its top, so one line spacing is added to reach its lower edge; the
            // largest of these is the bottom of the memo.
            memoBottom = std::max(memoBottom, item.Y + spacing);
        }
    ASSERT_GE(lines, 3);
    // The 2 mm is the designed distance between the memo's lower edge at 2 + 4 = 6 and the label's
    // top at 8.
    EXPECT_NEAR(below[1].Y, memoBottom + 2, 0.02);
    // "Last" is tied to "Below" and not to the memo, so the shift has to pass through two links.
    // The 6 mm is 14 - 8 from the design.
    EXPECT_NEAR(last[1].Y, below[1].Y + 6, 0.02);
    const double band2 = 10 + 20; // row 1's band kept its 20 mm
    EXPECT_NEAR(fixed[1].Y, band2 + 14, 0.01);
    // Each memo line fits its width.
    for (const auto& item : report->PageCache().Page(1)->TextItems())
        if (item.X < 50 && item.Y > band2 && item.Text != "below") {
            // The small allowance covers rounding in the measured width. The conditions above
            // select the second row's memo lines again: left of 10 + 40 mm, below the start of the
            // second band, and not the label.
            EXPECT_LE(item.Width, 40.0 + 1e-3) << item.Text;
        }
}

// Hides the memo on the second row and checks that the label tied to it closes up, as though the
// memo had no height.
TEST_F(ReportFixture, AHiddenBlockLetsTheNextOneMoveUp)
{
    rows.Columns = {"TEXT"};
    rows.AddRow({"one line"});
    rows.AddRow({"one line"});
    Load(OneBand(kChain));
    // The reference is taken before printing and captured by the handler below, so the handler
    // changes the very component that is about to be laid out.
    auto& memo = report->Component<DBMemo>("memo"); // names ignore letter case
    int row = 0;
    // The comparison binds tighter than the assignment: the counter goes up first, then Visible
    // becomes true on the first row and false on the second. Since the value is set again for each
    // band, nothing carries over from one row to the next.
    report->Band("Detail").BeforePrint = [&](ReportBand&) { memo.Visible = ++row == 1; };
    Generate();
    const auto below = Find(1, "below");
    ASSERT_EQ(below.size(), 2u);
    EXPECT_NEAR(below[0].Y, 10 + 8, 0.01);
    // The second band starts at 30 mm, after the margin of 10 and the first band's 20. The hidden
    // memo would have started 2 mm down, and the label keeps its 2 mm gap from there, which gives
    // 34 and not the 38 of an unshifted label.
    EXPECT_NEAR(below[1].Y, 30 + 2 + 2, 0.01); // the memo's top plus the designed gap
    // Both rows hold the same text, so a count of one proves that the hidden memo printed nothing.
    EXPECT_EQ(Find(1, "one line").size(), 1u);
}

// Prints one text through three memos of equal width, side by side, and compares the pieces:
// broken at words, broken anywhere, and held to its first line by "stretch": false.
TEST_F(ReportFixture, MemosWrapAtWordsOrAnywhereAndAFixedMemoKeepsOneLine)
{
    rows.Columns = {"TEXT"};
    rows.AddRow({"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"});
    Load(OneBand(R"(
      {"type": "dbMemo", "name": "Words", "field": "TEXT", "left": 0, "top": 0, "width": 30, "height": 4},
      {"type": "dbMemo", "name": "Anywhere", "field": "TEXT", "wrap": "anywhere", "left": 40, "top": 0, "width": 30, "height": 4},
      {"type": "dbMemo", "name": "OneLine", "field": "TEXT", "stretch": false, "left": 80, "top": 0, "width": 30, "height": 4})"));
    Generate();
    // The memos start at 10, 50 and 90 mm once the 10 mm margin is added to their designed left
    // edges, so the limits of 50 and 90 in the loop below sort each printed line into the memo it
    // came from.
    std::vector<std::string> words, anywhere, oneLine;
    for (const auto& item : report->PageCache().Page(1)->TextItems()) {
        EXPECT_LE(item.Width, 30 + 1e-3) << item.Text;
        (item.X < 50 ? words : item.X < 90 ? anywhere : oneLine).push_back(item.Text);
    }
    std::string joined;
    for (auto& w : words) {
        // The space at which a line was broken must belong to neither line, or the rejoining below
        // would give two spaces where the text has one.
        EXPECT_EQ(w.front() != ' ' && w.back() != ' ', true) << w;
        joined += (joined.empty() ? "" : " ") + w;
    }
    EXPECT_EQ(joined, rows.Rows[0][0].AsString()); // breaks only between words
    // Here the pieces are put together with nothing between them, in contrast to the words above:
    // a memo that breaks anywhere has to keep the spaces at its breaks, or the result would be
    // shorter than the source.
    std::string concatenated;
    for (auto& w : anywhere)
        concatenated += w;
    EXPECT_EQ(concatenated, rows.Rows[0][0].AsString());
    // Breaking inside words fills each line at least as far as breaking between them, so this memo
    // may need as many lines as the first one but no more.
    EXPECT_LT(anywhere.size(), words.size() + 1);
    // A line count alone would not show where the breaks fall. One break with a character other
    // than a space on both sides is enough to prove that a word was split.
    bool splitInsideAWord = false;
    for (size_t i = 0; i + 1 < anywhere.size(); ++i)
        splitInsideAWord |= anywhere[i].back() != ' ' && anywhere[i + 1].front() != ' ';
    EXPECT_TRUE(splitInsideAWord);
    ASSERT_EQ(oneLine.size(), 1u);
    // The memo that may not stretch prints the same first line as the wrapping memo of its width,
    // so the text is still wrapped at words and the rest is left out.
    EXPECT_EQ(oneLine[0], words[0]);
}

// Units set to inches change what the setters and getters mean in code, while the numbers in the
// layout stay in millimetres: the region designed at 9.5 with a label at 10.5 inside it still has
// 1 mm between the two tops.
TEST_F(ReportFixture, ValuesSetByCodeInInchesLandAtTheRightPlace)
{
    rows.Columns = {"TEXT"};
    rows.AddRow({"x"});
    Load(OneBand(R"(
      {"type": "region", "name": "Box", "left": 0, "top": 9.5, "width": 100, "height": 6, "components": [
        {"type": "label", "name": "InBox", "caption": "in box", "left": 2, "top": 10.5, "width": 30, "height": 4}]},
      {"type": "label", "name": "Moved", "caption": "moved", "left": 0, "top": 0, "width": 30, "height": 4},
      {"type": "label", "name": "After", "caption": "after", "left": 0, "top": 40, "width": 30, "height": 4}
    )",
                 R"(, "units": "inches")"));
    EXPECT_EQ(report->Units, ReportUnits::Inches);
    // Runs just before the band is laid out, so the new positions count for this very print. In
    // inches, a left of 1.0 is 25.4 mm, a top of 0.5 is 12.7 mm, and the region's 0.2085 is 5.2959
    // mm.
    report->Band("Detail").BeforePrint = [&](ReportBand& band) {
        auto& moved = report->Component<ReportLabel>("Moved");
        moved.SetLeft(1.0);
        moved.SetTop(0.5);
        report->Component<Region>("Box").SetTop(0.2085); // the region's contents move with it
        band.SetHeight(2.0);
        // Left() answers in the report's units and LeftMm() in millimetres, for one and the same
        // stored position.
        EXPECT_NEAR(moved.Left(), 1.0, 1e-9);
        EXPECT_NEAR(moved.LeftMm(), 25.4, 1e-9);
    };
    Generate();
    EXPECT_NEAR(One(1, "moved").X, 10 + 25.4, 0.01);
    EXPECT_NEAR(One(1, "moved").Y, 10 + 12.7, 0.01);
    // The label was designed 10.5 - 9.5 = 1 mm below the region's top, and that distance survives
    // the move: 10 of margin, 5.2959 for the region and 1 for the label.
    EXPECT_NEAR(One(1, "in box").Y, 10 + 5.2959 + 1.0, 0.01);
    // The shift is written into the inner label's own position, which remains changed after the
    // print; a layout run that merely added an offset while drawing would leave 10.5 here.
    EXPECT_NEAR(report->Component<ReportLabel>("InBox").TopMm(), 5.2959 + 1.0, 1e-3);
    EXPECT_NEAR(report->Band("Detail").HeightMm(), 50.8, 1e-9);
}

// Checks the three system variables in a footer over several pages. "Page 1 of 3" is the demanding
// one, as the total is not known when page 1 is laid out.
TEST_F(ReportFixture, PageNumberPageTotalAndPrintDateVariables)
{
    rows.Columns = {"TEXT"};
    // Thirty rows of 20 mm fill the 267 mm left for details (297 less two margins of 10 and a
    // footer of 10) as 13 + 13 + 4, which makes three pages.
    for (int i = 0; i < 30; ++i)
        rows.AddRow({"row"});
    Load(R"({ "pipeline": "main", )" + A4Setup() + R"(,
      "bands": [
        {"type": "detail", "height": 20},
        {"type": "footer", "height": 10, "components": [
          {"type": "systemVariable", "name": "PageNo", "varType": "pageNo", "left": 0, "top": 0, "width": 10, "height": 4},
          {"type": "systemVariable", "name": "Desc", "varType": "pageNoDesc", "left": 20, "top": 0, "width": 40, "height": 4, "alignment": "right"},
          {"type": "systemVariable", "name": "When", "varType": "printDateTime", "displayFormat": "dd/mm/yyyy hh:nn",
           "left": 100, "top": 0, "width": 40, "height": 4}]}]})");
    ScreenDevice& pages = Generate();
    ASSERT_EQ(pages.PageCount(), 3); // 13 bands of 20 mm on a page of 267 mm
    // Formats the report's own print time with the same mask as the footer's variable. Reading the
    // clock again instead could give a different minute.
    const std::string when = FormatDateTime("dd/mm/yyyy hh:nn", report->PrintDateTime());
    for (int p = 1; p <= 3; ++p) {
        // The footer stands at the bottom of the printable height, 297 - 10 - 10 = 277 mm, on the
        // last page too, although only four bands are printed there.
        EXPECT_NEAR(One(p, std::to_string(p)).Y, 277.0, 0.01);
        const PageText& desc = One(p, "Page " + std::to_string(p) + " of 3");
        // The variable's box runs from 20 to 60 mm plus the margin. Its right edge must hold for
        // the final text, whatever width was measured before the total was filled in.
        EXPECT_NEAR(desc.X + desc.Width, 10 + 60, 0.05); // right-aligned once the total is known
        EXPECT_EQ(Find(p, when).size(), 1u);
    }
    // The difference of two date values is in days, so 86400 turns it into seconds; the print time
    // may lie up to a minute from now.
    EXPECT_NEAR(std::abs(report->PrintDateTime() - DateTime::Now()) * 86400, 0, 60);
}

// Sets two ways of handling text wider than its box side by side: with autoSize the box widens,
// and without it the width stays as designed.
TEST_F(ReportFixture, LabelsGrowWithTheirTextAndClipWhenTheirWidthIsFixed)
{
    rows.Columns = {"TEXT"};
    rows.AddRow({"a value much wider than its little box"});
    Load(OneBand(R"(
      {"type": "label", "name": "Grows", "caption": "grows to the left", "autoSize": true, "alignment": "right",
       "left": 50, "top": 0, "width": 10, "height": 4},
      {"type": "dbText", "name": "Cut", "field": "TEXT", "left": 0, "top": 10, "width": 10, "height": 4})"));
    Generate();
    const PageText& grows = One(1, "grows to the left");
    EXPECT_GT(grows.Width, 10);
    // With right alignment the right edge is the fixed one, at 50 + 10 mm plus the margin, so the
    // extra width has to go to the left.
    EXPECT_NEAR(grows.X + grows.Width, 10 + 60, 0.01);
    // The item is found by its complete text, which shows that the page keeps the whole string
    // even though the width recorded for it is that of the box.
    const PageText& cut = One(1, "a value much wider than its little box");
    EXPECT_NEAR(cut.Width, 10, 0.01); // kept to its box; painting clips it there
}

// A number that does not fit its field is never cut (a figure that lost its leading digits reads as
// a right one): it prints whole in a smaller size, down to 5 pt, and beyond that as '#' the width of
// its field. Found in the item line's "Qtde.": 1.234.567,13 printed as "34.567,13".
TEST_F(ReportFixture, NumbersPrintWholeSmallerOrAsHashesWhileTextClips)
{
    // The same figure is given once as a number and once as a string, because the rule depends on
    // the type of the value and not on what its characters look like.
    rows.Columns = {"N", "TEXT"};
    rows.AddRow({Value(1234567.13), Value("1234567.13")});
    // The components stand in separate horizontal ranges so that each printed item can be traced
    // to its field by its X alone. "Fits", "Shrinks" and "Hashes" differ only in width: 40, 10.8
    // and 5 mm for the same formatted 1,234,567.13.
    Load(OneBand(R"(
      {"type": "dbText", "name": "Fits", "field": "N", "displayFormat": "#,0.00", "alignment": "right",
       "left": 0, "top": 0, "width": 40, "height": 4, "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "name": "Shrinks", "field": "N", "displayFormat": "#,0.00", "alignment": "right",
       "left": 50, "top": 0, "width": 10.8, "height": 4, "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "name": "Hashes", "field": "N", "displayFormat": "#,0.00", "alignment": "right",
       "left": 70, "top": 0, "width": 5, "height": 4, "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "name": "Grows", "field": "N", "displayFormat": "#,0.00", "autoSize": true,
       "left": 80, "top": 0, "width": 5, "height": 4, "font": {"name": "Arial", "size": 7}},
      {"type": "dbCalc", "name": "Sum", "field": "N", "calc": "sum", "displayFormat": "#,0.00",
       "left": 100, "top": 0, "width": 10.8, "height": 4, "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "name": "Text", "field": "TEXT", "left": 120, "top": 0, "width": 5, "height": 4,
       "font": {"name": "Arial", "size": 7}})"));
    Generate();
    const auto& page = *report->PageCache().Page(1);
    // The size is read through the font index stored with the printed item, so it is the size
    // really used on the page and not the 7 pt of the design.
    auto sizeOf = [&](const PageText& t) { return page.Fonts->Font(t.Font).Size; };
    const double left = 10; // the margin
    // What to expect of one numeric field: its place and width in millimetres from the margin, the
    // range its font size must fall in, and whether it turns into hashes.
    struct Field {
        const char* name;
        double x, width;
        double minSize, maxSize; // the size it prints in
        bool hashes;
    };
    // The shrinking fields are given a range from 5 pt, the smallest size allowed, to 6.5, which
    // is below the designed 7, so the exact step chosen does not matter. "Sum" has the width of
    // "Shrinks", to show that a calculated field obeys the same rule as a plain one.
    const Field fields[] = {
        {"Fits", 0, 40, 7, 7, false},  {"Shrinks", 50, 10.8, 5, 6.5, false}, {"Hashes", 70, 5, 7, 7, true},
        {"Grows", 80, 5, 7, 7, false}, {"Sum", 100, 10.8, 5, 6.5, false},
    };
    for (const Field& f : fields) {
        const double x = left + f.x;
        std::vector<PageText> in;
        for (const PageText& t : page.TextItems())
            if (t.X >= x - 0.01 && t.X < x + f.width) in.push_back(t);
        // Exactly one item may start inside a field's range. None would mean the number vanished
        // or began outside its box, and two would mean it was printed in pieces.
        ASSERT_EQ(in.size(), 1u) << f.name;
        const PageText& t = in[0];
        EXPECT_GE(sizeOf(t), f.minSize) << f.name;
        EXPECT_LE(sizeOf(t), f.maxSize) << f.name;
        if (f.hashes) {
            // Finding no character other than '#' means that no digit is left which could be read
            // as a smaller number.
            EXPECT_EQ(t.Text.find_first_not_of('#'), std::string::npos) << t.Text;
            EXPECT_GE(t.Text.size(), 2u);
            EXPECT_LE(t.X + t.Width, x + f.width + 0.01);
        } else if (std::string(f.name) != "Grows") {
            // "Grows" is kept out of this branch because its box widens with the text, so the
            // designed width no longer limits it; its size of 7 pt was already checked above.
            EXPECT_EQ(t.Text.find('#'), std::string::npos) << t.Text;
            EXPECT_LE(t.X + t.Width, x + f.width + 0.01) << f.name;
        }
    }
    // Text keeps clipping at its width, in its own size.
    const PageText& text = One(1, "1234567.13");
    // Searching for the figure without thousands separators finds just the text field, since the
    // numeric fields print theirs with commas. It keeps its 7 pt and its 5 mm, where a number of
    // that width became hashes.
    EXPECT_EQ(sizeOf(text), 7);
    EXPECT_NEAR(text.Width, 5, 0.01);
}

// Checks which font is really used and that the two ways of measuring agree: a UTF-8 view, which
// may be summed character by character, and a QString, which is shaped in full. Layout depends on
// these widths, so a difference would move line breaks and right edges.
TEST(ReportFonts, ArialResolvesToLiberationSansAndMeasuresTheSameEverywhere)
{
    FontTable fonts;
    const int arial = fonts.Add(ReportFont{"Arial", 8});
    // QFontInfo reports the font that Qt matched, whereas the QFont itself would just repeat the
    // family that was asked for.
    EXPECT_EQ(QFontInfo(fonts.QtFont(arial)).family(), QString("Liberation Sans"));
    EXPECT_EQ(QFontInfo(MakeQFont(ReportFont{"Helvetica", 8, true})).family(), QString("Liberation Sans"));
    // The character-sum path for plain ASCII agrees with full shaping.
    for (const char* text :
         {"Article 00042", "IT-000123", "12345.67", "Fornecedor: W. Tavares & Cia", "AVAYA Wa", "office"}) {
        // Pairs such as "AV" and "Wa" are commonly kerned and "ffi" is commonly joined, so these
        // samples include places where a bare sum of character widths can differ from the shaped
        // width.
        EXPECT_NEAR(fonts.WidthMm(arial, std::string_view(text)), fonts.WidthMm(arial, QString(text)), 1e-4)
            << text;
    }
    // Liberation Sans has Arial's widths: "Mi" at 10 pt is 0.833 + 0.222 em.
    const int ten = fonts.Add(ReportFont{"Arial", 10});
    // One em at 10 pt is 10 * 25.4 / 72 = 3.528 mm, so 1.055 em comes to about 3.72 mm.
    EXPECT_NEAR(fonts.WidthMm(ten, std::string_view("Mi")), (0.833 + 0.222) * 10 * 25.4 / 72, 0.01);
    EXPECT_EQ(fonts.WidthMm(ten, std::string_view("Conferência")),
              fonts.WidthMm(ten, QString("Conferência")));
    // So does the sum for each accented letter and sign of Latin-1, in every style; what is not
    // Latin-1, the soft hyphen, broken UTF-8 and ligatures are shaped.
    for (const ReportFont& style : {ReportFont{"Arial", 7.5}, ReportFont{"Arial", 9, true},
                                    ReportFont{"Times New Roman", 10, false, true}}) {
        const int f = fonts.Add(style);
        for (char16_t c = 0xA0; c <= 0xFF; ++c) {
            // The character is placed inside a phrase so that it has neighbours on both sides;
            // measured alone, it could not reveal a difference that depends on the pair.
            const QString text = QString("Fornecedor ") + QChar(c) + QString("ção - ok");
            const std::string utf8 = text.toStdString();
            EXPECT_NEAR(fonts.WidthMm(f, std::string_view(utf8)), fonts.WidthMm(f, text), 1e-9)
                << style.Name << " U+" << std::hex << int(c);
        }
        // The soft hyphen sample is written as two literals because a hex escape takes in every
        // hex digit that follows: with the "b" directly behind it, the compiler would read one
        // overlong escape instead of a byte and a letter.
        for (const char* text : {"Emissão: 15/12/2026 – São Paulo", "Nota n\xc2\xba 12",
                                 "a\xc2\xad"
                                 "b",
                                 "broken \xc3", "Suplemento fiscal", "\xe2\x82\xac 10,00"}) {
            // For the sample that ends in the middle of a character, fromUtf8 puts in a
            // replacement character, so the view has to treat the broken byte in the same way to
            // reach the same width.
            const QString shaped = QString::fromUtf8(text);
            EXPECT_NEAR(fonts.WidthMm(f, std::string_view(text)), fonts.WidthMm(f, shaped), 1e-9) << text;
        }
    }
}

// Lookups by name are kept between calls; they follow components renamed or added afterwards.
TEST_F(ReportFixture, ComponentsAreFoundByNameAfterTheLayoutChanges)
{
    Load(OneBand(
        R"({"type": "label", "name": "First", "caption": "a", "left": 0, "top": 0, "width": 10, "height": 4},
      {"type": "region", "name": "Box", "left": 0, "top": 5, "width": 50, "height": 10, "components": [
        {"type": "label", "name": "Inner", "caption": "b", "left": 0, "top": 5, "width": 10, "height": 4}]})"));
    auto& first = report->Component<ReportLabel>("first");
    EXPECT_EQ(&report->Component<ReportLabel>("FIRST"), &first);
    EXPECT_EQ(report->FindComponent("inner"), report->FindComponent("Inner"));
    // The name is assigned directly on the component after lookups have already found it as
    // "first". Both directions matter afterwards: the old name must find nothing and the new one
    // must find the same object.
    first.Name = "Renamed";
    EXPECT_EQ(report->FindComponent("First"), nullptr);
    EXPECT_EQ(report->FindComponent("renamed"), &first);
    auto label = std::make_unique<ReportLabel>();
    label->Name = "First";
    // Add takes over the component and hands back a reference to it, which stays usable after the
    // unique_ptr has been moved from. The new label reuses the name given up above, and inside a
    // region, so the lookup has to reach nested components as well.
    ReportComponent& added = report->Component<Region>("Box").Add(std::move(label));
    EXPECT_EQ(report->FindComponent("first"), &added);
    // The name exists but belongs to a region: asking for it as another type throws instead of
    // returning a wrongly typed reference.
    EXPECT_THROW(report->Component<ReportLabel>("Box"), Exception);
}

// The one walk that name lookups, handler binding, validation and the generator share: bands in
// print order whatever order they were created in, regions depth first, a sub-report's child after
// the rest of its band, and a hook that returns false ends the walk there.
TEST(ReportWalkTest, BandsInPrintOrderRegionsDepthFirstChildReportsAfterTheirBand)
{
    Report report("Root");
    // Names the component before giving it away and returns it as the base type. The casts below
    // are valid because each one names the type that was just created.
    auto add = [](auto& owner, std::unique_ptr<ReportComponent> c, const char* name) -> ReportComponent& {
        c->Name = name;
        return owner.Add(std::move(c));
    };
    // The bands are deliberately touched out of order, footer first and title last, so that a walk
    // in order of creation would not give the expected list.
    report.FooterBand().Name = "Footer";
    add(report.FooterBand(), std::make_unique<ReportLabel>(), "InFooter");
    report.DetailBand().Name = "Detail";
    auto& sub = static_cast<SubReport&>(add(report.DetailBand(), std::make_unique<SubReport>(), "Sub"));
    auto& box = static_cast<Region&>(add(report.DetailBand(), std::make_unique<Region>(), "Box"));
    add(box, std::make_unique<ReportLabel>(), "InBox");
    add(report.DetailBand(), std::make_unique<ReportLabel>(), "AfterBox");
    Report& child = sub.ChildReport();
    child.Name = "Child";
    child.DetailBand().Name = "ChildDetail";
    add(child.DetailBand(), std::make_unique<ReportLabel>(), "InChild");
    ReportGroup& group = report.AddGroup("Group");
    group.Header().Name = "GroupHeader";
    group.Footer().Name = "GroupFooter";
    add(group.Header(), std::make_unique<ReportLabel>(), "InGroupHeader");
    report.TitleBand().Name = "Title";

    std::vector<std::string> met;
    ReportWalk walk;
    // push_back returns nothing, so the comma operator is what makes each hook return true and
    // lets the walk go on.
    walk.OnReport = [&](Report& r) { return met.push_back("report " + r.Name), true; };
    walk.OnBand = [&](ReportBand& b) { return met.push_back("band " + b.Name), true; };
    walk.OnComponent = [&](ReportComponent& c) { return met.push_back(c.Name), true; };
    // The walk returns true when it reached the end and, as checked further down, false when a
    // hook stopped it.
    EXPECT_TRUE(ForEachComponent(report, walk));
    const std::vector<std::string> expected{"report Root",
                                            "band Title",
                                            "band GroupHeader",
                                            "InGroupHeader",
                                            "band Detail",
                                            "Sub",
                                            "Box",
                                            "InBox",
                                            "AfterBox",
                                            "report Child",
                                            "band ChildDetail",
                                            "InChild",
                                            "band GroupFooter",
                                            "band Footer",
                                            "InFooter"};
    EXPECT_EQ(met, expected);

    met.clear();
    // This form takes a hook for components alone, so no report or band names appear. Returning
    // false at "InBox" must end the walk at every level at once: neither "AfterBox" in the same
    // band nor the child report may still be visited.
    EXPECT_FALSE(ForEachComponent(report, [&](ReportComponent& c) {
        met.push_back(c.Name);
        return c.Name != "InBox";
    }));
    EXPECT_EQ(met, (std::vector<std::string>{"InGroupHeader", "Sub", "Box", "InBox"}));
    // A lookup from the root reaches into the child report, and the component found there names
    // the child, not the root, as its report.
    ASSERT_NE(report.FindComponent("inchild"), nullptr);
    EXPECT_EQ(report.FindComponent("inchild")->GetReport(), &child);
    EXPECT_EQ(report.FindReport("child"), &child);
}

// Runs broken layouts through the loader and compares the message with the place of the mistake,
// then does the same for two mistakes that only show once printing starts.
TEST_F(ReportFixture, LayoutErrorsNameThePlaceAndNothingCrashes)
{
    // Each case pairs a layout with a part of the message it must cause. Where a path such as
    // report.bands[0].components[0] is expected, the indexes count from zero in the order of the
    // JSON arrays.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "invalid JSON"},
        {R"({"bands": [{"type": "middle"}]})", "report.bands[0].type: unknown band type \"middle\""},
        {R"({"bands": [{"type": "detail", "components": [{"type": "label", "capton": "x"}]}]})",
         "report.bands[0].components[0]: unknown setting \"capton\""},
        {R"({"bands": [{"type": "detail", "components": [{"type": "label", "name": "a", "shiftRelativeTo": "b"}]}]})",
         "report.bands[0].components[0].shiftRelativeTo: no component named \"b\""},
        {R"({"bands": [{"type": "detail", "components": [
            {"type": "label", "name": "a", "shiftRelativeTo": "b"}, {"type": "label", "name": "b", "shiftRelativeTo": "a"}]}]})",
         "shifts relative to itself"},
        {R"({"groups": [{"name": "g"}]})",
         "report.groups[0].breakName: a group needs the field it breaks on"},
        {R"({"printerSetup": {"paper": "B9"}})", "Unknown paper \"B9\""},
        {R"({"bands": [{"type": "detail", "components": [{"type": "dbCalc", "resetGroup": "nope"}]}]})",
         "no group named \"nope\""},
    };
    for (const auto& [json, message] : cases) {
        // Every case starts from a new report, so nothing a failed load left behind can affect the
        // next one.
        Report r;
        try {
            LoadReportLayout(r, json);
            ADD_FAILURE() << json;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(message), std::string::npos) << e.Message();
        }
    }
    // A field that the pipeline lacks, and a pipeline that was never registered, fail the print.
    rows.Columns = {"TEXT"};
    rows.AddRow({"x"});
    Load(OneBand(R"({"type": "dbText", "field": "MISSING", "left": 0, "top": 0, "width": 10, "height": 4})"));
    // The layout itself loads, because the field name can be checked only against the pipeline's
    // columns; the failed print must also leave the report no longer marked as printing.
    EXPECT_THROW(Generate(), EDatabaseError);
    EXPECT_FALSE(report->Printing());
    Report other;
    LoadReportLayout(other, R"({"pipeline": "unknown", "bands": [{"type": "detail", "height": 5}]})");
    try {
        other.Print();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Data pipeline 'unknown' is not registered");
    }
}

// The layout gives the names of its handlers and the code supplies the functions. BindHandler
// returns how many places in the layout use the name, so a 0 would reveal a misspelt one.
TEST_F(ReportFixture, HandlersFoundByNameFromTheLayout)
{
    rows.Columns = {"TEXT"};
    rows.AddRow({"x"});
    Load(R"({ "pipeline": "main", "beforePrint": "ReportBeforePrint",
      "bands": [{"type": "detail", "name": "Detail", "height": 5, "beforePrint": "DetailBeforePrint", "components": [
        {"type": "label", "name": "User", "caption": "User", "left": 0, "top": 0, "width": 10, "height": 4, "autoSize": true}]}]})");
    // The layout has to be loaded before this call, as the names to bind come from it. The handler
    // changes the caption before any band is laid out, which is why the new text is the one that
    // prints.
    EXPECT_EQ(
        report->BindHandler("ReportBeforePrint",
                            [](Report& r) { r.Component<ReportLabel>("User").Caption = "User: TESTER"; }),
        1);
    int details = 0;
    EXPECT_EQ(report->BindHandler("DetailBeforePrint", [&](ReportBand&) { ++details; }), 1);
    Generate();
    EXPECT_EQ(details, 1);
    EXPECT_EQ(Find(1, "User: TESTER").size(), 1u);
    EXPECT_THROW(report->Component<DBText>("User"), Exception); // found, but not a data text
}

// The module's pipelines read queries: a group footer sees its group's last row, the summary the
// report's last row, and a sub-report prints its own query's rows from the first each time.
class QueryPipelineTest : public ReportFixture {
protected:
    // Creates a new SQLite file in a temporary folder for each test. Queries reach it through the
    // name "Data_Base", so they must be given the same name and the same session.
    void SetUp() override
    {
        RegisterSqliteDriver();
        ASSERT_TRUE(dir.isValid());
        db.SetDatabaseName("Data_Base");
        db.DriverName = "SQLITE";
        db.Params.SetValue("SERVER NAME", dir.filePath("r.db").toStdString());
        db.Params.SetValue("OPEN MODE", "CREATE");
        Exec("create table item(inv integer, line integer, amount numeric)");
        // Invoice 1 adds up to 30 over two lines and invoice 2 to 5 - 7.5 + 1 = -1.5 over three,
        // so the groups differ in sum, sign and last line number.
        Exec("insert into item values (1, 1, 10), (1, 2, 20), (2, 1, 5), (2, 2, -7.5), (2, 3, 1)");
        Exec("create table tax(inv integer, name text)");
        Exec("insert into tax values (1, 'ICMS'), (1, 'IPI'), (2, 'PIS')");
    }
    void Exec(const std::string& sql)
    {
        Query q(&session);
        q.SetDatabaseName("Data_Base");
        q.SQL().SetText(sql);
        q.ExecSQL();
    }
    // Members are destroyed in reverse order: the database goes before the session it points to,
    // and the folder that holds its file goes last.
    QTemporaryDir dir;
    Session session{"Default"};
    Database db{&session};
};

TEST_F(QueryPipelineTest, FootersSummaryAndSubReportsSeeTheRightRows)
{
    Query items(&session), taxes(&session);
    items.SetDatabaseName("Data_Base");
    items.SQL().SetText("select inv, line, amount from item order by inv, line");
    taxes.SetDatabaseName("Data_Base");
    // The sub-report's query is tied to the invoice by its parameter alone; the header's handler
    // below supplies the value for each group.
    taxes.SQL().SetText("select name from tax where inv = :inv order by name");
    QueryPipeline itemPipe("items", &items), taxPipe("taxes", &taxes);
    report = std::make_unique<Report>();
    report->RegisterPipeline("ppItems", &itemPipe);
    report->RegisterPipeline("ppTaxes", &taxPipe);
    LoadReportLayout(*report, R"({ "pipeline": "ppItems",
      "bands": [
        {"type": "detail", "height": 5, "components": [
          {"type": "dbText", "field": "amount", "displayFormat": "#,0.00;(#,0.00\u0029", "left": 0, "top": 0, "width": 30, "height": 4}]},
        {"type": "summary", "height": 5, "components": [
          {"type": "dbText", "field": "INV", "displayFormat": "'last '0", "left": 0, "top": 0, "width": 30, "height": 4}]}],
      "groups": [{"name": "ppGroup1", "breakName": "INV",
        "header": {"name": "Head", "height": 5, "printHeight": "dynamic", "beforePrint": "HeadBeforePrint", "components": [
          {"type": "subReport", "name": "ppSubReport2", "left": 0, "top": 0, "width": "full", "height": 5, "report": {
            "name": "ppChildReport2", "pipeline": "ppTaxes",
            "bands": [{"type": "detail", "height": 5, "components": [
              {"type": "dbText", "field": "NAME", "left": 0, "top": 0, "width": 30, "height": 4}]}]}}]},
        "footer": {"height": 5, "components": [
          {"type": "dbText", "field": "LINE", "displayFormat": "'lines '0", "left": 0, "top": 0, "width": 30, "height": 4},
          {"type": "dbCalc", "field": "AMOUNT", "resetGroup": "ppGroup1", "displayFormat": "#,0.00;-#,0.00",
           "left": 40, "top": 0, "width": 30, "height": 4}]}}]})");
    // Runs before each group header is laid out, while the main query stands on a row of the new
    // group. The query is closed, given the new invoice and opened again, so the sub-report starts
    // at the first row of that invoice's taxes; with no rows the sub-report is hidden.
    report->BindHandler("HeadBeforePrint", [&](ReportBand&) {
        taxes.Close();
        taxes.ParamByName("inv").SetAsFloat(items.FieldByName("INV").AsFloat());
        taxes.Open();
        report->Component<SubReport>("ppSubReport2").Visible = !taxes.IsEmpty();
    });
    items.Open();
    Generate();
    std::vector<std::string> texts;
    auto all = report->PageCache().Page(1)->TextItems();
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.Y < b.Y; });
    for (auto& t : all)
        texts.push_back(t.Text);
    const std::vector<std::string> expected{"ICMS", "IPI",    "10.00", "20.00",   "lines 2", "30.00", "PIS",
                                            "5.00", "(7.50)", "1.00",  "lines 3", "-1.50",   "last 2"};
    EXPECT_EQ(texts, expected);
}

// A main query read forward only (the way a long report keeps its memory flat) still gives every
// group its header, footer and sum, since the engine only ever looks one row ahead.
TEST_F(QueryPipelineTest, AUniDirectionalQueryPrintsEveryGroupHoldingFewRows)
{
    Exec("create table big(inv integer, amount integer)");
    // Produces n from 0 to 299; integer division puts ten rows in each invoice, so 0 to 9 go to
    // invoice 1 and 290 to 299 to invoice 30.
    Exec("with recursive c(n) as (select 0 union all select n + 1 from c where n < 299) "
         "insert into big select n / 10 + 1, n from c");
    Query items(&session);
    items.SetDatabaseName("Data_Base");
    items.SQL().SetText("select inv, amount from big order by inv, amount");
    items.UniDirectional = true;
    QueryPipeline pipe("items", &items);
    report = std::make_unique<Report>();
    report->RegisterPipeline("ppItems", &pipe);
    // With "newPage" each group starts a page, so the page number equals the invoice number and
    // the checks below can look on page inv for invoice inv.
    LoadReportLayout(*report, R"({ "pipeline": "ppItems",
      "bands": [
        {"type": "detail", "height": 5, "beforePrint": "DetailBeforePrint", "components": [
          {"type": "dbText", "field": "AMOUNT", "left": 0, "top": 0, "width": 30, "height": 4}]},
        {"type": "summary", "height": 5, "components": [
          {"type": "dbText", "field": "INV", "displayFormat": "'last '0", "left": 0, "top": 0, "width": 30, "height": 4}]}],
      "groups": [{"name": "ppGroup1", "breakName": "INV", "newPage": true,
        "header": {"height": 5, "components": [
          {"type": "dbText", "field": "INV", "displayFormat": "'invoice '0", "left": 0, "top": 0, "width": 30, "height": 4}]},
        "footer": {"height": 5, "components": [
          {"type": "dbCalc", "field": "AMOUNT", "resetGroup": "ppGroup1", "displayFormat": "'sum '0",
           "left": 40, "top": 0, "width": 30, "height": 4}]}}]})");
    int maxHeld = 0;
    // Samples the number of rows the query holds before every detail band and keeps the highest,
    // as a value read after the print would miss a peak in the middle.
    report->BindHandler("DetailBeforePrint",
                        [&](ReportBand&) { maxHeld = std::max(maxHeld, items.RowsHeld()); });
    items.Open();
    ScreenDevice& pages = Generate();
    ASSERT_EQ(pages.PageCount(), 30);
    for (int inv = 1; inv <= 30; ++inv) {
        // The amounts of an invoice run from first to first + 9, so their sum is 10 * first + 45.
        // For invoice 3 that is 20 to 29, or 245.
        const int first = (inv - 1) * 10;
        EXPECT_EQ(Find(inv, "invoice " + std::to_string(inv)).size(), 1u) << inv;
        EXPECT_EQ(Find(inv, "sum " + std::to_string(10 * first + 45)).size(), 1u) << inv;
    }
    EXPECT_EQ(Find(30, "last 30").size(), 1u);
    // The bound does not depend on the 300 rows of the table, so a query that gathered rows as it
    // went along would exceed it.
    EXPECT_LE(maxHeld, Query::kLookBehind + 2);
    // A second run reads the query again from its start.
    report->PageCache().Clear();
    // The cache was emptied just before, so the pages counted here belong to this run. A query
    // left at its end would give no "invoice 1".
    Generate();
    EXPECT_EQ(report->PageCache().PageCount(), 30);
    EXPECT_EQ(Find(1, "invoice 1").size(), 1u);
}
