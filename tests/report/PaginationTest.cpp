// Pagination: groups on new pages, long groups, sub-reports and content taller than a page, sums per
// group, keep-together and the empty report.
#include "ReportFixture.h"

#include <algorithm>

using namespace zorva;
using zorva::test::A4Setup;
using zorva::test::ReportFixture;

namespace {

// Page header 20 mm and footer 10 mm leave 247 mm (y 30 to 277) for the body of each A4 page.
std::string Layout(const std::string& groups, const std::string& detail, const std::string& extraBands = "")
{
    // The arguments are pasted unescaped between the JSON brackets, so an empty `detail` or
    // `groups` leaves an empty array. `extraBands` lands directly after the footer's closing brace
    // and must therefore start with its own comma.
    return R"({ "pipeline": "main", )" + A4Setup() + R"(,
      "bands": [
        {"type": "header", "height": 20, "components": [
          {"type": "label", "name": "Title", "caption": "TITLE", "left": 0, "top": 0, "width": 50, "height": 5}]},
        {"type": "detail", "name": "Detail", "height": 10, "printHeight": "dynamic", "components": [)" +
           detail + R"(]},
        {"type": "footer", "height": 10, "components": [
          {"type": "label", "caption": "FOOT", "left": 0, "top": 0, "width": 50, "height": 5}]})" +
           extraBands + R"(],
      "groups": [)" +
           groups + "]}";
}

// With `top` at 0, the Y of this text is the top of its detail band, so the tests read row
// positions from it.
const char* kRowText =
    R"({"type": "dbText", "name": "RowText", "field": "NAME", "left": 0, "top": 0, "width": 60, "height": 5})";

// The group breaks on the column `G`, while its sum resets by the group's own name, `Grp`. Header
// and footer take 10 mm each, so with 10 mm rows a group of n rows needs (n + 2) * 10 mm: 5 rows
// make 70 mm.
std::string Group(bool newPage, bool reprint, bool keepTogether = false)
{
    // The explicit `std::string` is needed because a raw literal and the `const char*` chosen by
    // the conditional cannot be added to each other.
    return std::string(R"({"name": "Grp", "breakName": "G", "newPage": )") + (newPage ? "true" : "false") +
           R"(, "reprintOnSubsequentPage": )" + (reprint ? "true" : "false") + R"(, "keepTogether": )" +
           (keepTogether ? "true" : "false") + R"(,
      "header": {"name": "GrpHeader", "height": 10, "components": [
        {"type": "dbText", "name": "GroupText", "field": "G", "left": 0, "top": 0, "width": 60, "height": 5}]},
      "footer": {"name": "GrpFooter", "height": 10, "components": [
        {"type": "dbCalc", "name": "GroupSum", "field": "V", "resetGroup": "Grp", "displayFormat": "0",
         "left": 100, "top": 0, "width": 20, "height": 5, "alignment": "right"}]}})";
}

} // namespace

class Pagination : public ReportFixture {
protected:
    // Names count from 1 in each call and values run upwards from `firstValue`: ("B", 3, 10) gives
    // B-1 to B-3 with 10, 11 and 12. Calls append, so their order is the print order of the
    // groups.
    void AddRows(const std::string& group, int count, int firstValue = 1)
    {
        if (rows.Columns.empty()) rows.Columns = {"G", "NAME", "V"};
        for (int i = 0; i < count; ++i)
            rows.AddRow({group, group + "-" + std::to_string(i + 1), firstValue + i});
    }

    // The texts of every page in page order, with their page.
    std::vector<std::pair<int, std::string>> AllTexts(const std::string& prefix)
    {
        // `items` below is a copy, so sorting it leaves the cached page alone. The sort is stable
        // because texts at the same Y must keep the order the page holds them in; the summary
        // band's three texts rely on that.
        std::vector<std::pair<int, std::string>> out;
        auto& cache = report->PageCache();
        for (int p = 1; p <= cache.PageCount(); ++p) {
            auto items = cache.Page(p)->TextItems();
            std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.Y < b.Y; });
            // Matches only at the start of the text. "A-" finds the rows of group A but not its
            // header "A", and an empty prefix takes everything.
            for (auto& item : items)
                if (item.Text.rfind(prefix, 0) == 0) out.push_back({p, item.Text});
        }
        return out;
    }
};

TEST_F(Pagination, EachGroupWithNewPageStartsAPageWithItsHeader)
{
    AddRows("A", 2);
    AddRows("B", 1);
    AddRows("C", 3);
    Load(Layout(Group(true, false), kRowText));
    ScreenDevice& pages = Generate();
    ASSERT_EQ(pages.PageCount(), 3);
    const char* groups[] = {"A", "B", "C"};
    for (int p = 1; p <= 3; ++p) {
        // The header prints the bare group value, which differs from the row texts such as "A-1".
        const PageText& header = One(p, groups[p - 1]);
        EXPECT_NEAR(header.Y, 30.0, 0.01) << "page " << p; // right under the page header
        for (const auto& item : pages.Page(p)->TextItems()) {
            // The title lies above the group header, so it has to be left out of the check that
            // nothing precedes that header.
            if (item.Text != "TITLE" && item.Text != "FOOT") {
                EXPECT_GE(item.Y, header.Y) << item.Text;
            }
        }
        EXPECT_EQ(Find(p, "TITLE").size(), 1u);
        EXPECT_EQ(Find(p, "FOOT").size(), 1u);
    }
    EXPECT_NEAR(One(2, "B-1").Y, 40.0, 0.01);
}

