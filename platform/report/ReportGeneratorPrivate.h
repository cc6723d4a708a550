// What the pieces of the page filler share, and nothing outside them includes: the content of one
// band print, the band sequence of a traversal, and the fill objects that hold the layout state of
// each band and component while a report is generated (the design objects never hold it).
//
// The filler is split by concern:
//   ReportGenerator.cpp:        pagination: pages, fixed bands, cutting and carrying band contents.
//   ReportBandOrder.cpp:        band order: the band prints of a traversal, sums, child reports.
//   ReportBandLayout.cpp:       band layout: fill objects, shifting, text, data fields.
//   ReportComponentLayout.cpp:  one layout function per component kind, in one table.
#pragma once

#include "platform/report/Report.h"
#include "platform/report/ReportGenerator.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorva {

constexpr double kEps = 1e-6;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPtToMm = 25.4 / 72.0;

// Operations of one band print, y relative to the band's top, x from the paper's left edge.
struct ReportGenerator::Content {
    struct Text {
        float x, y, w;
        std::uint32_t start;
        std::uint16_t length;
        std::uint16_t font;
        std::int32_t extra; // index into extras, -1 for none
    };
    std::string text;                             // the bytes of every run, one after the other
    std::vector<Text> texts;                      // text runs
    std::vector<TextExtra> extras;                // clipping and page-total details of some runs
    std::vector<LineOp> lines;                    // rules
    std::vector<RectOp> rects;                    // boxes and text backgrounds
    std::vector<std::uint8_t> rectSplittable;     // per rect: may be cut between pages (regions)
    std::vector<ImageOp> images;                  // pictures
    std::vector<std::pair<double, double>> keeps; // ranges that should not be cut
    double height = 0;                            // the band print's height

    void Clear()
    {
        text.clear();
        texts.clear();
        extras.clear();
        lines.clear();
        rects.clear();
        rectSplittable.clear();
        images.clear();
        keeps.clear();
        height = 0;
    }
    bool Empty() const { return texts.empty() && lines.empty() && rects.empty() && images.empty(); }
};

// One step of a traversal: a band to print, or the sums to reset or to accumulate on a row.
struct ReportGenerator::Job {
    enum Kind { Band, Reset, Accumulate } kind = Band;
    ReportBand* band = nullptr;         // the band to print (kind Band)
    const ReportGroup* group = nullptr; // the group of a group band, or whose sums reset
    std::int64_t bookmark = 0;          // the row the step belongs to
    bool hasBookmark = false;           // false for a report without a pipeline
};

// What the generator keeps per report (the root and each child): its pipeline and its sums.
struct ReportGenerator::ReportState {
    Report* report = nullptr;                // the report this state belongs to
    DataPipeline* pipeline = nullptr;        // its pipeline, resolved by name once
    std::vector<DBCalc*> calcs;              // its sums, in the walk's order
    std::vector<DataPipeline*> calcPipeline; // per sum: its own pipeline found by name, once
};

// The sequence of band prints of one traversal of a report's pipeline: title, group headers,
// details, group footers and summary, with the sums' resets and accumulations in between.
class ReportGenerator::BandStream {
public:
    BandStream(ReportGenerator& gen, Report& report);
    // Positions on the first row; false when the pipeline has no rows.
    bool Start();
    bool Next(Job& job);

private:
    void PushBand(ReportBand* band, const ReportGroup* group);
    void PushAccumulate();
    void ReadValues();
    void StartRow(size_t level);
    void Footers(size_t level);
    void Finish();
    void Advance();

    ReportGenerator& gen_;
    Report& report_;
    ReportState& state_;
    std::deque<Job> queue_;           // steps decided and not yet taken
    std::vector<int> groupFields_;    // per group: the index of its break field
    std::vector<std::string> values_; // per group: its break field's text on the current group
    std::int64_t lastRow_ = 0;        // the row whose steps were queued last
    bool done_ = false;               // the summary is queued
};

