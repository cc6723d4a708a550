// Page filling: the band sequence of a report (groups, details, sums), the layout of each band, and
// the placing of band contents on pages (see ReportGenerator.h).
#include "platform/report/ReportGenerator.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace zorva {

namespace {

constexpr double kEps = 1e-6;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPtToMm = 25.4 / 72.0;

std::uint64_t NextSerial()
{
    static std::uint64_t serial = 0;
    return ++serial;
}

} // namespace

// Operations of one band print, y relative to the band's top, x from the paper's left edge.
struct ReportGenerator::Content {
    struct Text {
        float x, y, w;
        std::uint32_t start;
        std::uint16_t length;
        std::uint16_t font;
        std::int32_t extra; // index into extras, -1 for none
    };
    std::string text;
    std::vector<Text> texts;
    std::vector<TextExtra> extras;
    std::vector<LineOp> lines;
    std::vector<RectOp> rects;
    std::vector<std::uint8_t> rectSplittable;
    std::vector<ImageOp> images;
    std::vector<std::pair<double, double>> keeps; // ranges that should not be cut
    double height = 0;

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

struct ReportGenerator::Job {
    enum Kind { Band, Reset, Accumulate } kind = Band;
    ReportBand* band = nullptr;
    const ReportGroup* group = nullptr;
    std::int64_t bookmark = 0;
    bool hasBookmark = false;
};

// What the generator keeps per report (the root and each child): its pipeline and its sums.
struct ReportGenerator::ReportState {
    Report* report = nullptr;
    DataPipeline* pipeline = nullptr;
    std::vector<DBCalc*> calcs;
};

// The sequence of band prints of one traversal of a report's pipeline: title, group headers,
// details, group footers and summary, with the sums' resets and accumulations in between.
class ReportGenerator::BandStream {
public:
    BandStream(ReportGenerator& gen, Report& report) : gen_(gen), report_(report), state_(gen.StateOf(report))
    {
    }

    // Positions on the first row; false when the pipeline has no rows.
    bool Start()
    {
        DataPipeline* p = state_.pipeline;
        groupFields_.clear();
        values_.assign(report_.Groups().size(), std::string());
        gen_.RunCalcs(report_, true, nullptr);
        if (p) {
            p->Open();
            p->First();
            if (p->Eof() || p->IsEmpty()) return false;
            lastRow_ = p->GetBookmark();
            for (auto& g : report_.Groups())
                groupFields_.push_back(p->FieldIndex(g->BreakName));
        }
        if (auto* title = report_.FindBandOfType(BandType::Title)) PushBand(title, nullptr);
        if (p) {
            ReadValues();
            StartRow(0);
        } else {
            PushAccumulate();
            if (auto* detail = report_.FindBandOfType(BandType::Detail)) PushBand(detail, nullptr);
            Finish();
        }
        return true;
    }

    bool Next(Job& job)
    {
        if (queue_.empty()) Advance();
        if (queue_.empty()) return false;
        job = queue_.front();
        queue_.pop_front();
        return true;
    }

private:
    void PushBand(ReportBand* band, const ReportGroup* group)
    {
        Job job;
        job.band = band;
        job.group = group;
        if (state_.pipeline) {
            job.bookmark = state_.pipeline->GetBookmark();
            job.hasBookmark = true;
        }
        queue_.push_back(job);
    }
    void PushAccumulate()
    {
        Job job;
        job.kind = Job::Accumulate;
        if (state_.pipeline) {
            job.bookmark = state_.pipeline->GetBookmark();
            job.hasBookmark = true;
        }
        queue_.push_back(job);
    }
    void ReadValues()
    {
        for (size_t i = 0; i < groupFields_.size(); ++i)
            values_[i] = state_.pipeline->FieldValue(groupFields_[i]).AsString();
    }
    void StartRow(size_t level)
    {
        const auto& groups = report_.Groups();
        for (size_t i = level; i < groups.size(); ++i) {
            Job reset;
            reset.kind = Job::Reset;
            reset.group = groups[i].get();
            queue_.push_back(reset);
            PushBand(&groups[i]->Header(), groups[i].get());
        }
        PushAccumulate();
        if (auto* detail = report_.FindBandOfType(BandType::Detail)) PushBand(detail, nullptr);
    }
    void Footers(size_t level)
    {
        const auto& groups = report_.Groups();
        for (size_t i = groups.size(); i-- > level;)
            PushBand(&groups[i]->Footer(), groups[i].get());
    }
    void Finish()
    {
        if (auto* summary = report_.FindBandOfType(BandType::Summary)) PushBand(summary, nullptr);
        done_ = true;
    }
    void Advance()
    {
        DataPipeline* p = state_.pipeline;
        if (done_ || !p) return;
        p->GotoBookmark(lastRow_);
        p->Next();
        if (p->Eof()) {
            p->GotoBookmark(lastRow_);
            Footers(0);
            Finish();
            return;
        }
        const std::int64_t row = p->GetBookmark();
        size_t level = groupFields_.size();
        for (size_t i = 0; i < groupFields_.size(); ++i)
            if (p->FieldValue(groupFields_[i]).AsString() != values_[i]) {
                level = i;
                break;
            }
        if (level < groupFields_.size()) {
            p->GotoBookmark(lastRow_);
            Footers(level);
            p->GotoBookmark(row);
            ReadValues();
            StartRow(level);
        } else {
            PushAccumulate();
            if (auto* detail = report_.FindBandOfType(BandType::Detail)) PushBand(detail, nullptr);
        }
        lastRow_ = row;
    }

