// Components: geometry in the report's units, calculated values, regions and sub-reports.
#include "platform/report/ReportComponents.h"

#include "platform/report/Report.h"

#include <algorithm>
#include <atomic>

namespace zorva {

// Holds component geometry in millimetres and converts to the report's units at the unit-based
// getters and setters. AttachComponent() supplies the report that decides those units and passes
// the links down through nested regions, so a component should be attached before its unit-based
// setters are used. Calculated values are gathered row by row with Accumulate() and read with
// Value() at any point between resets.
double UnitsToMm(ReportUnits units, double value)
{
    switch (units) {
    case ReportUnits::Inches:
        return value * 25.4;
    case ReportUnits::Points:
        return value * 25.4 / 72.0;
    case ReportUnits::Millimeters:
        break;
    }
    return value;
}

double MmToUnits(ReportUnits units, double mm)
{
    switch (units) {
    case ReportUnits::Inches:
        return mm / 25.4;
    case ReportUnits::Points:
        return mm * 72.0 / 25.4;
    case ReportUnits::Millimeters:
        break;
    }
    return mm;
}

ReportComponent::~ReportComponent() = default;

namespace {
ReportUnits UnitsOf(const Report* report)
{
    // Without a report the numbers count as millimetres: SetLeft(1) before attaching to a report
    // in inches stores 1 mm, not 25.4.
    return report ? report->Units : ReportUnits::Millimeters;
}
} // namespace

double ReportComponent::WidthMm() const
{
    // Reaches from the left edge to the end of the printable width: 190 mm printable and a left of
    // 10 give 180. The stored width_ is ignored meanwhile.
    if (ParentWidth && report_) return report_->Setup.PrintableWidth() - left_;
    return width_;
}

double ReportComponent::Left() const
{
    return MmToUnits(UnitsOf(report_), left_);
}
double ReportComponent::Top() const
{
    return MmToUnits(UnitsOf(report_), top_);
}
double ReportComponent::Width() const
{
    return MmToUnits(UnitsOf(report_), WidthMm());
}
double ReportComponent::Height() const
{
    return MmToUnits(UnitsOf(report_), height_);
}
void ReportComponent::SetLeft(double v)
{
    left_ = UnitsToMm(UnitsOf(report_), v);
}
void ReportComponent::SetTop(double v)
{
    // Goes through the virtual SetTopMm() so that a region takes its contents along.
    SetTopMm(UnitsToMm(UnitsOf(report_), v));
}
void ReportComponent::SetWidth(double v)
{
    // An explicit width has to switch this off, or WidthMm() would go on ignoring width_.
    ParentWidth = false;
    width_ = UnitsToMm(UnitsOf(report_), v);
}
void ReportComponent::SetHeight(double v)
{
    height_ = UnitsToMm(UnitsOf(report_), v);
}

double DBCalc::Value() const
{
    switch (Calc) {
    case CalcType::Sum:
        return sum_;
    case CalcType::Count:
        // Count includes rows with a null value, while the average divides by non-null ones: 10,
        // null, 20 give a count of 3 and an average of 15.
        return static_cast<double>(rows_);
    case CalcType::Average:
        return count_ ? sum_ / static_cast<double>(count_) : 0.0;
    case CalcType::Minimum:
        return count_ ? min_ : 0.0;
    case CalcType::Maximum:
        return count_ ? max_ : 0.0;
    }
    return 0.0;
}

void DBCalc::Reset()
{
    sum_ = min_ = max_ = 0;
    count_ = rows_ = 0;
}

void DBCalc::Accumulate(const zorva::Value& v)
{
    ++rows_;
    if (v.IsNull()) return;
    const double d = v.AsFloat();
    sum_ += d;
    // The first non-null value replaces the zero left by Reset(); otherwise the minimum of 5 and 8
    // would come out as 0.
    min_ = count_ ? std::min(min_, d) : d;
    max_ = count_ ? std::max(max_, d) : d;
    ++count_;
}

void ReportImage::SetPicture(const QImage& picture)
{
    if (picture.isNull())
        picture_.reset();
    else
        picture_ = std::make_shared<const QImage>(picture);
}

void Region::SetTopMm(double v)
{
    // Must be worked out before the base call overwrites the old top.
    const double delta = v - TopMm();
    ReportComponent::SetTopMm(v);
    for (auto& c : components_)
        c->SetTopMm(c->TopMm() + delta);
}

namespace {
std::atomic<std::uint64_t> componentsAdded{1};
} // namespace

std::uint64_t ComponentsAdded()
{
    return componentsAdded.load(std::memory_order_relaxed);
}

void AttachComponent(ReportComponent& component, Report* report, ReportBand* band, Region* region)
{
    componentsAdded.fetch_add(1, std::memory_order_relaxed);
    component.report_ = report;
    component.band_ = band;
    component.region_ = region;
    if (component.Kind() == ComponentKind::Region) {
        auto& r = static_cast<Region&>(component);
        // Contents added while the region had no report yet get their links here, at any depth.
        for (auto& c : r.components_)
            AttachComponent(*c, report, band, &r);
    }
    if (component.Kind() == ComponentKind::SubReport && report)
        static_cast<SubReport&>(component).ChildReport().SetParent(report);
}

ReportComponent& Region::Add(std::unique_ptr<ReportComponent> component)
{
    AttachComponent(*component, GetReport(), Band(), this);
    components_.push_back(std::move(component));
    return *components_.back();
}

SubReport::SubReport() : ReportComponent(ComponentKind::SubReport), child_(std::make_unique<Report>())
{
}
SubReport::~SubReport() = default;

} // namespace zorva
