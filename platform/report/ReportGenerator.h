// Fills pages from a report, one page per call, into device-independent display lists.
//
// Each band print is laid out into a block of drawing operations with positions relative to the
// band's top ("content"), then placed on the page. A band that does not fit in the rest of the page
// moves to the next one when it fits on a page, and otherwise is cut between its operations (text
// lines, sub-report rows) and continues under the next page's header, so nothing is clipped or lost.
// A sub-report is laid out in full inside its band's content, so whatever follows it (or shifts
// under it) lands after its printed end. A text wider than its component is clipped at the
// component's width; a number never is: it prints whole in a smaller size, or as '#' (LayoutNumber).
//
// Layout state lives on fill objects the generator keeps beside the design (one per band and per
// component); the report's objects are only read. The pieces of the filler share
// ReportGeneratorPrivate.h.
#pragma once

#include "platform/report/ReportPage.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorva {

class DataComponent;
class DataPipeline;
class DBCalc;
class Report;
class ReportBand;
class ReportComponent;
class ReportGroup;
class TextComponent;

class ReportGenerator {
public:
    explicit ReportGenerator(Report& report);
    ~ReportGenerator();

    // Whether a component prints the page total.
    bool NeedsPageCount() const;
    // The page total when known before the pages (a counting run); 0 leaves it to the devices.
    void SetPageCount(int count) { pageCount_ = count; }
    // The next page, or nullptr when the report is complete.
    std::shared_ptr<ReportPage> NextPage();
    // Called as each row of the main pipeline begins (it may throw to end the run there).
    std::function<void()> OnMainRow;
    // Whether the page totals left open so far can be filled in after the last page
    // (`ReportPage::ResolvePageTotals`) with the very result a run knowing the total would give. Not so
    // when a page total wraps, or grows a coloured box, as then its digits change more than its place.
    bool PageTotalsPlaceable() const { return totalsPlaceable_; }

    struct Content;
    struct Job;
    class BandStream;
    struct FillComponent;
    struct FillBand;
    class LayoutContext;

private:
    struct ReportState;
    ReportState& StateOf(Report& report);
    void Start();
    bool RunJob();
    bool Emit(Content& content, double& offset);
    void EmitRange(const Content& content, double from, double to, double dy);
    double ChooseCut(const Content& content, double from, double limit) const;
    void PrintFixedBand(ReportBand* band, double y, bool advance);
    void CarryKeptGroup();

    // Layout of bands and components into content.
    FillBand& FillOf(ReportBand& band);
    double LayoutBand(ReportBand& band, Content& out, double yBase, double xOrigin);
    void LayoutList(FillBand& band, const std::vector<FillComponent*>& order, Content& out, double yBase,
                    double xOrigin, double shift, std::uint64_t serial, double& contentBottom,
                    double& designBottom);
    void LayoutComponent(FillBand& band, FillComponent& f, Content& out, double yBase, double xOrigin,
                         double shift, std::uint64_t serial);
    double LayoutText(TextComponent& c, FillComponent& f, const std::string& text, Content& out, double x,
                      double y, bool pageTotal);
    double LayoutNumber(TextComponent& c, FillComponent& f, const std::string& text, Content& out, double x,
                        double y);
    void PlaceLine(TextComponent& c, int font, const std::string& line, Content& out, double x, double y,
                   double spacing, double lineY, bool pageTotal);
    double FillChild(Report& child, Content& out, double y0, double xOrigin);
    // The field's text; `number` tells whether its value is a number.
    std::string DataText(DataComponent& c, FillComponent& f, bool* number = nullptr);
    // What names a group's node in a viewer's outline, read on the group's first row.
    std::string GroupNodeText(const ReportGroup& group);
    // The pipeline a data component reads; `named` keeps the one found by its PipelineName.
    DataPipeline* PipelineOf(DataComponent& c, DataPipeline*& named);
    int FontOf(TextComponent& c, FillComponent& f);
    void RunCalcs(Report& report, bool reset, const ReportGroup* group);

    Report& report_;
    std::shared_ptr<FontTable> fonts_;
    std::vector<std::unique_ptr<ReportState>> states_;
    std::unordered_map<const ReportBand*, std::unique_ptr<FillBand>> fillBands_;
    std::uint64_t serial_ = 0; // the last band layout started
    std::unique_ptr<BandStream> stream_;
    std::unique_ptr<Content> pending_, scratch_, carry_;
    std::shared_ptr<ReportPage> page_;
    std::deque<int> openGroups_;
    std::string groupText_; // of the group header being placed
    int pageNo_ = 0;
    int pageCount_ = 0;
    bool started_ = false, done_ = false, empty_ = false;
    bool totalsPlaceable_ = true;
    bool haveJob_ = false, jobStarted_ = false, bodyStarted_ = false;
    double offset_ = 0;
    double y_ = 0, limit_ = 0, bodyTop_ = 0;
    double carryHeight_ = 0;
    size_t reprintLimit_ = SIZE_MAX;
    struct KeepMark {
        bool active = false;
        const ReportGroup* group = nullptr;
        double y = 0;
        size_t texts = 0, textBytes = 0, extras = 0, lines = 0, rects = 0, images = 0, openGroups = 0;
    } keep_;
    std::unique_ptr<Job> job_;
};

} // namespace zorva