TEST_F(Pagination, ALongGroupContinuesUnderThePageHeaderWithOrWithoutItsHeaderAgain)
{
    for (bool reprint : {false, true}) {
        SCOPED_TRACE(reprint ? "reprinted header" : "header once");
        // Both passes share one pipeline. Without this the second would print 120 rows; the
        // columns stay set, and `AddRows` then leaves them as they are.
        rows.Rows.clear();
        AddRows("A", 60);
        Load(Layout(Group(false, reprint), kRowText));
        ScreenDevice& pages = Generate();
        // 23 rows under the group header on page 1, then 24 (or 23 under a reprinted header) a page.
        ASSERT_EQ(pages.PageCount(), 3);
        const auto items = AllTexts("A-");
        ASSERT_EQ(items.size(), 60u); // every row once, in order
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].second, "A-" + std::to_string(i + 1));
        // Row 23 ends 240 mm into the body, 10 for the header and 230 for rows. The 7 mm left
        // cannot take another row, so index 23, row 24, opens page 2.
        EXPECT_EQ(items[22].first, 1);
        EXPECT_EQ(items[23].first, 2);
        for (int p = 1; p <= 3; ++p) {
            EXPECT_EQ(Find(p, "TITLE").size(), 1u);
            EXPECT_EQ(Find(p, "FOOT").size(), 1u);
            EXPECT_EQ(Find(p, "A").size(), p == 1 || reprint ? 1u : 0u) << "page " << p;
        }
        EXPECT_NEAR(One(2, "A-24").Y, reprint ? 40.0 : 30.0, 0.01);
        // 60 * 61 / 2 = 1830, so the sum has to carry across both page breaks, and a reprinted
        // header must not reset it.
        const PageText& sum = One(3, "1830"); // the footer's sum, right-aligned in its box
        // The box ends at 100 + 20 = 120 mm, and the body starts 10 mm in from the paper's edge.
        // The right edge is compared because the left one depends on the width of the digits.
        EXPECT_NEAR(sum.X + sum.Width, 10 + 120, 0.01);
    }
}