    ReportGenerator& gen_;
    Report& report_;
    ReportState& state_;
    std::deque<Job> queue_;
    std::vector<int> groupFields_;
    std::vector<std::string> values_;
    std::int64_t lastRow_ = 0;
    bool done_ = false;
};

ReportGenerator::ReportGenerator(Report& report)
    : report_(report), fonts_(std::make_shared<FontTable>()), pending_(std::make_unique<Content>()),
      scratch_(std::make_unique<Content>()), carry_(std::make_unique<Content>()),
      job_(std::make_unique<Job>())
{
}

ReportGenerator::~ReportGenerator() = default;

namespace {

void CollectComponents(const ComponentList& list, std::vector<ReportComponent*>& out)
{
    for (auto& c : list) {
        out.push_back(c.get());
        if (c->Kind() == ComponentKind::Region) CollectComponents(static_cast<Region&>(*c).Components(), out);
    }
}

std::vector<ReportBand*> BandsOf(const Report& report)
{
    std::vector<ReportBand*> bands;
    for (BandType t :
         {BandType::Title, BandType::Header, BandType::Detail, BandType::Summary, BandType::Footer})
        if (auto* b = report.FindBandOfType(t)) bands.push_back(b);
    for (auto& g : report.Groups()) {
        bands.push_back(&g->Header());
        bands.push_back(&g->Footer());
    }
    return bands;
}

bool UsesPageCount(const Report& report)
{
    for (ReportBand* band : BandsOf(report)) {
        std::vector<ReportComponent*> all;
        CollectComponents(band->Components(), all);
        for (ReportComponent* c : all) {
            if (c->Kind() == ComponentKind::SystemVariable) {
                const auto type = static_cast<SystemVariable*>(c)->VarType;
                if (type == SystemVarType::PageCount || type == SystemVarType::PageNoDesc) return true;
            }
            if (c->Kind() == ComponentKind::SubReport &&
                UsesPageCount(static_cast<SubReport*>(c)->ChildReport()))
                return true;
        }
    }
    return false;
}

// Layout order of a list: each component after the one it shifts under, otherwise as listed.
std::vector<ReportComponent*> LayoutOrder(const ComponentList& list)
{
    std::vector<ReportComponent*> order;
    std::vector<const ReportComponent*> visiting;
    std::function<void(ReportComponent*)> visit = [&](ReportComponent* c) {
        if (std::find(order.begin(), order.end(), c) != order.end()) return;
        if (std::find(visiting.begin(), visiting.end(), c) != visiting.end())
            throw Exception("Component '" + c->Name + "' shifts relative to itself");
        visiting.push_back(c);
        if (ReportComponent* target = c->ShiftRelativeTo) {
            for (auto& other : list)
                if (other.get() == target) visit(target);
        }
        visiting.pop_back();
        order.push_back(c);
    };
    for (auto& c : list)
        visit(c.get());
    return order;
}

} // namespace

bool ReportGenerator::NeedsPageCount() const
{
    return UsesPageCount(report_);
}

ReportGenerator::ReportState& ReportGenerator::StateOf(Report& report)
{
    for (auto& s : states_)
        if (s->report == &report) return *s;
    auto state = std::make_unique<ReportState>();
    state->report = &report;
    state->pipeline = report.Pipeline;
    if (!state->pipeline && !report.PipelineName.empty()) {
        state->pipeline = report.FindPipeline(report.PipelineName);
        if (!state->pipeline)
            throw Exception("Data pipeline '" + report.PipelineName + "' is not registered");
    }
    for (ReportBand* band : BandsOf(report)) {
        std::vector<ReportComponent*> all;
        CollectComponents(band->Components(), all);
        for (ReportComponent* c : all)
            if (c->Kind() == ComponentKind::DBCalc) state->calcs.push_back(static_cast<DBCalc*>(c));
    }
    states_.push_back(std::move(state));
    return *states_.back();
}

void ReportGenerator::RunCalcs(Report& report, bool reset, const ReportGroup* group)
{
    for (DBCalc* calc : StateOf(report).calcs) {
        if (reset) {
            if (!group || calc->ResetGroup == group) calc->Reset();
        } else if (calc->Calc == CalcType::Count && calc->DataField.empty()) {
            calc->Accumulate(Value(0));
        } else {
            DataPipeline* p = PipelineOf(*calc);
            if (!p) throw Exception("Component '" + calc->Name + "' has no data pipeline");
            calc->Accumulate(p->FieldByName(calc->DataField));
        }
    }
}

void ReportGenerator::Start()
{
    started_ = true;
    StateOf(report_);
    if (report_.BeforePrint) report_.BeforePrint(report_);
    stream_ = std::make_unique<BandStream>(*this, report_);
    empty_ = !stream_->Start();
}

std::shared_ptr<ReportPage> ReportGenerator::NextPage()
{
    if (done_) return nullptr;
    if (!started_) Start();
    const PrinterSetup& setup = report_.Setup;
    page_ = std::make_shared<ReportPage>();
    page_->PageNo = ++pageNo_;
    page_->PageCount = pageCount_;
    page_->WidthMm = setup.PageWidth();
    page_->HeightMm = setup.PageHeight();
    page_->Fonts = fonts_;
    if (empty_) {
        // No rows: one blank page.
        done_ = true;
        if (report_.AfterPrint) report_.AfterPrint(report_);
        return std::move(page_);
    }

    ReportBand* header = report_.FindBandOfType(BandType::Header);
    ReportBand* footer = report_.FindBandOfType(BandType::Footer);
    y_ = setup.MarginTop;
    PrintFixedBand(header, y_, true);
    limit_ = setup.PageHeight() - setup.MarginBottom - (footer ? footer->HeightMm() : 0.0);
    if (limit_ - y_ < 1.0) throw Exception("The page header and footer leave no room for the report's bands");

    if (pageNo_ > 1) {
        const size_t n = std::min(reprintLimit_, openGroups_.size());
        const auto& groups = report_.Groups();
        for (size_t i = 0; i < n; ++i) {
            ReportGroup& g = *groups[static_cast<size_t>(openGroups_[i])];
            if (g.ReprintOnSubsequentPage) PrintFixedBand(&g.Header(), y_, true);
        }
    }
    reprintLimit_ = SIZE_MAX;
    bodyTop_ = y_;
    bodyStarted_ = false;
    if (!carry_->Empty() || carryHeight_ > 0) {
        EmitRange(*carry_, -kInf, kInf, y_);
        y_ += carryHeight_;
        carry_->Clear();
        carryHeight_ = 0;
        bodyStarted_ = true;
    }

    for (;;) {
        if (!haveJob_) {
            if (!stream_->Next(*job_)) {
                done_ = true;
                break;
            }
            haveJob_ = true;
            jobStarted_ = false;
        }
        if (!RunJob()) {
            CarryKeptGroup();
            break;
        }
        haveJob_ = false;
    }

    PrintFixedBand(footer, setup.PageHeight() - setup.MarginBottom - (footer ? footer->HeightMm() : 0.0),
                   false);
    if (done_ && report_.AfterPrint) report_.AfterPrint(report_);
    return std::move(page_);
}

void ReportGenerator::PrintFixedBand(ReportBand* band, double y, bool advance)
{
    if (!band) return;
    if (band->BeforePrint) band->BeforePrint(*band);
    if (!band->Visible) return;
    scratch_->Clear();
    const double h = LayoutBand(*band, *scratch_, 0, report_.Setup.MarginLeft);
    EmitRange(*scratch_, -kInf, kInf, y);
    if (advance) y_ = y + h;
    if (band->AfterPrint) band->AfterPrint(*band);
}

bool ReportGenerator::RunJob()
{
    Job& job = *job_;
    if (job.kind == Job::Reset) {
        RunCalcs(report_, true, job.group);
        return true;
    }
    if (job.kind == Job::Accumulate) {
        if (job.hasBookmark) StateOf(report_).pipeline->GotoBookmark(job.bookmark);
        RunCalcs(report_, false, nullptr);
        return true;
    }
    ReportBand& band = *job.band;
    auto groupIndex = [&] {
        const auto& groups = report_.Groups();
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].get() == job.group) return static_cast<int>(i);
        return 0;
    };
    if (!jobStarted_) {
        if (job.hasBookmark) StateOf(report_).pipeline->GotoBookmark(job.bookmark);
        if (band.Type() == BandType::GroupHeader && job.group->NewPage && bodyStarted_) return false;
        if (band.BeforePrint) band.BeforePrint(band);
        if (!band.Visible) {
            if (band.Type() == BandType::GroupHeader) openGroups_.push_back(groupIndex());
            if (band.Type() == BandType::GroupFooter && !openGroups_.empty()) openGroups_.pop_back();
            return true;
        }
        pending_->Clear();
        pending_->height = LayoutBand(band, *pending_, 0, report_.Setup.MarginLeft);
        offset_ = 0;
        jobStarted_ = true;
        if (band.Type() == BandType::GroupHeader) groupText_ = GroupNodeText(*job.group);
        if (band.Type() == BandType::GroupHeader && job.group->KeepTogether && y_ > bodyTop_ + kEps) {
            keep_ = {true,
                     job.group,
                     y_,
                     page_->Texts.size(),
                     page_->Text.size(),
                     page_->Extras.size(),
                     page_->Lines.size(),
                     page_->Rects.size(),
                     page_->Images.size(),
                     openGroups_.size()};
        }
    }
    // A group starts on the page where the first part of its header lands.
    const bool groupStarts = band.Type() == BandType::GroupHeader && offset_ <= 0;
    const double top = y_;
    const bool whole = Emit(*pending_, offset_);
    if (groupStarts && (whole || offset_ > 0))
        page_->Groups.push_back(
            {std::move(groupText_), static_cast<float>(top), static_cast<std::uint16_t>(groupIndex())});
    if (!whole) return false;

    switch (band.Type()) {
    case BandType::GroupHeader:
        openGroups_.push_back(groupIndex());
        break;
    case BandType::GroupFooter:
        if (!openGroups_.empty()) openGroups_.pop_back();
        if (keep_.group == job.group) keep_.active = false;
        bodyStarted_ = true;
        break;
    case BandType::Title:
        break;
    default:
        bodyStarted_ = true;
    }
    if (band.AfterPrint) band.AfterPrint(band);
    return true;
}

