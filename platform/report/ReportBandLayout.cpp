// Band layout: the fill objects of a band and its components, the shifting of one component under
// another, text broken into lines, and fields read from pipelines. What each kind of component
// draws is in ReportComponentLayout.cpp.
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/ReportGeneratorPrivate.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zorva {

namespace {

// Layout order of a list: each component after the one it shifts under, otherwise as listed.
std::vector<ReportComponent*> LayoutOrder(const ComponentList& list)
{
    // `order` holds the finished components, `visiting` the chain of shifts being followed right
    // now. Meeting a component again in `order` is harmless, while meeting it in `visiting` means
    // that the chain has closed on itself.
    std::vector<ReportComponent*> order;
    std::vector<const ReportComponent*> visiting;
    std::function<void(ReportComponent*)> visit = [&](ReportComponent* c) {
        if (std::find(order.begin(), order.end(), c) != order.end()) return;
        if (std::find(visiting.begin(), visiting.end(), c) != visiting.end())
            throw Exception("Component '" + c->Name + "' shifts relative to itself");
        visiting.push_back(c);
        if (ReportComponent* target = c->ShiftRelativeTo) {
            // Only a target in this same list is followed. With A, B, C where A shifts under C,
            // the result is C, A, B.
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

// The entry is keyed by the band's address and kept between prints. A rebuild discards the old
// FillBand with the fonts and field indexes its entries had cached, so a reference returned
// earlier must not be held once components have been added.
ReportGenerator::FillBand& ReportGenerator::FillOf(ReportBand& band)
{
    std::unique_ptr<FillBand>& slot = fillBands_[&band];
    if (slot && slot->builtAt == ComponentsAdded()) return *slot;
    // Built on the band's first print, and again after components were added anywhere.
    slot = std::make_unique<FillBand>();
    FillBand& fill = *slot;
    fill.builtAt = ComponentsAdded();
    std::function<std::vector<FillComponent*>(const ComponentList&)> build = [&](const ComponentList& list) {
        for (auto& c : list) {
            // `f` and the pointers in `byDesign` stay in use while the nested `build` below
            // appends more entries, so `components` must be a container that does not move its
            // elements when it grows.
            FillComponent& f = fill.components.emplace_back(c.get());
            fill.byDesign[c.get()] = &f;
            if (c->Kind() == ComponentKind::Region) f.order = build(static_cast<Region&>(*c).Components());
        }
        // Sorting waits until the whole list is in `byDesign`, because a component may shift under
        // one listed after it.
        std::vector<FillComponent*> order;
        for (ReportComponent* c : LayoutOrder(list))
            order.push_back(fill.byDesign[c]);
        return order;
    };
    fill.order = build(band.Components());
    return fill;
}

// Returns the height the band takes. A dynamic band keeps its designed space below the lowest
// component: height 20, lowest designed bottom 15 and contents printed down to 30 give 30 + 5 =
// 35. Contents that shrink to 10 give 15, and the band stays at 20.
double ReportGenerator::LayoutBand(ReportBand& band, Content& out, double yBase, double xOrigin)
{
    FillBand& fill = FillOf(band);
    double contentBottom = 0, designBottom = 0;
    // The new serial marks this pass, so that positions left from an earlier print of the band are
    // not taken for current ones.
    LayoutList(fill, fill.order, out, yBase, xOrigin, 0, ++serial_, contentBottom, designBottom);
    const double h = band.HeightMm();
    if (band.PrintHeight == ReportBand::PrintHeightMode::Static) return h;
    return std::max(h, contentBottom + std::max(0.0, h - designBottom));
}

// `order` must have shift targets first. The two bottoms are only ever raised here, so the caller
// sets their starting values.
void ReportGenerator::LayoutList(FillBand& band, const std::vector<FillComponent*>& order, Content& out,
                                 double yBase, double xOrigin, double shift, std::uint64_t serial,
                                 double& contentBottom, double& designBottom)
{
    for (FillComponent* f : order) {
        LayoutComponent(band, *f, out, yBase, xOrigin, shift, serial);
        const ReportComponent& c = *f->design;
        // A hidden component still went through LayoutComponent, which records its position for
        // those that shift under it, but it adds nothing to the height.
        if (!c.Visible) continue;
        contentBottom = std::max(contentBottom, f->printedBottom);
        designBottom = std::max(designBottom, c.TopMm() + c.HeightMm());
    }
}

void ReportGenerator::LayoutComponent(FillBand& band, FillComponent& f, Content& out, double yBase,
                                      double xOrigin, double shift, std::uint64_t serial)
{
    ReportComponent& c = *f.design;
    double top = c.TopMm() + shift;
    // Handlers may point ShiftRelativeTo elsewhere while printing.
    if (c.ShiftRelativeTo != f.shiftDesign) {
        // The lookup is repeated only when the target changes. The order of the list stays as
        // built, so a new target that comes later in it has no current serial yet, and the
        // component then keeps its designed top.
        f.shiftDesign = c.ShiftRelativeTo;
        f.shiftFill = band.Find(c.ShiftRelativeTo);
    }
    if (const FillComponent* target = f.shiftFill; target && target->serial == serial) {
        const ReportComponent& t = *target->design;
        // The designed gap is kept below the target's real bottom. A target at 10, 5 high, with
        // this component at 18 leaves a gap of 3; if the target prints down to 25, this one starts
        // at 28. A designed overlap counts as no gap. `shift` is not added again, since
        // `printedBottom` already contains it.
        const double gap = std::max(0.0, c.TopMm() - (t.TopMm() + t.HeightMm()));
        top = target->printedBottom + gap;
    }
    f.serial = serial;
    // Set before the visibility test, so a hidden component counts as having no height, and what
    // shifts under it moves up to its top plus the gap.
    f.printedBottom = top;
    if (!c.Visible) return;
    LayoutContext ctx{*this,       band,        out,         yBase,
                      xOrigin,     serial,      top,         xOrigin + c.LeftMm(),
                      yBase + top, c.WidthMm(), c.HeightMm()};
    f.printedBottom = top + LayoutFunctionOf(c.Kind())(ctx, f);
}

int ReportGenerator::FontOf(TextComponent& c, FillComponent& f)
{
    // The font is compared with the copy from the last lookup, so a change made by a handler
    // between prints is picked up.
    if (f.font < 0 || !(f.fontOf == c.Font)) {
        f.font = fonts_->Add(c.Font);
        if (f.font > TextRun::kFontMask) throw Exception("Too many fonts in one report");
        f.fontOf = c.Font;
    }
    return f.font;
}

namespace {

// Lines of `text` no wider than `width` (mm): broken between words, or anywhere with `anywhere`.
std::vector<std::string> WrapLines(const FontTable& fonts, int font, const std::string& text, double width,
                                   bool anywhere)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // `<=` lets empty text give one empty line, and text ending in a line break give an empty last
    // line.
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
                // Bytes of the form 10xxxxxx continue a character, so a break never falls between
                // them and their lead byte.
                while (i + n < para.size() && (static_cast<unsigned char>(para[i + n]) & 0xC0) == 0x80)
                    ++n;
                std::string candidate = line + para.substr(i, n);
                if (!line.empty() && fonts.WidthMm(font, candidate) > width + kEps) {
                    lines.push_back(std::move(line));
                    line.clear();
                    // `i` has not moved, so the same character is tried again on the empty line.
                    // There it is accepted whatever its width, which keeps the loop advancing.
                    continue;
                }
                line = std::move(candidate);
                i += n;
            } else {
                size_t wordEnd = para.find(' ', i);
                if (wordEnd == std::string::npos) wordEnd = para.size();
                const std::string word = para.substr(i, wordEnd - i);
                std::string candidate = line.empty() ? word : line + " " + word;
                // A single word wider than the box gets a line of its own, uncut. The space at a
                // break is dropped, as are leading spaces, while runs of spaces inside a line
                // survive.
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

// One line of a text component at `lineY` in `font`; its background covers the component's own
// line: `spacing` high from `y`.
void ReportGenerator::PlaceLine(TextComponent& c, int font, const std::string& line, Content& out, double x,
                                double y, double spacing, double lineY, bool pageTotal)
{
    const FontTable& fonts = *fonts_;
    const double boxW = c.WidthMm();
    const double tw = fonts.WidthMm(font, line);
    const TextPlacement at = PlaceText(x, boxW, c.AutoSize, c.Alignment, tw);
    const double boxX = at.BoxX, width = at.BoxWidth, tx = at.X;
    const bool clip = at.Clip;
    // A page total placed now is placed again once the total is known: exactly so only when the
    // rest of its layout does not depend on its digits.
    if (pageTotal && (c.WordWrap || (c.AutoSize && qAlpha(c.BackgroundColor)))) totalsPlaceable_ = false;
    if (qAlpha(c.BackgroundColor)) {
        out.rects.push_back({static_cast<float>(boxX), static_cast<float>(y), static_cast<float>(width),
                             static_cast<float>(spacing), c.BackgroundColor, 0, 0, ShapeKind::Rectangle});
        // Runs parallel to `rects`: each rectangle pushed needs its entry here.
        out.rectSplittable.push_back(0);
    }
    // An empty line has painted its background by now but makes no text entry.
    if (line.empty()) return;
    // The entry refers to its characters by offset, so it must be built before `line` is appended.
    // The length is capped to fit 16 bits, and the append uses the capped length so that both
    // agree.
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
        // A page total keeps the component's own left edge and width rather than the placed box,
        // because its alignment has to be worked out again when the digits change.
        out.extras.push_back({x, boxW, c.Alignment, clip, true, c.AutoSize});
    } else if (clip) {
        t.extra = static_cast<std::int32_t>(out.extras.size());
        out.extras.push_back(
            {static_cast<float>(boxX), static_cast<float>(width), c.Alignment, true, false, false});
    }
    out.text.append(line, 0, t.length);
    out.texts.push_back(t);
}

double ReportGenerator::LayoutText(TextComponent& c, FillComponent& f, const std::string& text, Content& out,
                                   double x, double y, bool pageTotal)
{
    const int font = FontOf(c, f);
    const FontTable& fonts = *fonts_;
    const double boxW = c.WidthMm();
    const double spacing = fonts.LineSpacingMm(font);
    auto place = [&](const std::string& line, double lineY) {
        PlaceLine(c, font, line, out, x, lineY, spacing, lineY, pageTotal);
    };

    // Without wrapping the text goes out as one line, and the height returned is that line's,
    // whatever the component's designed height.
    if (!c.WordWrap) {
        place(text, y);
        return spacing;
    }
    std::vector<std::string> lines = WrapLines(
        fonts, font, text, boxW, c.Kind() == ComponentKind::DBMemo && static_cast<DBMemo&>(c).CharWrap);
    size_t count = lines.size();
    // Without Stretch only whole lines that fit are placed, but at least one: height 10 with
    // spacing 4 gives two lines, height 3 gives one. The 0.01 mm keeps an exact fit from losing a
    // line to rounding.
    if (!c.Stretch)
        count = std::min(count, std::max<size_t>(1, static_cast<size_t>((c.HeightMm() + 0.01) / spacing)));
    for (size_t i = 0; i < count; ++i)
        place(lines[i], y + static_cast<double>(i) * spacing);
    return c.Stretch ? static_cast<double>(count) * spacing : c.HeightMm();
}

// A number cut at the edge of its box would read as a different number. One that is too wide is
// therefore set in a smaller size, and if even the smallest does not fit, it is replaced by a row
// of `#`.
double ReportGenerator::LayoutNumber(TextComponent& c, FillComponent& f, const std::string& text,
                                     Content& out, double x, double y)
{
    const int font = FontOf(c, f);
    const double boxW = c.WidthMm();
    const double tw = fonts_->WidthMm(font, text);
    if (c.AutoSize || tw <= boxW + kEps || text.find('\n') != std::string::npos)
        return LayoutText(c, f, text, out, x, y, false);
    const double spacing = fonts_->LineSpacingMm(font);
    // The same height LayoutText would return for one line, so shrinking a number does not move
    // what is laid out below it.
    const double lineHeight = c.WordWrap && !c.Stretch ? c.HeightMm() : spacing;
    // Width grows in proportion to the size (no hinting): start from the size that should fit, in
    // half points, and step down while it does not.
    ReportFont smaller = c.Font;
    // For 10 pt text 27 mm wide in a 20 mm box, 10 * 20 / 27 * 2 = 14.8 is floored to 14, so the
    // search starts at 7 pt. If the start is already below `kMinNumberPt`, the loop does not run.
    for (double size = std::floor(c.Font.Size * boxW / tw * 2) / 2; size >= kMinNumberPt; size -= 0.5) {
        smaller.Size = size;
        const int small = fonts_->Add(smaller);
        if (small > TextRun::kFontMask) throw Exception("Too many fonts in one report");
        if (fonts_->WidthMm(small, text) > boxW + kEps) continue;
        // On the line's baseline, as the designed size would print.
        PlaceLine(c, small, text, out, x, y, spacing, y + fonts_->AscentMm(font) - fonts_->AscentMm(small),
                  false);
        return lineHeight;
    }
    const double hash = fonts_->WidthMm(font, std::string_view("#"));
    // A 10 mm box with `#` 2.5 mm wide gets four of them. At least one is printed, even in a
    // narrower box.
    const size_t count = hash > 0 ? std::max<size_t>(1, static_cast<size_t>((boxW + kEps) / hash)) : 1;
    PlaceLine(c, font, std::string(count, '#'), out, x, y, spacing, y, false);
    return lineHeight;
}

// The component's own pipeline wins, then its pipeline name, then the pipeline of its report. A
// name is resolved once and kept in `named`; an unknown name throws, while the report's pipeline
// may come back null, which DataText checks.
DataPipeline* ReportGenerator::PipelineOf(DataComponent& c, DataPipeline*& named)
{
    if (c.Pipeline) return c.Pipeline;
    if (!c.PipelineName.empty()) {
        if (!named) named = c.GetReport()->FindPipeline(c.PipelineName);
        if (!named) throw Exception("Data pipeline '" + c.PipelineName + "' is not registered");
        return named;
    }
    return StateOf(*c.GetReport()).pipeline;
}

// `number` is only ever set to true, for a non-null integer or float, so the caller must
// initialise it to false.
std::string ReportGenerator::DataText(DataComponent& c, FillComponent& f, bool* number)
{
    DataPipeline* p = PipelineOf(c, f.namedPipeline);
    if (!p) throw Exception("Component '" + c.Name + "' has no data pipeline");
    // The cached index is trusted only while the pipeline is the same and the field at that
    // position still has the wanted name, so a changed DataField or field list leads to a new
    // lookup.
    if (f.fieldPipeline != p || f.fieldIndex < 0 || f.fieldIndex >= p->FieldCount() ||
        !SameText(p->FieldName(f.fieldIndex), c.DataField)) {
        f.fieldIndex = p->FieldIndex(c.DataField);
        f.fieldPipeline = p;
    }
    const Value& v = p->FieldValue(f.fieldIndex);
    if (v.IsNull()) return {};
    const FormatSettings& fs = FormatOf(*c.GetReport());
    const std::string& format =
        c.DisplayFormat.empty() ? p->FieldDisplayFormat(f.fieldIndex) : c.DisplayFormat;
    switch (v.Kind()) {
    case ValueKind::Integer:
    case ValueKind::Float:
        if (number) *number = true;
        // Integers go through the float formatter too, so one display format serves both kinds.
        // Without a format they fall through to the plain conversion at the end.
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

} // namespace zorva
