// Band order: the band prints of one traversal of a report's pipeline (title, group headers,
// details, group footers, summary), the sums they show, and child reports filled inside a band.
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/ReportGeneratorPrivate.h"

namespace zorva {

// Turns a report's rows into a queue of jobs (zero sums, accumulate a row, print a band) and, for
// a child report, carries them out. Start() queues the title and the first row's jobs; after that
// Next() hands jobs out and calls Advance() for another row when the queue runs dry. Sums change
// when a job is carried out, not when it is queued, so a consumer such as FillChild() must take
// jobs in order and move the pipeline to a job's bookmark first. The stream and its consumer share
// that pipeline cursor, which is why the stream remembers its own row in lastRow_.
ReportGenerator::BandStream::BandStream(ReportGenerator& gen, Report& report)
    : gen_(gen), report_(report), state_(gen.StateOf(report))
{
}

// A pipeline with no rows gives false with nothing queued, not even the title. A report without a
// pipeline gets a single pass: title, one accumulate, detail and summary, with no group bands.
bool ReportGenerator::BandStream::Start()
{
    DataPipeline* p = state_.pipeline;
    groupFields_.clear();
    values_.assign(report_.Groups().size(), std::string());
    // A null group zeroes all of the report's sums, including those tied to a group. The state
    // outlives one traversal, so a child report printed again would otherwise continue from its
    // old totals.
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

bool ReportGenerator::BandStream::Next(Job& job)
{
    // One Advance() is enough: a further row queues at least an Accumulate job, so a queue still
    // empty afterwards means the traversal has ended.
    if (queue_.empty()) Advance();
    if (queue_.empty()) return false;
    job = queue_.front();
    queue_.pop_front();
    return true;
}

void ReportGenerator::BandStream::PushBand(ReportBand* band, const ReportGroup* group)
{
    Job job;
    job.band = band;
    job.group = group;
    if (state_.pipeline) {
        // The bookmark is taken when the job is queued, so the cursor must already stand on the
        // row whose values the band shows.
        job.bookmark = state_.pipeline->GetBookmark();
        job.hasBookmark = true;
    }
    queue_.push_back(job);
}

void ReportGenerator::BandStream::PushAccumulate()
{
    Job job;
    job.kind = Job::Accumulate;
    if (state_.pipeline) {
        job.bookmark = state_.pipeline->GetBookmark();
        job.hasBookmark = true;
    }
    queue_.push_back(job);
}

void ReportGenerator::BandStream::ReadValues()
{
    for (size_t i = 0; i < groupFields_.size(); ++i)
        values_[i] = state_.pipeline->FieldValue(groupFields_[i]).AsString();
}

void ReportGenerator::BandStream::StartRow(size_t level)
{
    const auto& groups = report_.Groups();
    // Groups run from outermost to innermost. With three groups and level 1, groups 1 and 2 are
    // reset and get headers while group 0 carries on.
    for (size_t i = level; i < groups.size(); ++i) {
        Job reset;
        reset.kind = Job::Reset;
        reset.group = groups[i].get();
        queue_.push_back(reset);
        PushBand(&groups[i]->Header(), groups[i].get());
    }
    // Queued after the headers and before the detail: a header's sums do not yet include this row,
    // the detail's do.
    PushAccumulate();
    if (auto* detail = report_.FindBandOfType(BandType::Detail)) PushBand(detail, nullptr);
}

void ReportGenerator::BandStream::Footers(size_t level)
{
    const auto& groups = report_.Groups();
    // Innermost footer first. The test compares before it decrements, so the unsigned index stops
    // cleanly at level 0; three groups and level 1 give 2, then 1.
    for (size_t i = groups.size(); i-- > level;)
        PushBand(&groups[i]->Footer(), groups[i].get());
}

void ReportGenerator::BandStream::Finish()
{
    if (auto* summary = report_.FindBandOfType(BandType::Summary)) PushBand(summary, nullptr);
    done_ = true;
}

void ReportGenerator::BandStream::Advance()
{
    DataPipeline* p = state_.pipeline;
    if (done_ || !p) return;
    // The consumer has moved the cursor while printing, so step on from the remembered row, not
    // from wherever the cursor stands.
    p->GotoBookmark(lastRow_);
    p->Next();
    if (p->Eof()) {
        // Footers and summary capture the current bookmark, so go back from the end to the last
        // real row.
        p->GotoBookmark(lastRow_);
        Footers(0);
        Finish();
        return;
    }
    const std::int64_t row = p->GetBookmark();
    size_t level = groupFields_.size();
    // The first changed group, from the outside in, decides the level, and the groups inside it
    // break too even if their values are equal. Going from (A, X) to (B, X) gives level 0 and
    // closes both groups.
    for (size_t i = 0; i < groupFields_.size(); ++i)
        if (p->FieldValue(groupFields_[i]).AsString() != values_[i]) {
            level = i;
            break;
        }
    if (level < groupFields_.size()) {
        // Closing footers must carry the previous row's bookmark and the new headers the new
        // row's, hence the move back and forth.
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

ReportGenerator::ReportState& ReportGenerator::StateOf(Report& report)
{
    for (auto& s : states_)
        if (s->report == &report) return *s;
    // Built on first use and then reused, so the pipeline and the list of sums are settled here.
    // The state is held by pointer, which keeps references such as BandStream's state_ valid when
    // states_ grows.
    auto state = std::make_unique<ReportState>();
    state->report = &report;
    state->pipeline = report.Pipeline;
    if (!state->pipeline && !report.PipelineName.empty()) {
        state->pipeline = report.FindPipeline(report.PipelineName);
        if (!state->pipeline)
            throw Exception("Data pipeline '" + report.PipelineName + "' is not registered");
    }
    // Its own sums only: a child report keeps its own.
    ForEachComponent(report, [&](ReportComponent& c) {
        if (c.Kind() == ComponentKind::DBCalc && c.GetReport() == &report)
            state->calcs.push_back(static_cast<DBCalc*>(&c));
        return true;
    });
    state->calcPipeline.assign(state->calcs.size(), nullptr);
    states_.push_back(std::move(state));
    return *states_.back();
}

void ReportGenerator::RunCalcs(Report& report, bool reset, const ReportGroup* group)
{
    ReportState& state = StateOf(report);
    for (size_t i = 0; i < state.calcs.size(); ++i) {
        DBCalc* calc = state.calcs[i];
        if (reset) {
            // Sums without a ResetGroup are zeroed only by a reset with a null group, so they run
            // through the whole report.
            if (!group || calc->ResetGroup == group) calc->Reset();
        } else if (calc->Calc == CalcType::Count && calc->DataField.empty()) {
            // Counting rows needs no field, so any non-null value will do and no pipeline is
            // looked up.
            calc->Accumulate(Value(0));
        } else {
            DataPipeline* p = PipelineOf(*calc, state.calcPipeline[i]);
            if (!p) throw Exception("Component '" + calc->Name + "' has no data pipeline");
            calc->Accumulate(p->FieldByName(calc->DataField));
        }
    }
}

std::string ReportGenerator::GroupNodeText(const ReportGroup& group)
{
    if (group.OutlineText) return group.OutlineText(group);
    DataPipeline* p = StateOf(report_).pipeline;
    if (!p) return group.Name;
    const int index = p->FieldIndex(group.OutlineField.empty() ? group.BreakName : group.OutlineField);
    const Value& v = p->FieldValue(index);
    if (v.IsNull()) return {};
    const FormatSettings& fs = FormatOf(report_);
    const std::string format = p->FieldDisplayFormat(index);
    if (!format.empty() && (v.Kind() == ValueKind::Integer || v.Kind() == ValueKind::Float))
        return FormatFloat(format, v.AsFloat(), fs);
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
        // Tested after BeforePrint so that a handler can still hide the band. A hidden band takes
        // no height and gets no AfterPrint.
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
        // The column header waits for the first band that is not the title, which places it
        // between the title and the rest.
        if (!headerDone && job.band->Type() != BandType::Title) {
            headerDone = true;
            print(child.FindBandOfType(BandType::Header));
        }
        if (job.band->Type() == BandType::GroupHeader && job.group->KeepTogether)
            keepStarts.push_back({job.group, y});
        print(job.band);
        // Footers arrive innermost first, so the group's start is on top of the stack. A header
        // starting at 10 and a footer ending at 42 record the range 10 to 42.
        if (job.band->Type() == BandType::GroupFooter && !keepStarts.empty() &&
            keepStarts.back().first == job.group) {
            out.keeps.push_back({keepStarts.back().second, y});
            keepStarts.pop_back();
        }
    }
    // Reached without a header when the stream held no band other than a title.
    if (!headerDone) print(child.FindBandOfType(BandType::Header));
    print(child.FindBandOfType(BandType::Footer));
    if (child.AfterPrint) child.AfterPrint(child);
    return y - y0;
}

} // namespace zorva