void ReportGenerator::CarryKeptGroup()
{
    if (!keep_.active) return;
    keep_.active = false;
    if (keep_.y <= bodyTop_ + kEps) return;
    // The kept group's operations so far move to the next page, at the same distance from each other.
    Content& c = *carry_;
    c.Clear();
    const double dy = -keep_.y;
    for (size_t i = keep_.texts; i < page_->Texts.size(); ++i) {
        const TextRun& r = page_->Texts[i];
        Content::Text t{static_cast<float>(ReportPage::ToMm(r.X)),
                        static_cast<float>(ReportPage::ToMm(r.Y) + dy),
                        static_cast<float>(ReportPage::ToMm(r.Width)),
                        static_cast<std::uint32_t>(c.text.size()),
                        r.Length,
                        static_cast<std::uint16_t>(r.Font & TextRun::kFontMask),
                        -1};
        c.text.append(page_->Text, r.Start, r.Length);
        if (r.Font & TextRun::kHasExtra) {
            t.extra = static_cast<std::int32_t>(c.extras.size());
            c.extras.push_back(page_->Extras[r.Extra - 1u]);
        }
        c.texts.push_back(t);
    }
    for (size_t i = keep_.lines; i < page_->Lines.size(); ++i) {
        LineOp l = page_->Lines[i];
        l.Y1 += static_cast<float>(dy);
        l.Y2 += static_cast<float>(dy);
        c.lines.push_back(l);
    }
    for (size_t i = keep_.rects; i < page_->Rects.size(); ++i) {
        RectOp r = page_->Rects[i];
        r.Y += static_cast<float>(dy);
        c.rects.push_back(r);
        c.rectSplittable.push_back(0);
    }
    for (size_t i = keep_.images; i < page_->Images.size(); ++i) {
        ImageOp im = page_->Images[i];
        im.Y += static_cast<float>(dy);
        im.ClipY += static_cast<float>(dy);
        c.images.push_back(im);
    }
    page_->Texts.resize(keep_.texts);
    page_->Text.resize(keep_.textBytes);
    page_->Extras.resize(keep_.extras);
    page_->Lines.resize(keep_.lines);
    page_->Rects.resize(keep_.rects);
    page_->Images.resize(keep_.images);
    carryHeight_ = y_ - keep_.y;
    y_ = keep_.y;
    reprintLimit_ = keep_.openGroups;
}

