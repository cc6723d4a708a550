// The page display list and its one painting routine, shared by the screen, printer and PDF devices.
#include "platform/report/ReportPage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zorva {

// Holds the operations of one page's display list: placing text, reading it back and drawing it. A
// text run points into one shared buffer, and its extra record may mark those bytes as a
// page-total pattern. RunText fills such a pattern in on demand; once the count is known,
// ResolvePageTotals appends the final text to the buffer and places the run again through
// PlaceText. TextItems, PlainText and FindRun read through RunText, so they see the text that
// PaintPage draws. Without a font table the patterns stay as they are and no text is painted.
std::uint16_t ReportPage::ToUnits(double mm)
{
    const double u = std::round(mm / kUnit);
    // Clamped before the cast, which could not hold the value otherwise: 12.346 mm gives 1235, -3
    // mm gives 0, and 700 mm stops at 65535 (655.35 mm).
    if (u <= 0) return 0;
    if (u >= 65535) return 65535;
    return static_cast<std::uint16_t>(u);
}

namespace {

// Goes through the pattern once, so digits put in are not scanned again. For page 3 of 12 "%p/%c"
// gives "3/12", and "3/?" while the count is 0. A % before another character, or at the end, is
// copied as it stands.
std::string ResolvePageTotal(std::string pattern, int pageNo, int pageCount)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'c')) {
            out += pattern[i + 1] == 'p' ? std::to_string(pageNo)
                                         : (pageCount > 0 ? std::to_string(pageCount) : std::string("?"));
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

std::string ReportPage::RunText(const TextRun& run) const
{
    std::string text = Text.substr(run.Start, run.Length);
    // Extra is an index plus one that means something only with the flag set, so the flag is
    // tested before Extras is read.
    if (run.Font & TextRun::kHasExtra && Extras[run.Extra - 1u].PageTotal)
        return ResolvePageTotal(std::move(text), PageNo, PageCount);
    return text;
}

TextPlacement PlaceText(double x, double boxWidth, bool autoSize, TextAlignment align, double textWidth)
{
    double boxX = x, width = boxWidth;
    // The auto-sized box keeps its right edge or its middle. With x 10, box width 40 and text 20
    // wide, it starts at 30 when right-aligned and at 20 when centred.
    if (autoSize) {
        width = textWidth;
        if (align == TextAlignment::Right)
            boxX = x + boxWidth - textWidth;
        else if (align == TextAlignment::Center)
            boxX = x + (boxWidth - textWidth) / 2;
    }
    // For an auto-sized box this comes out at boxX. In a fixed box, text too wide for it starts
    // outside: 50 wide, centred in a box of 40 at 10, starts at 5.
    double tx = boxX;
    if (align == TextAlignment::Right)
        tx = boxX + width - textWidth;
    else if (align == TextAlignment::Center)
        tx = boxX + (width - textWidth) / 2;
    // The 0.01 mm of slack keeps rounding noise from clipping text that just fits.
    return {boxX, width, tx, !autoSize && textWidth > width + 0.01};
}

void ReportPage::ResolvePageTotals(int pageCount)
{
    // Set before the loop, because RunText below reads it and would write "?" into the final text.
    PageCount = pageCount;
    if (!Fonts) return;
    for (TextRun& run : Texts) {
        if (!(run.Font & TextRun::kHasExtra)) continue;
        TextExtra& extra = Extras[run.Extra - 1u];
        if (!extra.PageTotal) continue;
        const int font = run.Font & TextRun::kFontMask;
        // A copy of its own, taken while the run still points at the pattern. The pattern's bytes
        // stay in Text, so the Start of other runs remains right.
        const std::string text = RunText(run);
        const double tw = Fonts->WidthMm(font, std::string_view(text));
        const TextPlacement at = PlaceText(extra.BoxX, extra.BoxWidth, extra.AutoSize, extra.Align, tw);
        // Positions pass through single precision as the layout's own records do.
        run.Start = static_cast<std::uint32_t>(Text.size());
        // Length has 16 bits, so the text is cut to fit, and exactly that many bytes are appended.
        run.Length = static_cast<std::uint16_t>(std::min<size_t>(text.size(), 65535));
        Text.append(text, 0, run.Length);
        run.X = ToUnits(static_cast<float>(at.X));
        run.Width = ToUnits(static_cast<float>(at.Clip ? at.BoxWidth : tw));
        if (at.Clip) {
            // The box stays for clipping, but PageTotal goes off, so RunText returns the text as
            // it is and a second call skips this run.
            extra = {static_cast<float>(at.BoxX),
                     static_cast<float>(at.BoxWidth),
                     extra.Align,
                     true,
                     false,
                     false};
        } else {
            // Now a plain run. Its entry stays in Extras, since removing it would shift the
            // indexes other runs hold.
            run.Font &= static_cast<std::uint16_t>(~TextRun::kHasExtra);
            run.Extra = 0;
        }
    }
}

std::vector<PageText> ReportPage::TextItems() const
{
    std::vector<PageText> items;
    items.reserve(Texts.size());
    for (const TextRun& run : Texts) {
        const int font = run.Font & TextRun::kFontMask;
        items.push_back({RunText(run), ToMm(run.X), ToMm(run.Y), ToMm(run.Width),
                         Fonts ? Fonts->HeightMm(font) : 0.0, font});
    }
    return items;
}

std::string ReportPage::PlainText() const
{
    auto items = TextItems();
    std::stable_sort(items.begin(), items.end(), [](const PageText& a, const PageText& b) {
        return std::abs(a.Y - b.Y) > 0.5 ? a.Y < b.Y : a.X < b.X;
    });
    std::string out;
    for (const auto& item : items)
        out += item.Text + "\n";
    return out;
}

// Looks in the resolved text, not in the patterns. The pointer goes into Texts and lasts until
// that vector reallocates.
const TextRun* ReportPage::FindRun(std::string_view needle) const
{
    for (const TextRun& run : Texts)
        if (RunText(run).find(needle) != std::string::npos) return &run;
    return nullptr;
}

std::size_t ReportPage::ByteSize() const
{
    // Counts capacities, so Squeeze can lower the figure. Pictures and fonts are shared, and their
    // own memory is left out.
    return sizeof(ReportPage) + Text.capacity() + Texts.capacity() * sizeof(TextRun) +
           Extras.capacity() * sizeof(TextExtra) + Lines.capacity() * sizeof(LineOp) +
           Rects.capacity() * sizeof(RectOp) + Images.capacity() * sizeof(ImageOp) + GroupBytes();
}

std::size_t ReportPage::GroupBytes() const
{
    std::size_t bytes = Groups.capacity() * sizeof(GroupStart);
    // Short text lives inside the string object, which sizeof(GroupStart) already covers; only a
    // larger capacity means a separate block, with one byte more for the terminator.
    for (const GroupStart& g : Groups)
        if (g.Text.capacity() > std::string().capacity()) bytes += g.Text.capacity() + 1;
    return bytes;
}

void ReportPage::Squeeze()
{
    Text.shrink_to_fit();
    Texts.shrink_to_fit();
    Extras.shrink_to_fit();
    Lines.shrink_to_fit();
    Rects.shrink_to_fit();
    Images.shrink_to_fit();
    Groups.shrink_to_fit();
}

void PaintPage(const ReportPage& page, QPainter& painter, double dpiX, double dpiY, QPointF origin)
{
    const double kx = dpiX / 25.4, ky = dpiY / 25.4;
    auto px = [&](double mm) { return origin.x() + mm * kx; };
    auto py = [&](double mm) { return origin.y() + mm * ky; };

    for (const RectOp& r : page.Rects) {
        // At least one pixel wide, so a hairline still shows at screen resolution.
        painter.setPen(qAlpha(r.Pen) ? QPen(QColor::fromRgba(r.Pen), std::max(1.0, r.PenWidth * kx))
                                     : QPen(Qt::NoPen));
        painter.setBrush(qAlpha(r.Fill) ? QBrush(QColor::fromRgba(r.Fill)) : QBrush(Qt::NoBrush));
        const QRectF rect(px(r.X), py(r.Y), r.W * kx, r.H * ky);
        switch (r.Shape) {
        case ShapeKind::Rectangle:
            painter.drawRect(rect);
            break;
        case ShapeKind::RoundRect:
            // The radii are percentages of half the width and half the height, so corners grow
            // with the box.
            painter.drawRoundedRect(rect, 10, 10, Qt::RelativeSize);
            break;
        case ShapeKind::Ellipse:
            painter.drawEllipse(rect);
            break;
        }
    }
    for (const ImageOp& im : page.Images) {
        if (!im.Picture || im.Picture->isNull()) continue;
        // Save and restore confine the clip to this picture; lines and text drawn later must not
        // inherit it.
        painter.save();
        painter.setClipRect(QRectF(px(im.ClipX), py(im.ClipY), im.ClipW * kx, im.ClipH * ky));
        painter.drawImage(QRectF(px(im.X), py(im.Y), im.W * kx, im.H * ky), *im.Picture);
        painter.restore();
    }
    for (const LineOp& l : page.Lines) {
        QPen pen(QColor::fromRgba(l.Color), std::max(1.0, l.Width * kx), static_cast<Qt::PenStyle>(l.Style),
                 Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(px(l.X1), py(l.Y1)), QPointF(px(l.X2), py(l.Y2)));
    }

    if (!page.Fonts) return;
    const FontTable& fonts = *page.Fonts;
    int currentFont = -1;
    QRgb currentColor = 0;
    for (const TextRun& run : page.Texts) {
        const int font = run.Font & TextRun::kFontMask;
        // Font and pen change only when the font does. Starting at -1 makes the first run set its
        // pen, which the shapes and lines before it have changed.
        if (font != currentFont) {
            painter.setFont(fonts.QtFont(font));
            const QRgb color = fonts.Font(font).Color;
            if (currentFont < 0 || color != currentColor) painter.setPen(QColor::fromRgba(color));
            currentFont = font;
            currentColor = color;
        }
        double x = ReportPage::ToMm(run.X);
        const double baseline = ReportPage::ToMm(run.Y) + fonts.AscentMm(font);
        if (!(run.Font & TextRun::kHasExtra)) {
            painter.drawText(QPointF(px(x), py(baseline)),
                             QString::fromUtf8(page.Text.data() + run.Start, run.Length));
            continue;
        }
        const TextExtra& extra = page.Extras[run.Extra - 1u];
        const std::string utf8 = page.RunText(run);
        const QString text = QString::fromStdString(utf8);
        // The width depends on the digits, so a right-aligned or centred total is placed from its
        // box each time; a left-aligned one keeps run.X.
        if (extra.PageTotal) {
            const double w = fonts.WidthMm(font, std::string_view(utf8));
            if (extra.Align == TextAlignment::Right)
                x = extra.BoxX + extra.BoxWidth - w;
            else if (extra.Align == TextAlignment::Center)
                x = extra.BoxX + (extra.BoxWidth - w) / 2;
        }
        if (extra.Clip) {
            painter.save();
            painter.setClipRect(QRectF(px(extra.BoxX), py(ReportPage::ToMm(run.Y)), extra.BoxWidth * kx,
                                       fonts.LineSpacingMm(font) * ky));
            painter.drawText(QPointF(px(x), py(baseline)), text);
            painter.restore();
        } else {
            painter.drawText(QPointF(px(x), py(baseline)), text);
        }
    }
}

} // namespace zorva