TEST_F(Pagination, SumsRestartWithTheirGroupAndTheGrandTotalDoesNot)
{
    AddRows("A", 2, 1);  // 1 + 2
    AddRows("B", 3, 10); // 10 + 11 + 12
    // Neither `Total` nor `Rows` names a `resetGroup`, so they run over the whole report: 3 + 33 =
    // 36 and 5 rows.
    Load(Layout(Group(false, false), kRowText, R"(,
        {"type": "summary", "height": 10, "components": [
          {"type": "dbCalc", "name": "Total", "field": "V", "displayFormat": "0", "left": 100, "top": 0, "width": 20, "height": 5},
          {"type": "dbCalc", "name": "Rows", "field": "V", "calc": "count", "left": 130, "top": 0, "width": 20, "height": 5},
          {"type": "dbText", "name": "LastName", "field": "NAME", "left": 0, "top": 0, "width": 20, "height": 5}]})"));
    Generate();
    const auto sums = AllTexts("");
    std::vector<std::string> texts;
    for (auto& [page, text] : sums)
        texts.push_back(text);
    // "36", "5" and "B-3" share one Y and so appear in the order their components are declared,
    // not from left to right.
    const std::vector<std::string> expected{"TITLE", "A",   "A-1", "A-2", "3", "B",   "B-1",
                                            "B-2",   "B-3", "33",  "36",  "5", "B-3", "FOOT"};
    EXPECT_EQ(texts, expected); // the summary reads the last row
}

TEST_F(Pagination, AKeptTogetherGroupMovesWhenTheRestOfThePageCannotHoldIt)
{
    AddRows("A", 19); // header + 19 rows + footer: 210 mm, 37 mm left on page 1
    AddRows("B", 5);  // 70 mm: moves whole to page 2
    AddRows("C", 30); // taller than a page: moves once, then continues
    Load(Layout(Group(false, false, true), kRowText));
    Generate();
    // A and B take a page each. C needs 320 mm: its header and 23 rows fill page 3, and the other
    // 7 rows and the footer go to page 4.
    ASSERT_EQ(report->PageCache().PageCount(), 4);
    // 30 for the page header, 10 for the group header and 18 earlier rows of 10 mm.
    EXPECT_NEAR(One(1, "A-19").Y, 220.0, 0.01);
    EXPECT_TRUE(Find(1, "B").empty());
    EXPECT_NEAR(One(2, "B").Y, 30.0, 0.01);
    EXPECT_NEAR(One(2, "B-1").Y, 40.0, 0.01);
    EXPECT_NEAR(One(2, "15").Y, 90.0, 0.01); // B's footer: 1 + 2 + 3 + 4 + 5
    // B leaves 177 mm free on page 2, yet C starts on a fresh page although it will not fit there
    // whole either.
    EXPECT_NEAR(One(3, "C").Y, 30.0, 0.01);
    EXPECT_EQ(AllTexts("C-").size(), 30u);
}

TEST_F(Pagination, ASubReportWithManyRowsGrowsItsBandAndContinuesOnTheNextPages)
{
    // The report receives the address of this pipeline, so it has to outlive `Generate`.
    RowsPipeline childRows("child", {"LINE"});
    for (int i = 1; i <= 60; ++i)
        childRows.AddRow({"sub " + std::to_string(i)});
    rows.Columns = {"G", "NAME", "V"};
    rows.AddRow({"A", "item 1", 1});
    rows.AddRow({"A", "item 2", 2});
    Load(Layout("", std::string(kRowText) + R"(,
      {"type": "subReport", "name": "Sub", "left": 20, "top": 6, "width": "full", "height": 5, "report": {
        "name": "Child", "pipeline": "child",
        "bands": [
          {"type": "title", "height": 6, "components": [
            {"type": "label", "caption": "Lines", "left": 0, "top": 0, "width": 30, "height": 5}]},
          {"type": "detail", "height": 5, "components": [
            {"type": "dbText", "field": "LINE", "left": 5, "top": 0, "width": 30, "height": 4}]}]}})"));
    // The name must equal the `pipeline` of the nested report, and it has to be known before
    // generation starts.
    report->RegisterPipeline("child", &childRows);
    Generate();
    // Per item: 6 mm of the band, 6 mm title, 60 rows of 5 mm: 312 mm, more than a page of 247 mm.
    const auto lines = AllTexts("sub ");
    ASSERT_EQ(lines.size(), 120u);
    // The child prints all its rows again for the second item, so the numbering starts over at
    // index 60.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].second, "sub " + std::to_string(i % 60 + 1));
    ASSERT_EQ(report->PageCache().PageCount(), 3);
    // Page 1 is full of the first item's rows; they continue right under the next page header.
    EXPECT_EQ(lines[46].first, 1);
    // On page 1 the band's 6 mm and the child's title leave 235 mm, exactly 47 rows of 5 mm. Row
    // 48 therefore opens page 2, without the child's title above it.
    EXPECT_EQ(lines[47].first, 2);
    EXPECT_NEAR(One(2, "sub 48").Y, 30.0, 0.01);
    EXPECT_NEAR(One(1, "sub 1").X, 10 + 20 + 5, 0.01); // inside the sub-report's left
    // The second item prints after the first one's last row (the band grew with the sub-report).
    const PageText& last = One(2, "sub 60");
    // Rows 48 to 60 end at 95 mm on page 2. The second item's own child rows only reach 34 there,
    // so "sub 48" and "sub 60" each occur once on that page.
    const PageText& item2 = One(2, "item 2");
    EXPECT_NEAR(item2.Y, last.Y + 5.0, 0.01);
}

TEST_F(Pagination, AMemoTallerThanAPageIsSplitBetweenLinesAndNothingIsLost)
{
    rows.Columns = {"G", "NAME", "V"};
    std::string text;
    for (int i = 1; i <= 150; ++i)
        text += "line " + std::to_string(i) + "\n";
    // A trailing line break would end the memo with an extra empty line.
    text.pop_back();
    rows.AddRow({"A", text, 1});
    Load(Layout(
        "",
        R"({"type": "dbMemo", "name": "Memo", "field": "NAME", "left": 0, "top": 0, "width": 80, "height": 4})"));
    Generate();
    const auto lines = AllTexts("line ");
    ASSERT_EQ(lines.size(), 150u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].second, "line " + std::to_string(i + 1));
    int lastPage = 0;
    for (auto& [page, t] : lines) {
        EXPECT_GE(page, lastPage);
        lastPage = page;
    }
    // Only a lower bound, since the number of lines on a page depends on the height of the font.
    EXPECT_GE(lastPage, 2);
    // No line crosses the footer's top.
    for (int p = 1; p <= report->PageCache().PageCount(); ++p)
        for (const auto& item : report->PageCache().Page(p)->TextItems()) {
            // The footer text is printed below the 277 mm limit by design.
            if (item.Text != "FOOT") {
                EXPECT_LE(item.Y + item.Height, 277.0 + 1e-3) << item.Text;
            }
        }
}

TEST_F(Pagination, AnEmptyPipelineGivesOneBlankPage)
{
    // The columns are set even without rows, so the fields named in the layout still exist.
    rows.Columns = {"G", "NAME", "V"};
    Load(Layout(Group(true, false), kRowText));
    int before = 0;
    report->BeforePrint = [&](Report&) { ++before; };
    ScreenDevice& pages = Generate();
    ASSERT_EQ(pages.PageCount(), 1);
    EXPECT_TRUE(pages.Page(1)->IsBlank());
    // The event fires once even though there is no row to print.
    EXPECT_EQ(before, 1);
}