bool ReportGenerator::Emit(Content& content, double& offset)
{
    const double avail = limit_ - y_;
    const double remaining = content.height - offset;
    if (remaining <= avail + kEps) {
        EmitRange(content, offset > 0 ? offset : -kInf, kInf, y_ - offset);
        y_ += remaining;
        return true;
    }
    const bool atTop = y_ <= bodyTop_ + kEps;
    const double freshCapacity = limit_ - bodyTop_;
    // Whole on the next page when it fits there.
    if (!atTop && offset <= 0 && content.height <= freshCapacity + kEps) return false;
    double cut = ChooseCut(content, offset, offset + avail);
    if (cut <= offset + kEps) {
        if (!atTop) return false;
        cut = offset + avail; // a single item taller than a page: it prints at the top, over the rest
    }
    EmitRange(content, offset > 0 ? offset : -kInf, cut, y_ - offset);
    y_ += cut - offset;
    offset = cut;
    return false;
}

double ReportGenerator::ChooseCut(const Content& content, double from, double limit) const
{
    double cut = limit;
    const double freshCapacity = limit_ - bodyTop_;
    for (bool changed = true; changed;) {
        changed = false;
        auto consider = [&](double top, double bottom) {
            if (top >= from - kEps && top < cut - kEps && bottom > cut + kEps) {
                cut = top;
                changed = true;
            }
        };
        for (const auto& t : content.texts)
            consider(t.y, t.y + fonts_->HeightMm(t.font));
        for (const auto& l : content.lines) {
            const double w = l.Width / 2;
            consider(std::min(l.Y1, l.Y2) - w, std::max(l.Y1, l.Y2) + w);
        }
        for (size_t i = 0; i < content.rects.size(); ++i)
            if (!content.rectSplittable[i])
                consider(content.rects[i].Y, content.rects[i].Y + content.rects[i].H);
        for (const auto& im : content.images)
            consider(im.ClipY, im.ClipY + im.ClipH);
        for (const auto& [k0, k1] : content.keeps)
            if (k1 - k0 <= freshCapacity) consider(k0, k1);
    }
    return cut;
}

