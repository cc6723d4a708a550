// The banded report: a pipeline, printer setup in millimetres, bands (title, page header, group
// headers and footers, detail, summary, page footer), groups that break on a pipeline field, and the
// components of each band, found by name.
//
// A report's layout is data (see ReportLayout.h); handler code binds events and changes components
// while the pages are generated. `Print` sends the report to its device type ("Screen", "Printer" or
// "PDF"); `PrintToDevices` generates the pages into the devices attached to it (a viewer's screen
// device among them). Generation is incremental: each page goes to the devices as soon as it is
// complete. Units for values set by code are the report's `Units`; the layout itself is in mm.
// Printing on a printer that its chooser set to PDF output writes through the PDF device, so a PDF
// "printed" from the print dialog is the same file the "PDF" device type writes.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/report/ReportComponents.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace zorva {

class ReportDevice;
class ScreenDevice;
class ReportGroup;

enum class BandType { Title, Header, GroupHeader, Detail, GroupFooter, Summary, Footer };
const char* BandTypeName(BandType type);

class ReportBand {
public:
    ReportBand(Report* report, BandType type) : report_(report), type_(type) {}
    ReportBand(const ReportBand&) = delete;
    ReportBand& operator=(const ReportBand&) = delete;

    BandType Type() const { return type_; }
    Report* GetReport() const { return report_; }
    ReportGroup* Group() const { return group_; }

    std::string Name;
    bool Visible = true;
    // A dynamic band grows with its contents (never below its height); a static one keeps its height.
    enum class PrintHeightMode { Static, Dynamic };
    PrintHeightMode PrintHeight = PrintHeightMode::Static;

    double Height() const;    // report units
    void SetHeight(double v); // report units; may be changed while printing
    double HeightMm() const { return height_; }
    void SetHeightMm(double v) { height_ = v; }

    std::function<void(ReportBand&)> BeforePrint;
    std::function<void(ReportBand&)> AfterPrint;
    // Handler names from the layout, bound by Report::BindHandler.
    std::string BeforePrintHandler, AfterPrintHandler;

    ReportComponent& Add(std::unique_ptr<ReportComponent> component);
    template <class T> T& Add() { return static_cast<T&>(Add(std::make_unique<T>())); }
    const ComponentList& Components() const { return components_; }

private:
    friend class ReportGroup;
    Report* report_;
    BandType type_;
    ReportGroup* group_ = nullptr;
    double height_ = 0;
    ComponentList components_;
};

class ReportGroup {
public:
    ReportGroup(Report* report, std::string name);
    std::string Name;
    // The pipeline field whose change starts a new group (letter case ignored).
    std::string BreakName;
    // Every group starts on a new page.
    bool NewPage = false;
    // A group that does not fit in the rest of the page starts on the next one (where it fits on a page).
    bool KeepTogether = false;
    // The header prints again at the top of each later page of a long group.
    bool ReprintOnSubsequentPage = true;
    // What names the group's node in a viewer's outline: `OutlineText` when set, else the text of
    // the pipeline field `OutlineField` (the break field when empty) on the group's first row.
    std::string OutlineField;
    std::function<std::string(const ReportGroup&)> OutlineText;

    ReportBand& Header() { return *header_; }
    ReportBand& Footer() { return *footer_; }

private:
    friend class Report;
    std::unique_ptr<ReportBand> header_, footer_;
};

enum class Orientation { Portrait, Landscape };

// A panel that a viewer shows beside the pages (the outline, the page thumbnails): offered at all,
// and shown when the viewer opens (the user can hide and show it).
struct ViewerPanelSettings {
    bool Enabled = true;
    bool Visible = true;
};

// Text search over the generated pages in a viewer. `DefaultText` is what the empty find field
// suggests; it is never searched by itself.
struct TextSearchSettings {
    bool Enabled = true;
    std::string DefaultText;
};

struct PrinterSetup {
    std::string PaperName = "A4";
    double PaperWidth = 210.0;  // mm, portrait
    double PaperHeight = 297.0; // mm, portrait
    Orientation PaperOrientation = Orientation::Portrait;
    double MarginTop = 6.35, MarginBottom = 6.35, MarginLeft = 6.35, MarginRight = 6.35; // mm
    std::string DocumentName = "Report";
    std::string PrinterName = "Default";
    int Copies = 1;
    bool Duplex = false;