// The fill object of a component: where it printed in the band being laid out, and what its layout
// resolved once (font, field, pipeline, the order of what a region holds).
struct ReportGenerator::FillComponent {
    explicit FillComponent(ReportComponent* c) : design(c) {}
    ReportComponent* design;                      // the component as designed
    const ReportComponent* shiftDesign = nullptr; // the ShiftRelativeTo that `shiftFill` stands for
    FillComponent* shiftFill = nullptr;           // its fill object (none when outside the band)
    double printedBottom = 0;                     // printed bottom, from the band's top (mm)
    std::uint64_t serial = 0;                     // the band layout that printed it
    int font = -1;                                // text: index in the generator's font table
    ReportFont fontOf;                            // text: the font that index stands for
    const DataPipeline* fieldPipeline = nullptr;  // data: the pipeline `fieldIndex` belongs to
    int fieldIndex = -1;                          // data: index of its field
    DataPipeline* namedPipeline = nullptr;        // data: its own pipeline, found by name once
    std::vector<FillComponent*> order;            // region: what it holds, in layout order
};

// The fill objects of a band's components (regions' included), and their layout order.
struct ReportGenerator::FillBand {
    std::deque<FillComponent> components;                                // stable addresses
    std::unordered_map<const ReportComponent*, FillComponent*> byDesign; // every component of the band
    std::vector<FillComponent*> order; // the band's own list: each after the one it shifts under
    std::uint64_t builtAt = 0;         // ComponentsAdded() when built; rebuilt once it moves
    FillComponent* Find(const ReportComponent* c) const
    {
        const auto it = byDesign.find(c);
        return it == byDesign.end() ? nullptr : it->second;
    }
};

// What a layout function gets: the component's place in the band print and the generator's
// services. Every position is in mm; y from the top of the content being filled.
class ReportGenerator::LayoutContext {
public:
    ReportGenerator& gen;
    FillBand& band; // the band being laid out
    Content& out;   // where operations go
    double yBase;   // the band's top in `out`
    double xOrigin; // the printable area's left edge
    std::uint64_t serial;
    double top;     // the component's printed top, from the band's top
    double x, y, w; // its box: left, top in `out`, width
    double height;  // its designed height

    // Lays out text in the component's box; returns the height of its lines (the box's height for
    // a wrapping text without Stretch). A page total waits for the last page for its digits.
    double Text(TextComponent& c, FillComponent& f, const std::string& text, bool pageTotal = false)
    {
        return gen.LayoutText(c, f, text, out, x, y, pageTotal);
    }
    // Lays out a formatted number, which is never cut: one that does not fit its box prints whole in
    // a smaller size of its font, down to kMinNumberPt, and beyond that as a run of '#' as wide as the
    // box, so the reader sees that a figure is there. Text fields clip at their width instead.
    double Number(TextComponent& c, FillComponent& f, const std::string& text)
    {
        return gen.LayoutNumber(c, f, text, out, x, y);
    }
    // The component's field on the current row, as displayed; `number`: whether its value is a number.
    std::string DataText(DataComponent& c, FillComponent& f, bool* number = nullptr)
    {
        return gen.DataText(c, f, number);
    }
    // Lays out a list of fill objects moved by `shift`; grows `contentBottom` to their printed bottom
    // and `designBottom` to their designed one.
    void List(const std::vector<FillComponent*>& order, double shift, double& contentBottom,
              double& designBottom)
    {
        gen.LayoutList(band, order, out, yBase, xOrigin, shift, serial, contentBottom, designBottom);
    }
    // Fills a child report under `y` in `out`; returns its height.
    double Child(Report& child) { return gen.FillChild(child, out, y, x); }
    int PageNo() const { return gen.pageNo_; }
    // The page total when known (a run that counted), otherwise 0.
    int PageCount() const { return gen.pageCount_; }
    const Report& RootReport() const { return gen.report_; }
};

// The smallest size a number shrinks to before it prints as '#' (points).
inline constexpr double kMinNumberPt = 5.0;

// Lays out one visible component of its kind into `ctx.out`; returns its printed height.
using LayoutFunction = double (*)(ReportGenerator::LayoutContext& ctx, ReportGenerator::FillComponent& f);
LayoutFunction LayoutFunctionOf(ComponentKind kind);

// The format settings a report's texts use.
inline const FormatSettings& FormatOf(const Report& report)
{
    return report.Format ? *report.Format : DefaultFormatSettings();
}

} // namespace zorva