void ReportGenerator::EmitRange(const Content& content, double from, double to, double dy)
{
    ReportPage& page = *page_;
    auto in = [&](double top) { return top >= from && top < to; };
    for (const auto& t : content.texts) {
        if (!in(t.y)) continue;
        TextRun run;
        run.Start = static_cast<std::uint32_t>(page.Text.size());
        run.Length = t.length;
        run.X = ReportPage::ToUnits(t.x);
        run.Y = ReportPage::ToUnits(t.y + dy);
        run.Width = ReportPage::ToUnits(t.w);
        run.Font = t.font;
        if (t.extra >= 0) {
            TextExtra extra = content.extras[static_cast<size_t>(t.extra)];
            page.Extras.push_back(extra);
            run.Font |= TextRun::kHasExtra;
            run.Extra = static_cast<std::uint16_t>(std::min<size_t>(page.Extras.size(), 65535));
        }
        page.Text.append(content.text, t.start, t.length);
        page.Texts.push_back(run);
    }
    for (const auto& l : content.lines) {
        if (!in(std::min(l.Y1, l.Y2))) continue;
        LineOp op = l;
        op.Y1 = static_cast<float>(l.Y1 + dy);
        op.Y2 = static_cast<float>(l.Y2 + dy);
        page.Lines.push_back(op);
    }
    for (size_t i = 0; i < content.rects.size(); ++i) {
        RectOp r = content.rects[i];
        if (content.rectSplittable[i]) {
            const double top = std::max<double>(r.Y, from), bottom = std::min<double>(r.Y + r.H, to);
            if (bottom <= top) continue;
            r.Y = static_cast<float>(top + dy);
            r.H = static_cast<float>(bottom - top);
        } else {
            if (!in(r.Y)) continue;
            r.Y = static_cast<float>(r.Y + dy);
        }
        page.Rects.push_back(r);
    }
    for (const auto& im : content.images) {
        if (!in(im.ClipY)) continue;
        ImageOp op = im;
        op.Y = static_cast<float>(im.Y + dy);
        op.ClipY = static_cast<float>(im.ClipY + dy);
        page.Images.push_back(op);
    }
}

// ---- layout ----

double ReportGenerator::LayoutBand(ReportBand& band, Content& out, double yBase, double xOrigin)
{
    if (!band.orderReady_) {
        band.order_ = LayoutOrder(band.components_);
        band.orderReady_ = true;
    }
    double contentBottom = 0, designBottom = 0;
    LayoutList(band.order_, out, yBase, xOrigin, 0, NextSerial(), contentBottom, designBottom);
    const double h = band.HeightMm();
    if (band.PrintHeight == ReportBand::PrintHeightMode::Static) return h;
    return std::max(h, contentBottom + std::max(0.0, h - designBottom));
}

void ReportGenerator::LayoutList(const std::vector<ReportComponent*>& order, Content& out, double yBase,
                                 double xOrigin, double shift, std::uint64_t serial, double& contentBottom,
                                 double& designBottom)
{
    for (ReportComponent* c : order) {
        LayoutComponent(*c, out, yBase, xOrigin, shift, serial);
        if (!c->Visible) continue;
        contentBottom = std::max(contentBottom, c->printedBottom_);
        designBottom = std::max(designBottom, c->TopMm() + c->HeightMm());
    }
}