    // The sheet as printed (landscape swaps the sides), in mm.
    double PageWidth() const;
    double PageHeight() const;
    double PrintableWidth() const { return PageWidth() - MarginLeft - MarginRight; }
    double PrintableHeight() const { return PageHeight() - MarginTop - MarginBottom; }
    // Sets the paper by name: A3, A4, A5, Letter, Legal.
    void SetPaper(const std::string& name);
};

// Where a long job stands, handed to `Report::OnProgress` between pages and between the main
// pipeline's rows. A report with page totals is generated first and its pages written afterwards
// (`Writing`), once their total is known.
struct ReportProgress {
    enum class Stage { Generating, Writing };
    Stage Step = Stage::Generating;
    int PageNo = 0;               // the page being generated or written
    int PageCount = 0;            // pages in all when known (while writing), else 0
    std::int64_t RecordNo = 0;    // main pipeline rows begun so far
    std::int64_t RecordCount = 0; // the main pipeline's rows when it knows them, else 0
};
// Returns false to cancel the job: it stops there, and its devices are told it did not complete.
using ReportProgressHandler = std::function<bool(const ReportProgress&)>;

// Chooses and prepares the printer before a print job; false cancels the job. `showDialog` tells
// whether the report asks the user (its ShowPrintDialog). The default shows QPrintDialog.
using PrinterChooser = std::function<bool(QPrinter& printer, Report& report, bool showDialog)>;
// Replaces the default for every report, for a host that takes each print job in hand (the batch
// run follows its pages); empty restores the print dialog. Tests do not need it: they answer the
// print dialog through the modal seam, as every other modal showing.
void SetDefaultPrinterChooser(PrinterChooser chooser);
PrinterChooser DefaultPrinterChooser();
// The system print dialog (PrintDialog.h), shown when `showDialog` is set.
PrinterChooser PrintDialogChooser();
// Prints `report` on the printer its chooser prepared, under the progress window (ReportProgressForm.h):
// exactly the pages the printer asks for; a printer set to PDF output writes through the PDF device.
// `cached` holds the pages already generated (a viewer's complete page cache) to send instead of
// generating them again. False when the user cancelled the job.
bool PrintOnPrinter(Report& report, QPrinter& printer, const ScreenDevice* cached = nullptr);

