// The report object: bands, groups, names, pipelines, handlers and the print entry points.
#include "platform/report/Report.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportProgressForm.h"
#include "platform/report/ReportSpool.h"

#include <QPrinter>

#include <algorithm>
#include <exception>
#include <functional>
#include <set>

namespace zorva {

// The switch has no default; a value outside the enumeration falls through to the empty string, so
// callers get a valid C string rather than a null pointer.
const char* BandTypeName(BandType type)
{
    switch (type) {
    case BandType::Title:
        return "title";
    case BandType::Header:
        return "header";
    case BandType::GroupHeader:
        return "groupHeader";
    case BandType::Detail:
        return "detail";
    case BandType::GroupFooter:
        return "groupFooter";
    case BandType::Summary:
        return "summary";
    case BandType::Footer:
        return "footer";
    }
    return "";
}

// height_ is kept in millimetres and converted on the way in and out. Changing the report's Units
// therefore changes the number returned here but not the physical height of the band.
double ReportBand::Height() const
{
    return MmToUnits(report_->Units, height_);
}
void ReportBand::SetHeight(double v)
{
    height_ = UnitsToMm(report_->Units, v);
}

ReportComponent& ReportBand::Add(std::unique_ptr<ReportComponent> component)
{
    // The component must be attached while the pointer still holds it, because the next step moves
    // it away. The band owns it from then on, and the reference returned refers to the component
    // itself, not to the list slot.
    AttachComponent(*component, report_, this, nullptr);
    components_.push_back(std::move(component));
    return *components_.back();
}

ReportGroup::ReportGroup(Report* report, std::string name)
    : Name(std::move(name)), header_(std::make_unique<ReportBand>(report, BandType::GroupHeader)),
      footer_(std::make_unique<ReportBand>(report, BandType::GroupFooter))
{
    // Both bands keep a plain pointer back to the group, so a group must stay at the address where
    // it was built. Report::AddGroup ensures this by holding groups through unique_ptr.
    header_->group_ = this;
    footer_->group_ = this;
}

// PaperWidth and PaperHeight describe the sheet upright, and landscape swaps them on reading. A4
// is stored as 210 by 297, so in landscape the page is 297 wide and 210 high.
double PrinterSetup::PageWidth() const
{
    return PaperOrientation == Orientation::Portrait ? PaperWidth : PaperHeight;
}
double PrinterSetup::PageHeight() const
{
    return PaperOrientation == Orientation::Portrait ? PaperHeight : PaperWidth;
}

// Takes over the table's own spelling of the name together with the size, and leaves
// PaperOrientation alone. An unknown name throws before anything is assigned, so the previous
// paper stays in force.
void PrinterSetup::SetPaper(const std::string& name)
{
    static const struct {
        const char* name;
        double w, h;
    } papers[] = {{"A3", 297, 420},
                  {"A4", 210, 297},
                  {"A5", 148, 210},
                  {"Letter", 215.9, 279.4},
                  {"Legal", 215.9, 355.6}};
    for (const auto& p : papers)
        if (SameText(name, p.name)) {
            PaperName = p.name;
            PaperWidth = p.w;
            PaperHeight = p.h;
            return;
        }
    throw Exception("Unknown paper \"" + name + "\"");
}

namespace {
PrinterChooser& DefaultChooserOverride()
{
    static PrinterChooser chooser;
    return chooser;
}
} // namespace

// Passing an empty function removes the override, since DefaultPrinterChooser tests it before use
// and falls back to PrintDialogChooser.
void SetDefaultPrinterChooser(PrinterChooser chooser)
{
    DefaultChooserOverride() = std::move(chooser);
}

PrinterChooser DefaultPrinterChooser()
{
    return DefaultChooserOverride() ? DefaultChooserOverride() : PrintDialogChooser();
}

Report::Report(std::string name) : Name(std::move(name))
{
}
Report::~Report() = default;

// Units, Setup and Format are copied once, here. A later change on the parent does not reach the
// child, so set the parent up first. `parent` must not be null.
void Report::SetParent(Report* parent)
{
    parent_ = parent;
    Units = parent->Units;
    Setup = parent->Setup;
    Format = parent->Format;
}

Report& Report::Root()
{
    Report* r = this;
    while (r->parent_)
        r = r->parent_;
    return *r;
}

// Creates the band on first request. Calling TitleBand() and its siblings therefore adds an empty
// band to a report that had none; use FindBandOfType to ask without creating.
ReportBand& Report::BandSlot(std::unique_ptr<ReportBand>& slot, BandType type)
{
    if (!slot) slot = std::make_unique<ReportBand>(this, type);
    return *slot;
}

ReportBand& Report::TitleBand()
{
    return BandSlot(title_, BandType::Title);
}
ReportBand& Report::HeaderBand()
{
    return BandSlot(header_, BandType::Header);
}
ReportBand& Report::DetailBand()
{
    return BandSlot(detail_, BandType::Detail);
}
ReportBand& Report::SummaryBand()
{
    return BandSlot(summary_, BandType::Summary);
}
ReportBand& Report::FooterBand()
{
    return BandSlot(footer_, BandType::Footer);
}

ReportBand* Report::FindBandOfType(BandType type) const
{
    switch (type) {
    case BandType::Title:
        return title_.get();
    case BandType::Header:
        return header_.get();
    case BandType::Detail:
        return detail_.get();
    case BandType::Summary:
        return summary_.get();
    case BandType::Footer:
        return footer_.get();
    // Group headers and footers belong to their ReportGroup and there may be several, so no single
    // band can answer for those types.
    default:
        return nullptr;
    }
}

// The order of calls is the nesting order, outermost group first: WalkReport visits headers in
// this order and footers in reverse. The returned reference survives later additions, because the
// list holds pointers.
ReportGroup& Report::AddGroup(std::string name)
{
    groups_.push_back(std::make_unique<ReportGroup>(this, std::move(name)));
    return *groups_.back();
}

namespace {

bool WalkReport(Report& report, const ReportWalk& walk);

// A band's components depth first through regions; the child reports met are walked after them.
bool WalkComponents(const ComponentList& list, const ReportWalk& walk, std::vector<Report*>& children)
{
    for (auto& c : list) {
        if (walk.OnComponent && !walk.OnComponent(*c)) return false;
        if (c->Kind() == ComponentKind::Region) {
            if (!WalkComponents(static_cast<Region&>(*c).Components(), walk, children)) return false;
        } else if (c->Kind() == ComponentKind::SubReport) {
            children.push_back(&static_cast<SubReport&>(*c).ChildReport());
        }
    }
    return true;
}

// Visits the report, then its bands in print order, descending into the child reports of a band
// before going on to the next band. A callback left empty is skipped and counts as consent to
// continue.
bool WalkReport(Report& report, const ReportWalk& walk)
{
    if (walk.OnReport && !walk.OnReport(report)) return false;
    auto walkBand = [&](ReportBand* band) {
        if (!band) return true;
        if (walk.OnBand && !walk.OnBand(*band)) return false;
        std::vector<Report*> children;
        if (!WalkComponents(band->Components(), walk, children)) return false;
        for (Report* child : children)
            if (!WalkReport(*child, walk)) return false;
        return true;
    };
    const auto& groups = report.Groups();
    for (BandType t : {BandType::Title, BandType::Header})
        if (!walkBand(report.FindBandOfType(t))) return false;
    for (auto& g : groups)
        if (!walkBand(&g->Header())) return false;
    if (!walkBand(report.FindBandOfType(BandType::Detail))) return false;
    // Footers close in the opposite order to the headers. With groups A and B the walk goes header
    // A, header B, detail, footer B, footer A.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        if (!walkBand(&(*it)->Footer())) return false;
    for (BandType t : {BandType::Summary, BandType::Footer})
        if (!walkBand(report.FindBandOfType(t))) return false;
    return true;
}

} // namespace

// The report is taken as const, yet callbacks receive modifiable objects; BindHandler relies on
// this to store functions in the bands and reports it meets.
bool ForEachComponent(const Report& report, const ReportWalk& walk)
{
    return WalkReport(const_cast<Report&>(report), walk);
}

bool ForEachComponent(const Report& report, const std::function<bool(ReportComponent&)>& onComponent)
{
    ReportWalk walk;
    walk.OnComponent = onComponent;
    return ForEachComponent(report, walk);
}

namespace {

ReportWalk WalkBands(std::function<bool(ReportBand&)> onBand)
{
    ReportWalk walk;
    walk.OnBand = std::move(onBand);
    return walk;
}

ReportWalk WalkReports(std::function<bool(Report&)> onReport)
{
    ReportWalk walk;
    walk.OnReport = std::move(onReport);
    return walk;
}

} // namespace

// Looks in a cache of earlier answers before walking the whole report, child reports included.
// With duplicate names, the first component in walk order wins. Although const, it writes to the
// cache, so calls on one report must not overlap between threads.
ReportComponent* Report::FindComponent(std::string_view name) const
{
    // The cache is valid for one value of ComponentsAdded. When that value has moved on, the kept
    // answers are dropped, because a new component may come earlier in the walk under the same
    // name.
    if (foundAt_ != ComponentsAdded()) {
        found_.clear();
        foundAt_ = ComponentsAdded();
    }
    // A kept answer holds while its component still has that name (names may be changed by code).
    if (const auto it = found_.find(name); it != found_.end() && SameText(it->second->Name, name))
        return it->second;
    ReportComponent* found = nullptr;
    ForEachComponent(*this, [&](ReportComponent& c) {
        if (SameText(c.Name, name)) found = &c;
        return !found;
    });
    // A miss is not kept, so asking repeatedly for a name that does not exist walks the report
    // each time.
    if (found) found_[std::string(name)] = found;
    return found;
}

ReportBand* Report::FindBand(std::string_view name) const
{
    ReportBand* found = nullptr;
    ForEachComponent(*this, WalkBands([&](ReportBand& band) {
        if (SameText(band.Name, name)) found = &band;
        return !found;
    }));
    return found;
}

// Compares a report's own groups before those of its child reports. The inner loop does not break,
// so the test on `found` is what keeps the first match from being replaced by a later duplicate.
ReportGroup* Report::FindGroup(std::string_view name) const
{
    ReportGroup* found = nullptr;
    ForEachComponent(*this, WalkReports([&](Report& r) {
        for (auto& g : r.groups_)
            if (!found && SameText(g->Name, name)) found = g.get();
        return !found;
    }));
    return found;
}

// The walk begins with this report, so it can return itself when the name matches.
Report* Report::FindReport(std::string_view name)
{
    Report* found = nullptr;
    ForEachComponent(*this, WalkReports([&](Report& r) {
        if (SameText(r.Name, name)) found = &r;
        return !found;
    }));
    return found;
}

// For callers that require the band: a missing name throws, where FindBand returns null.
ReportBand& Report::Band(std::string_view name) const
{
    ReportBand* band = FindBand(name);
    if (!band) throw Exception("Report band '" + std::string(name) + "' not found");
    return *band;
}

void Report::ThrowNoComponent(std::string_view name)
{
    throw Exception("Report component '" + std::string(name) + "' not found");
}

// Entries live in the root report, so a parent and its child reports share one set of names.
// Register after SetParent: an entry made before it stays in the child's own map, where
// FindPipeline no longer looks. The same name registered again replaces the earlier pipeline, and
// only a plain pointer is stored, so the pipeline must outlive its use.
void Report::RegisterPipeline(const std::string& name, DataPipeline* pipeline)
{
    Root().pipelines_[UpperAscii(name)] = pipeline;
}

DataPipeline* Report::FindPipeline(std::string_view name) const
{
    const Report* root = this;
    while (root->parent_)
        root = root->parent_;
    const auto it = root->pipelines_.find(UpperAscii(name));
    return it == root->pipelines_.end() ? nullptr : it->second;
}

// Gives `fn` to every band, in child reports too, that names this handler. The result counts
// bindings rather than bands: a band naming it both before and after printing adds 2, and 0 means
// nothing asked for it.
int Report::BindHandler(const std::string& handler, std::function<void(ReportBand&)> fn)
{
    int bound = 0;
    ForEachComponent(*this, WalkBands([&](ReportBand& band) {
        if (SameText(band.BeforePrintHandler, handler)) band.BeforePrint = fn, ++bound;
        if (SameText(band.AfterPrintHandler, handler)) band.AfterPrint = fn, ++bound;
        return true;
    }));
    return bound;
}

int Report::BindHandler(const std::string& handler, std::function<void(Report&)> fn)
{
    int bound = 0;
    ForEachComponent(*this, WalkReports([&](Report& r) {
        if (SameText(r.BeforePrintHandler, handler)) r.BeforePrint = fn, ++bound;
        if (SameText(r.AfterPrintHandler, handler)) r.AfterPrint = fn, ++bound;
        return true;
    }));
    return bound;
}

void Report::Validate() const
{
    const double w = Setup.PageWidth(), h = Setup.PageHeight();
    // Exactly 650 mm is still accepted. The sizes are those after orientation has been applied.
    if (w <= 0 || h <= 0 || w > 650 || h > 650)
        throw Exception("Paper size out of range (up to 650 mm a side)");
    if (Setup.PrintableWidth() <= 0 || Setup.PrintableHeight() <= 0)
        throw Exception("The margins leave no room on the page");
    ForEachComponent(*this, [&](ReportComponent& c) {
        // Follows the chain of ShiftRelativeTo and remembers the components passed. If A shifts
        // relative to B and B to A, the set goes from {A} to {A, B}, and meeting A again fails to
        // insert and throws. Without the set this loop would not end on such a chain.
        std::set<const ReportComponent*> seen{&c};
        for (const ReportComponent* s = c.ShiftRelativeTo; s; s = s->ShiftRelativeTo)
            if (!seen.insert(s).second)
                throw Exception("Component '" + c.Name + "' shifts relative to itself through '" + s->Name +
                                "'");
        return true;
    });
}

// The device is created on first use and belongs to the report, so the reference is good for as
// long as the report exists.
ScreenDevice& Report::PageCache()
{
    if (!ownCache_) {
        ownCache_ = std::make_unique<ScreenDevice>();
        ownCache_->ProcessEventsWhileGenerating = false;
    }
    return *ownCache_;
}

// Null and a device already attached are ignored; a duplicate would receive every page twice. The
// list does not own its devices, so detach one before destroying it.
void Report::AttachDevice(ReportDevice* device)
{
    if (device && std::find(devices_.begin(), devices_.end(), device) == devices_.end())
        devices_.push_back(device);
}

void Report::DetachDevice(ReportDevice* device)
{
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

// With nothing attached the pages go to the report's own cache. Otherwise the job gets a copy of
// the list, so a handler that attaches or detaches a device meanwhile does not disturb the loops
// in PrintTo.
void Report::PrintToDevices()
{
    if (devices_.empty())
        PrintTo({&PageCache()});
    else
        PrintTo(std::vector<ReportDevice*>(devices_));
}

namespace {
// Ends a job that was asked to stop; PrintTo catches it, as a cancel is no error.
struct JobCancelled {};
} // namespace

// Once cancelled_ is set, OnProgress is not asked again and every further call throws. Call it
// only from inside PrintTo's try block, since the exception has to be caught there.
void Report::Progress()
{
    if (!cancelled_ && OnProgress && !OnProgress(progress_)) cancelled_ = true;
    if (cancelled_) throw JobCancelled{};
}

// Runs one job over the given devices: start them, generate and deliver pages by one of three
// routes depending on how page totals can be filled in, then end them. A cancel returns normally
// after EndJob(false); any other failure ends the devices the same way and is thrown on to the
// caller.
void Report::PrintTo(const std::vector<ReportDevice*>& devices)
{
    if (parent_) throw Exception("A child report prints only inside its parent");
    // A handler may let events run while pages are generated; a second request meanwhile is the same job.
    if (printing_) return;
    Validate();
    printing_ = true;
    cancelled_ = false;
    // Clears the flag on every way out, exceptions included; left set, it would make later print
    // requests return without doing anything.
    struct Done {
        Report* r;
        ~Done() { r->printing_ = false; }
    } done{this};

    // Read once per job, so a second run over the report carries the same time as the first.
    printDateTime_ = DateTime::Now();
    // The data is read as one view from the first page to the last (DataPipeline::BeginRun); on a
    // failure the view is let go with it.
    struct DataRun {
        DataPipeline* pipeline;
        ~DataRun()
        {
            // Runs on failure or cancel, possibly while another exception is unwinding. An
            // exception leaving a destructor would end the program, so it is swallowed here.
            if (!pipeline) return;
            try {
                pipeline->EndRun();
            } catch (...) {
            }
        }
        void End()
        {
            // The pointer is cleared before the call, so if EndRun throws, the destructor does not
            // call it a second time. Unlike the destructor, this path lets the error out.
            DataPipeline* p = pipeline;
            pipeline = nullptr;
            if (p) p->EndRun();
        }
    } dataRun{Pipeline ? Pipeline : PipelineName.empty() ? nullptr : FindPipeline(PipelineName)};
    if (dataRun.pipeline) dataRun.pipeline->BeginRun();
    ReportGenerator generator(*this);
    const DataPipeline* main = Pipeline ? Pipeline : FindPipeline(PipelineName);
    progress_ = ReportProgress{};
    progress_.RecordCount = main ? main->KnownRecordCount() : 0;
    auto onRow = [this] {
        ++progress_.RecordNo;
        Progress();
    };
    generator.OnMainRow = onRow;
    std::vector<ReportDevice*> started;
    // Every started device hears how the job ended, even when one of them fails to end it.
    auto endJobs = [&](bool completed) {
        // Keeps the first error, goes on to the remaining devices and rethrows at the end.
        // `started` is emptied before that, so when the catch blocks below call endJobs again, no
        // device is told twice.
        std::exception_ptr first;
        for (ReportDevice* d : started) {
            try {
                d->EndJob(completed);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        started.clear();
        if (first) std::rethrow_exception(first);
    };
    try {
        for (ReportDevice* d : devices) {
            d->StartJob(*this);
            // Added only after StartJob has returned: a device that failed to start gets no
            // EndJob.
            started.push_back(d);
        }
        auto deliver = [&](std::shared_ptr<ReportPage> page) {
            for (ReportDevice* d : devices)
                d->ReceivePage(page);
            // The number must be read before this reference to the page is released. Releasing it
            // before OnEndPage means the handler does not keep alive a page the devices have
            // already finished with.
            absolutePageNo_ = page->PageNo;
            page.reset();
            if (OnEndPage) OnEndPage(*this);
        };
        // Generates the next page (its rows tell the progress display as they begin), then tells it
        // the page is done: the point between pages where a job may stop.
        auto next = [&](ReportGenerator& g) {
            progress_.Step = ReportProgress::Stage::Generating;
            // PageNo is raised before generating, so progress calls made for rows already show the
            // page being built. When no page comes, it is put back: after 12 pages it goes to 13
            // and returns to 12.
            const int done = progress_.PageNo;
            ++progress_.PageNo;
            std::shared_ptr<ReportPage> page = g.NextPage();
            if (!page) {
                progress_.PageNo = done;
                return page;
            }
            Progress();
            return page;
        };
        // The screen fills page totals in when its last page exists, so page 1 shows at once. Devices
        // that write pages as they come get them once the total is known: the report is generated once,
        // its pages set aside until the last one exists, then sent with their totals filled in.
        bool streaming = false, openTotals = true;
        // `streaming` needs one device that is not a screen; `openTotals` needs every device to be
        // a non-screen one that takes open totals. A screen printed together with such a device
        // gives true and false, which leads to the spool route below.
        for (ReportDevice* d : devices) {
            const bool screen = dynamic_cast<ScreenDevice*>(d) != nullptr;
            streaming |= !screen;
            openTotals &= !screen && d->TakesOpenPageTotals();
        }
        absolutePageNo_ = 0;
        // A page total whose layout depends on its digits: a second run that knows the total
        // (handlers run twice, as in any two-pass report).
        auto secondRun = [&](int pageCount) {
            // A fresh generator starts the report over, so the page and record counters go back to
            // zero as well; otherwise progress would count the rows of both runs.
            ReportGenerator second(*this);
            second.SetPageCount(pageCount);
            second.OnMainRow = onRow;
            progress_.PageNo = 0;
            progress_.RecordNo = 0;
            progress_.PageCount = pageCount;
            for (;;) {
                std::shared_ptr<ReportPage> page = next(second);
                if (!page) break;
                deliver(std::move(page));
            }
        };
        if (streaming && openTotals && generator.NeedsPageCount()) {
            // Devices that fill page totals in at the end get each page as it is generated.
            int pageCount = 0;
            bool placeable = true;
            for (;;) {
                std::shared_ptr<ReportPage> page = next(generator);
                if (!page) break;
                ++pageCount;
                // Once false it stays false. Generation still continues to the end, because the
                // second run needs the total, but further pages are no longer delivered.
                placeable = placeable && generator.PageTotalsPlaceable();
                if (placeable) deliver(std::move(page));
            }
            if (placeable) {
                for (ReportDevice* d : devices)
                    d->PageCountKnown(pageCount);
            } else {
                // What was written is dropped, and the devices start again for the second run.
                auto restart = started;
                endJobs(false);
                for (ReportDevice* d : restart) {
                    d->StartJob(*this);
                    started.push_back(d);
                }
                // OnEndPage has already run for the pages delivered before the restart, and it
                // runs again for those of the second run, with absolutePageNo_ counting from the
                // beginning.
                absolutePageNo_ = 0;
                secondRun(pageCount);
            }
        } else if (streaming && generator.NeedsPageCount()) {
            PageSpool spool;
            int pageCount = 0;
            for (;;) {
                std::shared_ptr<ReportPage> page = next(generator);
                if (!page) break;
                ++pageCount;
                if (generator.PageTotalsPlaceable()) spool.Add(*page);
            }
            if (generator.PageTotalsPlaceable()) {
                progress_.Step = ReportProgress::Stage::Writing;
                progress_.PageCount = pageCount;
                // Pages are read back one at a time and completed just before delivery. With 12
                // pages, i runs from 0 to 11, progress shows 1 to 12, and each page is resolved
                // with 12.
                for (int i = 0; i < pageCount; ++i) {
                    progress_.PageNo = i + 1;
                    Progress();
                    std::shared_ptr<ReportPage> page = spool.Read(i);
                    page->ResolvePageTotals(pageCount);
                    deliver(std::move(page));
                }
            } else {
                // The spooled pages are dropped undelivered, so unlike the route above no device
                // has to be restarted.
                secondRun(pageCount);
            }
        } else {
            // Reached when no page total is needed, or when the devices are all screens: each page
            // is delivered as soon as it is generated.
            for (;;) {
                std::shared_ptr<ReportPage> page = next(generator);
                if (!page) break;
                deliver(std::move(page));
            }
        }
        // Ends the data view inside the try block, so an error there makes the devices hear
        // EndJob(false), not a completed job.
        dataRun.End();
    } catch (const JobCancelled&) {
        endJobs(false);
        return;
    } catch (...) {
        try {
            endJobs(false);
        } catch (...) {
            // The first error is the one the user must see.
        }
        throw;
    }
    // Stands outside the try block: an error while completing goes straight to the caller, after
    // every started device has been told.
    endJobs(true);
}

// Chooses the output by DeviceType. For the screen, an attached screen device comes first, then
// OnPreview, then the report's own cache. When a screen is attached, the job goes to all attached
// devices, not to the screen alone.
void Report::Print()
{
    if (SameText(DeviceType, "Screen")) {
        bool attachedScreen = false;
        for (ReportDevice* d : devices_)
            attachedScreen |= dynamic_cast<ScreenDevice*>(d) != nullptr;
        if (attachedScreen)
            PrintToDevices();
        else if (OnPreview)
            OnPreview(*this);
        else
            PrintTo({&PageCache()});
    } else if (SameText(DeviceType, "Printer")) {
        PrintToPrinter();
    } else if (SameText(DeviceType, "PDF")) {
        if (PdfFileName.empty()) throw Exception("No file name for the PDF output");
        PdfDevice pdf(QString::fromStdString(PdfFileName));
        PrintTo({&pdf});
    } else {
        throw Exception("Unknown device type \"" + DeviceType + "\"");
    }
}

void Report::PrintToPrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    // The report's paper settings are applied before the chooser runs, so they are its starting
    // point and whatever it changes on the printer prevails. A refusal returns quietly without
    // printing.
    ApplySetup(printer, Setup);
    const PrinterChooser chooser = ChoosePrinter ? ChoosePrinter : DefaultPrinterChooser();
    if (!chooser(printer, *this, ShowPrintDialog)) return;
    PrintOnPrinter(*this, printer);
}

// A printer set to write a named PDF file is served by PdfDevice; other output goes through
// PrinterDevice. With `cached`, the pages that screen device holds are sent and PrintTo is not
// called.
bool PrintOnPrinter(Report& report, QPrinter& printer, const ScreenDevice* cached)
{
    std::unique_ptr<ReportDevice> device;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        auto pdf = std::make_unique<PdfDevice>(printer.outputFileName());
        const QPrinter* chosen = &printer;
        // PdfDevice does not draw on the QPrinter, so the page range chosen there is passed on as
        // a filter. The filter keeps a pointer to `printer`, which outlives the device because the
        // device is local to this function.
        pdf->SetPages([chosen](int pageNo) { return PrinterWantsPage(*chosen, pageNo); });
        device = std::move(pdf);
    } else {
        device = std::make_unique<PrinterDevice>(&printer);
    }
    return RunWithProgress(report, [&] {
        if (cached)
            cached->SendTo(*device, report);
        else
            report.PrintTo({device.get()});
    });
}

} // namespace zorva
