// The printable components of a report band: label, data text, data memo, calculated sum, system
// variable, image, line, shape, region (which holds components) and sub-report (which holds a
// child report over its own pipeline).
//
// Geometry is kept in millimetres from the left of the printable area and from the top of the band;
// `Left()`/`SetLeft()` and the like read and write it in the report's units (what handler code uses),
// the `...Mm` forms in millimetres. A component that shifts relative to another is placed under that
// component's printed bottom, keeping the designed gap, so a growing, shrinking or hidden component
// moves the ones that follow it.
//
// These objects are the design: the generator reads them and keeps whatever it works out while
// filling pages (printed places, resolved fonts and fields) on fill objects of its own.
#pragma once

#include "platform/core/Value.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/ReportPage.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorva {

class DataPipeline;
class Report;
class ReportBand;
class ReportGroup;
class Region;

enum class ReportUnits { Millimeters, Inches, Points };
double UnitsToMm(ReportUnits units, double value);
double MmToUnits(ReportUnits units, double mm);

enum class ComponentKind {
    Label,
    DBText,
    DBMemo,
    DBCalc,
    SystemVariable,
    Image,
    Line,
    Shape,
    Region,
    SubReport
};

class ReportComponent {
public:
    explicit ReportComponent(ComponentKind kind) : kind_(kind) {}
    virtual ~ReportComponent();
    ReportComponent(const ReportComponent&) = delete;
    ReportComponent& operator=(const ReportComponent&) = delete;

    ComponentKind Kind() const { return kind_; }
    std::string Name;
    bool Visible = true;
    std::int64_t Tag = 0;
    // Printed right under this component's printed bottom (keeping the designed gap).
    ReportComponent* ShiftRelativeTo = nullptr;
    // Width follows the printable width of the report (lines and shapes "across the band").
    bool ParentWidth = false;

    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void SetLeft(double v);
    void SetTop(double v);
    void SetWidth(double v);
    void SetHeight(double v);

    double LeftMm() const { return left_; }
    double TopMm() const { return top_; }
    double WidthMm() const;
    double HeightMm() const { return height_; }
    void SetLeftMm(double v) { left_ = v; }
    virtual void SetTopMm(double v) { top_ = v; }
    void SetWidthMm(double v) { width_ = v; }
    void SetHeightMm(double v) { height_ = v; }

    Report* GetReport() const { return report_; }
    ReportBand* Band() const { return band_; }
    Region* ParentRegion() const { return region_; }

private:
    friend void AttachComponent(ReportComponent&, Report*, ReportBand*, Region*);
    ComponentKind kind_;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    Report* report_ = nullptr;
    ReportBand* band_ = nullptr;
    Region* region_ = nullptr;
};

// Common settings of the components that print text.
class TextComponent : public ReportComponent {
public:
    using ReportComponent::ReportComponent;
    ReportFont Font;
    TextAlignment Alignment = TextAlignment::Left;
    // The width follows the text (a label without a fixed width); right-aligned text grows leftwards.
    bool AutoSize = false;
    // Breaks the text into lines at the component's width; with Stretch the component grows to hold them.
    bool WordWrap = false;
    bool Stretch = false;
    // Number and date pattern (FormatFloat / FormatDateTime); "" uses the field's own format.
    std::string DisplayFormat;
    QRgb BackgroundColor = 0; // alpha 0: transparent
};

class ReportLabel : public TextComponent {
public:
    ReportLabel() : TextComponent(ComponentKind::Label) {}
    std::string Caption;
};

// Reads a field of a pipeline (the report's own when none is named).
class DataComponent : public TextComponent {
public:
    using TextComponent::TextComponent;
    DataPipeline* Pipeline = nullptr; // wins over PipelineName
    std::string PipelineName;
    std::string DataField;
};

class DBText : public DataComponent {
public:
    DBText() : DataComponent(ComponentKind::DBText) {}
};