class Report {
public:
    explicit Report(std::string name = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    std::string Name;
    DataPipeline* Pipeline = nullptr; // wins over PipelineName
    std::string PipelineName;
    PrinterSetup Setup;
    ReportUnits Units = ReportUnits::Millimeters;
    // "Screen", "Printer" or "PDF" (with PdfFileName).
    std::string DeviceType = "Screen";
    std::string PdfFileName;
    bool ShowPrintDialog = true;
    // Shows the report on screen when it is printed to "Screen" with no viewer attached; when empty
    // the pages go to the report's own page cache.
    std::function<void(Report&)> OnPreview;
    PrinterChooser ChoosePrinter; // empty: the default chooser
    // What a viewer of this report offers beside the pages.
    ViewerPanelSettings OutlineSettings;
    ViewerPanelSettings ThumbnailSettings;
    zorva::TextSearchSettings TextSearchSettings;
    const FormatSettings* Format = nullptr;

    std::function<void(Report&)> BeforePrint;
    std::function<void(Report&)> AfterPrint;
    std::string BeforePrintHandler, AfterPrintHandler;
    // After each page has gone to the devices (`AbsolutePageNo` is its number): progress displays.
    std::function<void(Report&)> OnEndPage;
    // Progress of every job (preview, printer, PDF), with the chance to cancel it.
    ReportProgressHandler OnProgress;
    int AbsolutePageNo() const { return absolutePageNo_; }

    // Bands are created on first use.
    ReportBand& TitleBand();
    ReportBand& HeaderBand();
    ReportBand& DetailBand();
    ReportBand& SummaryBand();
    ReportBand& FooterBand();
    ReportBand* FindBandOfType(BandType type) const;
    ReportGroup& AddGroup(std::string name);
    const std::vector<std::unique_ptr<ReportGroup>>& Groups() const { return groups_; }

    // Names are looked up in this report and every child report, letter case ignored.
    ReportComponent* FindComponent(std::string_view name) const;
    ReportBand* FindBand(std::string_view name) const;
    ReportGroup* FindGroup(std::string_view name) const;
    Report* FindReport(std::string_view name);
    // The component named `name`, of kind T; Exception when there is none or it is of another kind.
    template <class T> T& Component(std::string_view name) const
    {
        T* c = dynamic_cast<T*>(FindComponent(name));
        if (!c) ThrowNoComponent(name);
        return *c;
    }
    ReportBand& Band(std::string_view name) const;

    // Pipelines named in the layout; child reports use the registry of the root report.
    void RegisterPipeline(const std::string& name, DataPipeline* pipeline);
    DataPipeline* FindPipeline(std::string_view name) const;
    // Binds the function to every event the layout names `handler`; returns how many.
    int BindHandler(const std::string& handler, std::function<void(ReportBand&)> fn);
    int BindHandler(const std::string& handler, std::function<void(Report&)> fn);

    Report* Parent() const { return parent_; }
    Report& Root();

    void Print();
    void PrintToDevices();
    // Generates into the given devices (on top of the attached ones' absence; used by Print).
    void PrintTo(const std::vector<ReportDevice*>& devices);
    void AttachDevice(ReportDevice* device);
    void DetachDevice(ReportDevice* device);
    const std::vector<ReportDevice*>& Devices() const { return devices_; }
    // Stops the job running now at the next page or main pipeline row.
    void Cancel() { cancelled_ = true; }
    // The last job ended by a cancel.
    bool Cancelled() const { return cancelled_; }
    bool Printing() const { return printing_; }
    // Pages of the last run to "Screen" without a viewer.
    ScreenDevice& PageCache();
    // Time stamp of the run being generated (or last generated).
    DateTime PrintDateTime() const { return printDateTime_; }

    // Checks names and references of the layout (ShiftRelativeTo cycles, groups' reset). Exception.
    void Validate() const;

private:
    friend void AttachComponent(ReportComponent&, Report*, ReportBand*, Region*);
    [[noreturn]] static void ThrowNoComponent(std::string_view name);
    void SetParent(Report* parent);
    ReportBand& BandSlot(std::unique_ptr<ReportBand>& slot, BandType type);
    void PrintToPrinter();
    // Calls OnProgress; ends the job when it (or `Cancel`) asks to.
    void Progress();

    // Names already looked up (handlers ask for the same components on every band they print), valid
    // while no component has been added anywhere since (`ComponentsAdded`).
    mutable std::map<std::string, ReportComponent*, std::less<>> found_;
    mutable std::uint64_t foundAt_ = 0;
    Report* parent_ = nullptr;
    std::unique_ptr<ReportBand> title_, header_, detail_, summary_, footer_;
    std::vector<std::unique_ptr<ReportGroup>> groups_;
    std::map<std::string, DataPipeline*> pipelines_;
    std::vector<ReportDevice*> devices_;
    std::unique_ptr<ScreenDevice> ownCache_;
    bool cancelled_ = false;
    bool printing_ = false;
    int absolutePageNo_ = 0;
    ReportProgress progress_;
    DateTime printDateTime_;
};

// One walk over a report and its child reports, in one order. The bands go in print order: title,
// page header, group headers (outermost first), detail, group footers (innermost first), summary,
// page footer. In each band its components go depth first through regions, then the child report of
// each sub-report met there, walked the same way. `OnReport` meets the report walked first and each
// child report as the walk enters it. Empty hooks are skipped; a hook that returns false ends the walk.
struct ReportWalk {
    std::function<bool(Report&)> OnReport;
    std::function<bool(ReportBand&)> OnBand;
    std::function<bool(ReportComponent&)> OnComponent;
};
// False when a hook ended the walk.
bool ForEachComponent(const Report& report, const ReportWalk& walk);
bool ForEachComponent(const Report& report, const std::function<bool(ReportComponent&)>& onComponent);

} // namespace zorva
