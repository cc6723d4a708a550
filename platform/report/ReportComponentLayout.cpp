// One layout function per component kind, found through one table: what a visible component draws
// into its band's content and how tall it prints. A new kind of component adds its function here
// and its line in the table.
#include "platform/core/Format.h"
#include "platform/report/ReportGeneratorPrivate.h"

#include <algorithm>
#include <iterator>

namespace zorva {

namespace {

using Ctx = ReportGenerator::LayoutContext;
using Fill = ReportGenerator::FillComponent;

// Draws one component into its band's content and returns the height it takes there.
// LayoutFunctionOf() picks the function by kind, and that choice is what makes the downcast of
// f.design valid. The functions read the printed box from the context, then either append drawing
// operations to ctx.out or go through the context's text, list and child calls. Most kinds return
// the box height unchanged; stretching text and regions may return more, and a sub-report returns
// what its child takes.
double LayoutLabel(Ctx& ctx, Fill& f)
{
    auto& label = static_cast<ReportLabel&>(*f.design);
    const double textHeight = ctx.Text(label, f, label.Caption);
    return label.WordWrap && label.Stretch ? std::max(ctx.height, textHeight) : ctx.height;
}

// DBText and DBMemo: a field's text.
double LayoutDataText(Ctx& ctx, Fill& f)
{
    auto& data = static_cast<DataComponent&>(*f.design);
    bool number = false;
    const std::string text = ctx.DataText(data, f, &number);
    const double textHeight = number ? ctx.Number(data, f, text) : ctx.Text(data, f, text);
    // Stretching only grows: in a 5 mm box, 12 mm of text returns 12 and 3 mm of text returns 5.
    return data.WordWrap && data.Stretch ? std::max(ctx.height, textHeight) : ctx.height;
}

double LayoutCalc(Ctx& ctx, Fill& f)
{
    auto& calc = static_cast<DBCalc&>(*f.design);
    const FormatSettings& fs = FormatOf(ctx.RootReport());
    // Reads the sum as it stands at this moment, so the accumulate and reset jobs that precede the
    // band must already have run.
    const std::string text = calc.DisplayFormat.empty() ? FloatToStr(calc.Value(), fs)
                                                        : FormatFloat(calc.DisplayFormat, calc.Value(), fs);
    ctx.Number(calc, f, text);
    return ctx.height;
}

// `text` with "%p" replaced by the page number, and "%c" by the page total when `total` is set.
std::string PageVariables(const std::string& text, int pageNo, int pageCount, bool total)
{
    std::string resolved;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone "%" or one at the end is copied as is. For page 3, "Page %p of %c" becomes "Page
        // 3 of %c" without the total, and "Page 3 of 12" with a total of 12.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'p' || (total && text[i + 1] == 'c'))) {
            resolved += std::to_string(text[i + 1] == 'p' ? pageNo : pageCount);
            ++i;
        } else {
            resolved += text[i];
        }
    }
    return resolved;
}