void ReportGenerator::LayoutComponent(ReportComponent& c, Content& out, double yBase, double xOrigin,
                                      double shift, std::uint64_t serial)
{
    double top = c.TopMm() + shift;
    if (ReportComponent* target = c.ShiftRelativeTo; target && target->layoutSerial_ == serial) {
        const double gap = std::max(0.0, c.TopMm() - (target->TopMm() + target->HeightMm()));
        top = target->printedBottom_ + gap;
    }
    c.layoutSerial_ = serial;
    c.printedTop_ = top;
    c.printedBottom_ = top;
    if (!c.Visible) return;

    const double x = xOrigin + c.LeftMm();
    const double y = yBase + top;
    const double w = c.WidthMm();
    double height = c.HeightMm();
    switch (c.Kind()) {
    case ComponentKind::Label: {
        auto& label = static_cast<ReportLabel&>(c);
        const double textHeight = LayoutText(label, label.Caption, out, x, y, false);
        if (label.WordWrap && label.Stretch) height = std::max(height, textHeight);
        break;
    }
    case ComponentKind::DBText:
    case ComponentKind::DBMemo: {
        auto& data = static_cast<DataComponent&>(c);
        const double textHeight = LayoutText(data, DataText(data), out, x, y, false);
        if (data.WordWrap && data.Stretch) height = std::max(height, textHeight);
        break;
    }
    case ComponentKind::DBCalc: {
        auto& calc = static_cast<DBCalc&>(c);
        const std::string text =
            calc.DisplayFormat.empty()
                ? FloatToStr(calc.Value(), report_.Format ? *report_.Format : DefaultFormatSettings())
                : FormatFloat(calc.DisplayFormat, calc.Value(),
                              report_.Format ? *report_.Format : DefaultFormatSettings());
        LayoutText(calc, text, out, x, y, false);
        break;
    }
    case ComponentKind::SystemVariable: {
        auto& var = static_cast<SystemVariable&>(c);
        const FormatSettings& fs = c.GetReport()->Format ? *c.GetReport()->Format : DefaultFormatSettings();
        const DateTime when = report_.PrintDateTime();
        std::string text;
        bool pageTotal = false;
        switch (var.VarType) {
        case SystemVarType::PrintDateTime:
            text = var.DisplayFormat.empty() ? DateTimeToStr(when, fs)
                                             : FormatDateTime(var.DisplayFormat, when, fs);
            break;
        case SystemVarType::Date:
            text =
                var.DisplayFormat.empty() ? DateToStr(when, fs) : FormatDateTime(var.DisplayFormat, when, fs);
            break;
        case SystemVarType::Time:
            text =
                FormatDateTime(var.DisplayFormat.empty() ? fs.LongTimeFormat : var.DisplayFormat, when, fs);
            break;
        case SystemVarType::PageNo:
            text = std::to_string(pageNo_);
            break;
        case SystemVarType::PageCount:
            text = "%c";
            pageTotal = true;
            break;
        case SystemVarType::PageNoDesc:
            text = "Page %p of %c";
            pageTotal = true;
            break;
        }
        if (pageTotal && pageCount_ > 0) {
            std::string resolved;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'p' || text[i + 1] == 'c')) {
                    resolved += std::to_string(text[i + 1] == 'p' ? pageNo_ : pageCount_);
                    ++i;
                } else {
                    resolved += text[i];
                }
            }
            text = std::move(resolved);
            pageTotal = false;
        } else if (pageTotal) {
            // The page number is known now; only the total waits for the last page.
            std::string partial;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'p') {
                    partial += std::to_string(pageNo_);
                    ++i;
                } else {
                    partial += text[i];
                }
            }
            text = std::move(partial);
        }
        LayoutText(var, text, out, x, y, pageTotal);
        break;
    }
    case ComponentKind::Image: {
        auto& image = static_cast<ReportImage&>(c);
        const QImage* picture = image.Picture();
        if (!picture || picture->isNull()) break;
        double iw, ih;
        if (image.Stretch && !image.MaintainAspectRatio) {
            iw = w;
            ih = height;
        } else if (image.Stretch) {
            const double scale = std::min(w / picture->width(), height / picture->height());
            iw = picture->width() * scale;
            ih = picture->height() * scale;
        } else {
            const double dpmX = picture->dotsPerMeterX() > 0 ? picture->dotsPerMeterX() : 96 / 0.0254;
            const double dpmY = picture->dotsPerMeterY() > 0 ? picture->dotsPerMeterY() : 96 / 0.0254;
            iw = picture->width() / dpmX * 1000.0;
            ih = picture->height() / dpmY * 1000.0;
        }
        double ix = x, iy = y;
        if (image.Center || (image.Stretch && image.MaintainAspectRatio)) {
            ix = x + (w - iw) / 2;
            iy = y + (height - ih) / 2;
        }
        out.images.push_back({static_cast<float>(ix), static_cast<float>(iy), static_cast<float>(iw),
                              static_cast<float>(ih), static_cast<float>(x), static_cast<float>(y),
                              static_cast<float>(w), static_cast<float>(height), image.SharedPicture()});
        break;
    }
    case ComponentKind::Line: {
        auto& line = static_cast<ReportLine&>(c);
        const double weight = line.Weight * kPtToMm;
        double x1 = x, y1 = y, x2 = x + w, y2 = y;
        switch (line.Position) {
        case LinePosition::Top:
            y1 = y2 = y + weight / 2;
            break;
        case LinePosition::Bottom:
            y1 = y2 = y + height - weight / 2;
            break;
        case LinePosition::Left:
            x1 = x2 = x + weight / 2, y2 = y + height;
            break;
        case LinePosition::Right:
            x1 = x2 = x + w - weight / 2, y2 = y + height;
            break;
        }
        out.lines.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                             static_cast<float>(y2), static_cast<float>(weight), line.Color,
                             static_cast<std::uint8_t>(line.Style)});
        break;
    }
    case ComponentKind::Shape: {
        auto& shape = static_cast<ReportShape&>(c);
        out.rects.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                             static_cast<float>(height), shape.BrushColor, shape.PenColor,
                             static_cast<float>(shape.PenWidth * kPtToMm), shape.Shape});
        out.rectSplittable.push_back(0);
        break;
    }
    case ComponentKind::Region: {
        auto& region = static_cast<Region&>(c);
        if (region.order_.empty() && !region.components_.empty())
            region.order_ = LayoutOrder(region.components_);
        const size_t rectIndex = out.rects.size();
        double bottom = 0, designBottom = 0;
        LayoutList(region.order_, out, yBase, xOrigin, top - c.TopMm(), serial, bottom, designBottom);
        if (region.Stretch && bottom > 0) {
            const double gap = std::max(0.0, c.TopMm() + c.HeightMm() - designBottom);
            height = std::max(height, bottom + gap - top);
        }
        if (qAlpha(region.BrushColor) || qAlpha(region.PenColor)) {
            out.rects.insert(out.rects.begin() + static_cast<std::ptrdiff_t>(rectIndex),
                             RectOp{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                    static_cast<float>(height), region.BrushColor, region.PenColor,
                                    static_cast<float>(region.PenWidth * kPtToMm), ShapeKind::Rectangle});
            out.rectSplittable.insert(out.rectSplittable.begin() + static_cast<std::ptrdiff_t>(rectIndex), 1);
        }
        break;
    }
    case ComponentKind::SubReport: {
        auto& sub = static_cast<SubReport&>(c);
        height = FillChild(sub.ChildReport(), out, y, x);
        break;
    }
    }
    c.printedBottom_ = top + height;
}