// A field's text over several lines. With Stretch the memo grows downwards with its text; without
// it, it keeps its height and prints the lines that fit (at least one). CharWrap breaks a line
// anywhere when it is full; otherwise lines break only between words.
class DBMemo : public DataComponent {
public:
    DBMemo() : DataComponent(ComponentKind::DBMemo)
    {
        WordWrap = true;
        Stretch = true;
    }
    bool CharWrap = false;
};

enum class CalcType { Sum, Count, Average, Minimum, Maximum };

// A value computed over the rows its report traverses, restarting with `ResetGroup` (or with the
// report when there is none).
class DBCalc : public DataComponent {
public:
    DBCalc() : DataComponent(ComponentKind::DBCalc) {}
    CalcType Calc = CalcType::Sum;
    ReportGroup* ResetGroup = nullptr;
    double Value() const;
    void Reset();
    void Accumulate(const zorva::Value& v);

private:
    double sum_ = 0, min_ = 0, max_ = 0;
    std::int64_t count_ = 0, rows_ = 0;
};

enum class SystemVarType { PrintDateTime, Date, Time, PageNo, PageCount, PageNoDesc };

class SystemVariable : public TextComponent {
public:
    SystemVariable() : TextComponent(ComponentKind::SystemVariable) {}
    SystemVarType VarType = SystemVarType::PageNo;
};

class ReportImage : public ReportComponent {
public:
    ReportImage() : ReportComponent(ComponentKind::Image) {}
    // Stretch fills the box; with MaintainAspectRatio it keeps the picture's proportions. Center
    // centres a picture that is not stretched (cut to the box when larger).
    bool Stretch = false;
    bool MaintainAspectRatio = false;
    bool Center = false;
    void SetPicture(const QImage& picture);
    void ClearPicture() { picture_.reset(); }
    const QImage* Picture() const { return picture_.get(); }
    std::shared_ptr<const QImage> SharedPicture() const { return picture_; }

private:
    std::shared_ptr<const QImage> picture_;
};

enum class LinePosition { Top, Bottom, Left, Right };

class ReportLine : public ReportComponent {
public:
    ReportLine() : ReportComponent(ComponentKind::Line) {}
    LinePosition Position = LinePosition::Top;
    double Weight = 0.75; // points
    QRgb Color = 0xff000000;
    Qt::PenStyle Style = Qt::SolidLine;
};

class ReportShape : public ReportComponent {
public:
    ReportShape() : ReportComponent(ComponentKind::Shape) {}
    ShapeKind Shape = ShapeKind::Rectangle;
    QRgb BrushColor = 0xffffffff; // alpha 0: no fill
    QRgb PenColor = 0xff000000;   // alpha 0: no outline
    double PenWidth = 0.75;       // points
};

using ComponentList = std::vector<std::unique_ptr<ReportComponent>>;

// Ties a component (and what it holds) to its report, band and region.
void AttachComponent(ReportComponent& component, Report* report, ReportBand* band, Region* region);
// Grows each time a component is attached anywhere, so lookups kept by name know they may be stale.
std::uint64_t ComponentsAdded();

// A box that holds components (positioned from the top of the band, like the band's own) and moves
// them with it. With Stretch it grows with its contents.
class Region : public ReportComponent {
public:
    Region() : ReportComponent(ComponentKind::Region) {}
    bool Stretch = true;
    QRgb BrushColor = 0; // alpha 0: no fill
    QRgb PenColor = 0;   // alpha 0: no border
    double PenWidth = 0.75;

    // Moving the region moves what it holds.
    void SetTopMm(double v) override;
    ReportComponent& Add(std::unique_ptr<ReportComponent> component);
    const ComponentList& Components() const { return components_; }

private:
    friend void AttachComponent(ReportComponent&, Report*, ReportBand*, Region*);
    ComponentList components_;
};

// A child report printed inside the band: every time the band prints, the child prints every row of
// its pipeline from the first, and the band grows with it.
class SubReport : public ReportComponent {
public:
    SubReport();
    ~SubReport() override;
    Report& ChildReport() { return *child_; }
    const Report& ChildReport() const { return *child_; }

private:
    std::unique_ptr<Report> child_;
};

} // namespace zorva
