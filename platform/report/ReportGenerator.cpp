// Pagination: pages one at a time, the page header and footer, group headers printed again on later
// pages, and the placing of band contents on pages, cut between their operations where they do not
// fit and carried whole to the next page where a group must be kept together.
#include "platform/core/Exceptions.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/ReportGeneratorPrivate.h"

#include <algorithm>

namespace zorva {

// Holds the report by reference, so the report must outlive the generator. The font table is
// shared with each page, so pages stay paintable after the generator is gone.
ReportGenerator::ReportGenerator(Report& report)
    : report_(report), fonts_(std::make_shared<FontTable>()), pending_(std::make_unique<Content>()),
      scratch_(std::make_unique<Content>()), carry_(std::make_unique<Content>()),
      job_(std::make_unique<Job>())
{
}

// Defined here because the unique_ptr members need Content, Job and BandStream complete to destroy
// them; the public header only declares those types.
ReportGenerator::~ReportGenerator() = default;

// The callback returns false to stop the walk at the first component that prints the total; a
// descending page number counts too, as it is derived from the total.
bool ReportGenerator::NeedsPageCount() const
{
    return !ForEachComponent(report_, [](ReportComponent& c) {
        if (c.Kind() != ComponentKind::SystemVariable) return true;
        const auto type = static_cast<SystemVariable&>(c).VarType;
        return type != SystemVarType::PageCount && type != SystemVarType::PageNoDesc;
    });
}

// Runs on the first NextPage, not in the constructor, so handlers can still be set after
// construction. BeforePrint fires before the stream looks for the first row.
void ReportGenerator::Start()
{
    started_ = true;
    StateOf(report_);
    if (report_.BeforePrint) report_.BeforePrint(report_);
    stream_ = std::make_unique<BandStream>(*this, report_);
    empty_ = !stream_->Start();
}

// Builds one page: header, reprinted group headers, carried operations, then jobs until one
// reports that the page is full, and the footer last. An unfinished job stays in job_ and resumes
// on the next call.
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
    // With no positive room, the forced cut in Emit would never move forward and the pages would
    // not end.
    if (limit_ - y_ < 1.0) throw Exception("The page header and footer leave no room for the report's bands");

    if (pageNo_ > 1) {
        // openGroups_ runs from the outermost group inwards. After a kept group is carried, the
        // limit leaves out the groups opened since its header began: with one group open before
        // it, only that one is reprinted, as the carried operations already include the kept
        // header.
        const size_t n = std::min(reprintLimit_, openGroups_.size());
        const auto& groups = report_.Groups();
        for (size_t i = 0; i < n; ++i) {
            ReportGroup& g = *groups[static_cast<size_t>(openGroups_[i])];
            if (g.ReprintOnSubsequentPage) PrintFixedBand(&g.Header(), y_, true);
        }
    }
    reprintLimit_ = SIZE_MAX;
    // Taken below the reprinted headers, so a band right under them counts as being at the top of
    // the page.
    bodyTop_ = y_;
    bodyStarted_ = false;
    // The height is tested as well, because a carried group may take up space without drawing
    // anything.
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
            if (job_->kind == Job::Accumulate && OnMainRow) OnMainRow();
        }
        if (!RunJob()) {
            // Must come before the footer: it truncates the page's lists back to the mark, which
            // would drop footer operations added earlier.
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

// Lays out into scratch_ because pending_ may still hold the rest of a band cut on the previous
// page. The band is placed whole, with no check against limit_. BeforePrint runs before Visible is
// read, so a handler can hide the band, which then takes no height.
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

// Returns true when the job is finished, and false when the page must end and the same job has to
// run again on the next one.
bool ReportGenerator::RunJob()
{
    Job& job = *job_;
    if (job.kind == Job::Reset) {
        RunCalcs(report_, true, job.group);
        return true;
    }
    if (job.kind == Job::Accumulate) {
        // Sums must read the row this step was queued for, wherever the pipeline stands now.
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
        // Leaves before jobStarted_ is set and before BeforePrint, so the next page starts this
        // band afresh and the event fires once. bodyStarted_ prevents a blank page when nothing
        // but headers or the title has printed.
        if (band.Type() == BandType::GroupHeader && job.group->NewPage && bodyStarted_) return false;
        if (band.BeforePrint) band.BeforePrint(band);
        if (!band.Visible) {
            // Hidden group bands still open and close their group, so that headers and footers
            // stay paired in openGroups_.
            if (band.Type() == BandType::GroupHeader) openGroups_.push_back(groupIndex());
            if (band.Type() == BandType::GroupFooter && !openGroups_.empty()) openGroups_.pop_back();
            return true;
        }
        pending_->Clear();
        pending_->height = LayoutBand(band, *pending_, 0, report_.Setup.MarginLeft);
        offset_ = 0;
        jobStarted_ = true;
        // Read now, while the pipeline is on the group's row; the header may only land on a later
        // page.
        if (band.Type() == BandType::GroupHeader) groupText_ = GroupNodeText(*job.group);
        // Marks the page's list sizes so that everything added from here on can be moved. A group
        // already at the top gains nothing from moving, so it gets no mark.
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
    // When Emit defers the whole header, offset_ stays 0, so nothing is recorded here and
    // groupText_ is kept for the next page.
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

// Moves all that was placed since the mark into carry_, relative to the group's top. With the mark
// at 200 mm and y_ at 250, a text at 212 is stored at 12 and carryHeight_ is 50. The mark is
// cleared first, so a group longer than a page moves once and then breaks normally.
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
            // A run's Extra counts from 1, since EmitRange stores the list's size after adding the
            // entry.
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
        // Keeps this list as long as rects, which EmitRange reads by the same index.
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

// Places what fits and advances `offset` past it; true once nothing remains. With a body from 20
// to 270 mm and y_ at 240, a 50 mm band moves whole to the next page, while a 300 mm one, if no
// item straddles a cut, prints 30, 250 and 20 mm on three pages.
bool ReportGenerator::Emit(Content& content, double& offset)
{
    const double avail = limit_ - y_;
    const double remaining = content.height - offset;
    if (remaining <= avail + kEps) {
        // The first part starts at minus infinity so that operations reaching above the band's top
        // are not lost.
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

// Raises the cut to the top of whatever straddles it, and repeats because the new cut may cross
// something else: from 30, a picture at 28 to 32 gives 28, then a text at 25 to 29 gives 25. A
// result equal to `from` tells Emit that nothing fits.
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
        // A range taller than a page's body cannot be kept whole, so it is ignored.
        for (const auto& [k0, k1] : content.keeps)
            if (k1 - k0 <= freshCapacity) consider(k0, k1);
    }
    return cut;
}

// Copies the operations whose top lies in [from, to), so one exactly on the cut prints once, on
// the later page. `content` stays unchanged for the parts still to come.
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
            // A region's box is trimmed to the range: one from 10 to 50 mm cut at 30 prints as 10
            // to 30, then 30 to 50.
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
        // Selected by the clip box, the same extent ChooseCut keeps whole.
        if (!in(im.ClipY)) continue;
        ImageOp op = im;
        op.Y = static_cast<float>(im.Y + dy);
        op.ClipY = static_cast<float>(im.ClipY + dy);
        page.Images.push_back(op);
    }
}

} // namespace zorva