int ReportGenerator::FontOf(TextComponent& c)
{
    if (c.fontTable_ != fonts_.get() || !(c.fontCached_ == c.Font)) {
        c.fontIndex_ = fonts_->Add(c.Font);
        if (c.fontIndex_ > TextRun::kFontMask) throw Exception("Too many fonts in one report");
        c.fontTable_ = fonts_.get();
        c.fontCached_ = c.Font;
    }
    return c.fontIndex_;
}

namespace {

// Lines of `text` no wider than `width` (mm): broken between words, or anywhere with `anywhere`.
std::vector<std::string> WrapLines(const FontTable& fonts, int font, const std::string& text, double width,
                                   bool anywhere)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string para = text.substr(pos, end - pos);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        pos = end + 1;
        if (para.empty()) {
            lines.emplace_back();
            if (end == text.size()) break;
            continue;
        }
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            if (anywhere) {
                // Next UTF-8 character.
                size_t n = 1;
                while (i + n < para.size() && (static_cast<unsigned char>(para[i + n]) & 0xC0) == 0x80)
                    ++n;
                std::string candidate = line + para.substr(i, n);
                if (!line.empty() && fonts.WidthMm(font, candidate) > width + kEps) {
                    lines.push_back(std::move(line));
                    line.clear();
                    continue;
                }
                line = std::move(candidate);
                i += n;
            } else {
                size_t wordEnd = para.find(' ', i);
                if (wordEnd == std::string::npos) wordEnd = para.size();
                const std::string word = para.substr(i, wordEnd - i);
                std::string candidate = line.empty() ? word : line + " " + word;
                if (!line.empty() && fonts.WidthMm(font, candidate) > width + kEps) {
                    lines.push_back(std::move(line));
                    line = word;
                } else {
                    line = std::move(candidate);
                }
                i = wordEnd + 1;
            }
        }
        lines.push_back(std::move(line));
        if (end == text.size()) break;
    }
    return lines;
}

} // namespace

double ReportGenerator::LayoutText(TextComponent& c, const std::string& text, Content& out, double x,
                                   double y, bool pageTotal)
{
    const int font = FontOf(c);
    const FontTable& fonts = *fonts_;
    const double boxW = c.WidthMm();
    auto place = [&](const std::string& line, double lineY) {
        const double tw = fonts.WidthMm(font, line);
        const TextPlacement at = PlaceText(x, boxW, c.AutoSize, c.Alignment, tw);
        const double boxX = at.BoxX, width = at.BoxWidth, tx = at.X;
        const bool clip = at.Clip;
        // A page total placed now is placed again once the total is known: exactly so only when the
        // rest of its layout does not depend on its digits.
        if (pageTotal && (c.WordWrap || (c.AutoSize && qAlpha(c.BackgroundColor)))) totalsPlaceable_ = false;
        if (qAlpha(c.BackgroundColor)) {
            out.rects.push_back({static_cast<float>(boxX), static_cast<float>(lineY),
                                 static_cast<float>(width), static_cast<float>(fonts.LineSpacingMm(font)),
                                 c.BackgroundColor, 0, 0, ShapeKind::Rectangle});
            out.rectSplittable.push_back(0);
        }
        if (line.empty()) return;
        Content::Text t{static_cast<float>(tx),
                        static_cast<float>(lineY),
                        static_cast<float>(clip ? width : tw),
                        static_cast<std::uint32_t>(out.text.size()),
                        static_cast<std::uint16_t>(std::min<size_t>(line.size(), 65535)),
                        static_cast<std::uint16_t>(font),
                        -1};
        if (clip && tx < boxX) t.x = static_cast<float>(tx);
        if (pageTotal) {
            t.extra = static_cast<std::int32_t>(out.extras.size());
            out.extras.push_back({x, boxW, c.Alignment, clip, true, c.AutoSize});
        } else if (clip) {
            t.extra = static_cast<std::int32_t>(out.extras.size());
            out.extras.push_back(
                {static_cast<float>(boxX), static_cast<float>(width), c.Alignment, true, false, false});
        }
        out.text.append(line, 0, t.length);
        out.texts.push_back(t);
    };

    if (!c.WordWrap) {
        place(text, y);
        return fonts.LineSpacingMm(font);
    }
    std::vector<std::string> lines = WrapLines(
        fonts, font, text, boxW, c.Kind() == ComponentKind::DBMemo && static_cast<DBMemo&>(c).CharWrap);
    const double spacing = fonts.LineSpacingMm(font);
    size_t count = lines.size();
    if (!c.Stretch)
        count = std::min(count, std::max<size_t>(1, static_cast<size_t>((c.HeightMm() + 0.01) / spacing)));
    for (size_t i = 0; i < count; ++i)
        place(lines[i], y + static_cast<double>(i) * spacing);
    return c.Stretch ? static_cast<double>(count) * spacing : c.HeightMm();
}