double LayoutSystemVariable(Ctx& ctx, Fill& f)
{
    auto& var = static_cast<SystemVariable&>(*f.design);
    const FormatSettings& fs = FormatOf(*var.GetReport());
    // The time comes from the root report, so variables in child reports agree with the main one,
    // while the formats come from the variable's own report, which must be set.
    const DateTime when = ctx.RootReport().PrintDateTime();
    std::string text;
    bool pageTotal = false;
    switch (var.VarType) {
    case SystemVarType::PrintDateTime:
        text =
            var.DisplayFormat.empty() ? DateTimeToStr(when, fs) : FormatDateTime(var.DisplayFormat, when, fs);
        break;
    case SystemVarType::Date:
        text = var.DisplayFormat.empty() ? DateToStr(when, fs) : FormatDateTime(var.DisplayFormat, when, fs);
        break;
    case SystemVarType::Time:
        text = FormatDateTime(var.DisplayFormat.empty() ? fs.LongTimeFormat : var.DisplayFormat, when, fs);
        break;
    case SystemVarType::PageNo:
        text = std::to_string(ctx.PageNo());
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
    // A page count above 0 means the total is known and both variables can be filled in. Otherwise
    // pageTotal stays true and tells ctx.Text that the text still holds "%c".
    if (pageTotal && ctx.PageCount() > 0) {
        text = PageVariables(text, ctx.PageNo(), ctx.PageCount(), true);
        pageTotal = false;
    } else if (pageTotal) {
        // The page number is known now; only the total waits for the last page.
        text = PageVariables(text, ctx.PageNo(), 0, false);
    }
    ctx.Text(var, f, text, pageTotal);
    return ctx.height;
}

double LayoutImage(Ctx& ctx, Fill& f)
{
    auto& image = static_cast<ReportImage&>(*f.design);
    const QImage* picture = image.Picture();
    // Without a picture nothing is drawn, but the component keeps its height.
    if (!picture || picture->isNull()) return ctx.height;
    const double x = ctx.x, y = ctx.y, w = ctx.w, height = ctx.height;
    double iw, ih;
    if (image.Stretch && !image.MaintainAspectRatio) {
        iw = w;
        ih = height;
    } else if (image.Stretch) {
        // The smaller ratio makes both sides fit. A 400 x 200 pixel picture in a 50 x 50 mm box
        // has ratios 0.125 and 0.25, so it prints at 50 x 25 mm, and the centring below moves it
        // down by 12.5 mm.
        const double scale = std::min(w / picture->width(), height / picture->height());
        iw = picture->width() * scale;
        ih = picture->height() * scale;
    } else {
        // Natural size comes from the picture's own resolution, or from 96 dots per inch when it
        // gives none: 96 pixels then print 25.4 mm wide.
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
    // Passes both the picture's place and the component's box, because an unstretched picture can
    // be larger than its box.
    ctx.out.images.push_back({static_cast<float>(ix), static_cast<float>(iy), static_cast<float>(iw),
                              static_cast<float>(ih), static_cast<float>(x), static_cast<float>(y),
                              static_cast<float>(w), static_cast<float>(height), image.SharedPicture()});
    return height;
}

double LayoutLine(Ctx& ctx, Fill& f)
{
    auto& line = static_cast<ReportLine&>(*f.design);
    const double x = ctx.x, y = ctx.y, w = ctx.w, height = ctx.height;
    const double weight = line.Weight * kPtToMm;
    double x1 = x, y1 = y, x2 = x + w, y2 = y;
    switch (line.Position) {
    case LinePosition::Top:
        // Moving the centre line in by half the weight keeps the stroke inside the box: a 1 mm
        // line at the top of a box at y = 10 is centred on 10.5 and covers 10 to 11.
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
    ctx.out.lines.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                             static_cast<float>(y2), static_cast<float>(weight), line.Color,
                             static_cast<std::uint8_t>(line.Style)});
    return height;
}

double LayoutShape(Ctx& ctx, Fill& f)
{
    auto& shape = static_cast<ReportShape&>(*f.design);
    ctx.out.rects.push_back({static_cast<float>(ctx.x), static_cast<float>(ctx.y), static_cast<float>(ctx.w),
                             static_cast<float>(ctx.height), shape.BrushColor, shape.PenColor,
                             static_cast<float>(shape.PenWidth * kPtToMm), shape.Shape});
    // rectSplittable runs parallel to rects, so each rectangle added needs its flag; 0 keeps a
    // shape in one piece.
    ctx.out.rectSplittable.push_back(0);
    return ctx.height;
}

// What the region holds moves with it; its box (drawn under its contents) grows with them and may be
// cut between pages.
double LayoutRegion(Ctx& ctx, Fill& f)
{
    auto& region = static_cast<Region&>(*f.design);
    // Remembered before the contents are laid out, since the final height is known only afterwards
    // and the box must still be drawn beneath them.
    const size_t rectIndex = ctx.out.rects.size();
    double height = ctx.height;
    double bottom = 0, designBottom = 0;
    // Held components are placed from the top of the band, so they need only the region's shift:
    // designed at 10 and printed at 16, it moves a component at 12 to 18.
    ctx.List(f.order, ctx.top - region.TopMm(), bottom, designBottom);
    if (region.Stretch && bottom > 0) {
        // Keeps the designed space under the lowest component. A region at 10 with height 20 and
        // contents designed down to 26 has a gap of 4; if they print down to 40, the height
        // becomes 40 + 4 - 10 = 34.
        const double gap = std::max(0.0, region.TopMm() + region.HeightMm() - designBottom);
        height = std::max(height, bottom + gap - ctx.top);
    }
    if (qAlpha(region.BrushColor) || qAlpha(region.PenColor)) {
        ReportGenerator::Content& out = ctx.out;
        out.rects.insert(out.rects.begin() + static_cast<std::ptrdiff_t>(rectIndex),
                         RectOp{static_cast<float>(ctx.x), static_cast<float>(ctx.y),
                                static_cast<float>(ctx.w), static_cast<float>(height), region.BrushColor,
                                region.PenColor, static_cast<float>(region.PenWidth * kPtToMm),
                                ShapeKind::Rectangle});
        // Inserted at the same index as the rectangle, or the flags of the contents' rectangles
        // would slip by one.
        out.rectSplittable.insert(out.rectSplittable.begin() + static_cast<std::ptrdiff_t>(rectIndex), 1);
    }
    return height;
}

double LayoutSubReport(Ctx& ctx, Fill& f)
{
    // The designed height plays no part here; the child's printed height is the result.
    return ctx.Child(static_cast<SubReport&>(*f.design).ChildReport());
}

// clang-format off
// Indexed by ComponentKind.
constexpr LayoutFunction kLayoutFunctions[] = {
    LayoutLabel,          // Label
    LayoutDataText,       // DBText
    LayoutDataText,       // DBMemo
    LayoutCalc,           // DBCalc
    LayoutSystemVariable, // SystemVariable
    LayoutImage,          // Image
    LayoutLine,           // Line
    LayoutShape,          // Shape
    LayoutRegion,         // Region
    LayoutSubReport,      // SubReport
};
// clang-format on
static_assert(std::size(kLayoutFunctions) == static_cast<size_t>(ComponentKind::SubReport) + 1,
              "one layout function per component kind");

} // namespace

LayoutFunction LayoutFunctionOf(ComponentKind kind)
{
    // The enum value is the index, so the table must follow the order of ComponentKind. The
    // static_assert checks the number of entries, not their order.
    return kLayoutFunctions[static_cast<size_t>(kind)];
}

} // namespace zorva