DataPipeline* ReportGenerator::PipelineOf(DataComponent& c)
{
    if (c.Pipeline) return c.Pipeline;
    if (!c.PipelineName.empty()) {
        DataPipeline* p = c.GetReport()->FindPipeline(c.PipelineName);
        if (!p) throw Exception("Data pipeline '" + c.PipelineName + "' is not registered");
        c.Pipeline = p;
        return p;
    }
    return StateOf(*c.GetReport()).pipeline;
}

std::string ReportGenerator::GroupNodeText(const ReportGroup& group)
{
    if (group.OutlineText) return group.OutlineText(group);
    DataPipeline* p = StateOf(report_).pipeline;
    if (!p) return group.Name;
    const int index = p->FieldIndex(group.OutlineField.empty() ? group.BreakName : group.OutlineField);
    const Value& v = p->FieldValue(index);
    if (v.IsNull()) return {};
    const FormatSettings& fs = report_.Format ? *report_.Format : DefaultFormatSettings();
    const std::string format = p->FieldDisplayFormat(index);
    if (!format.empty() && (v.Kind() == ValueKind::Integer || v.Kind() == ValueKind::Float))
        return FormatFloat(format, v.AsFloat(), fs);
    return v.AsString(fs);
}

std::string ReportGenerator::DataText(DataComponent& c)
{
    DataPipeline* p = PipelineOf(c);
    if (!p) throw Exception("Component '" + c.Name + "' has no data pipeline");
    if (c.cachedPipeline_ != p || c.cachedIndex_ < 0 || c.cachedIndex_ >= p->FieldCount() ||
        !SameText(p->FieldName(c.cachedIndex_), c.DataField)) {
        c.cachedIndex_ = p->FieldIndex(c.DataField);
        c.cachedPipeline_ = p;
    }
    const Value& v = p->FieldValue(c.cachedIndex_);
    if (v.IsNull()) return {};
    const FormatSettings& fs = c.GetReport()->Format ? *c.GetReport()->Format : DefaultFormatSettings();
    const std::string& format =
        c.DisplayFormat.empty() ? p->FieldDisplayFormat(c.cachedIndex_) : c.DisplayFormat;
    switch (v.Kind()) {
    case ValueKind::Integer:
    case ValueKind::Float:
        if (!format.empty()) return FormatFloat(format, v.AsFloat(), fs);
        break;
    case ValueKind::DateTime:
        return format.empty() ? DateTimeToStr(v.AsDateTime(fs), fs)
                              : FormatDateTime(format, v.AsDateTime(fs), fs);
    default:
        break;
    }
    return v.AsString(fs);
}

double ReportGenerator::FillChild(Report& child, Content& out, double y0, double xOrigin)
{
    if (child.BeforePrint) child.BeforePrint(child);
    BandStream stream(*this, child);
    if (!stream.Start()) return 0;
    DataPipeline* pipeline = StateOf(child).pipeline;
    double y = y0;
    std::vector<std::pair<const ReportGroup*, double>> keepStarts;
    auto print = [&](ReportBand* band) {
        if (!band) return;
        if (band->BeforePrint) band->BeforePrint(*band);
        if (!band->Visible) return;
        y += LayoutBand(*band, out, y, xOrigin);
        if (band->AfterPrint) band->AfterPrint(*band);
    };
    bool headerDone = false;
    Job job;
    while (stream.Next(job)) {
        if (job.hasBookmark && pipeline) pipeline->GotoBookmark(job.bookmark);
        if (job.kind == Job::Reset) {
            RunCalcs(child, true, job.group);
            continue;
        }
        if (job.kind == Job::Accumulate) {
            RunCalcs(child, false, nullptr);
            continue;
        }
        if (!headerDone && job.band->Type() != BandType::Title) {
            headerDone = true;
            print(child.FindBandOfType(BandType::Header));
        }
        if (job.band->Type() == BandType::GroupHeader && job.group->KeepTogether)
            keepStarts.push_back({job.group, y});
        print(job.band);
        if (job.band->Type() == BandType::GroupFooter && !keepStarts.empty() &&
            keepStarts.back().first == job.group) {
            out.keeps.push_back({keepStarts.back().second, y});
            keepStarts.pop_back();
        }
    }
    if (!headerDone) print(child.FindBandOfType(BandType::Header));
    print(child.FindBandOfType(BandType::Footer));
    if (child.AfterPrint) child.AfterPrint(child);
    return y - y0;
}

} // namespace zorva
