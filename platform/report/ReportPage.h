// One generated page: a device-independent display list in millimetres from the paper's top-left
// corner. Text is already placed and broken into lines; painting only draws.
//
// Pages are compact because the screen device keeps all of them: a text run is a 16-byte record
// (positions in hundredths of a millimetre) that points into one UTF-8 buffer per page. Painting
// order is fixed: shapes, images, lines, then text, so boxes and rules never hide text.
#pragma once

#include "platform/report/ReportFonts.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace zorva {

enum class TextAlignment : std::uint8_t { Left, Right, Center };

struct TextRun {
    std::uint32_t Start = 0;               // into ReportPage::Text
    std::uint16_t X = 0, Y = 0, Width = 0; // 1/100 mm; Y is the top of the line
    std::uint16_t Length = 0;
    std::uint16_t Font = 0;  // index into the page's font table, with the flags below in its high bits
    std::uint16_t Extra = 0; // index + 1 into ReportPage::Extras when kHasExtra is set

    static constexpr std::uint16_t kFontMask = 0x0fff;
    static constexpr std::uint16_t kHasExtra = 0x1000;
};

// What only a few runs need: a clip box for text wider than its component, or the page total that is
// known only when the last page exists ("Page 3 of 12"). A page total keeps its component's box, so
// it can be placed in it again once its digits are known (`ReportPage::ResolvePageTotals`).
struct TextExtra {
    double BoxX = 0, BoxWidth = 0; // mm
    TextAlignment Align = TextAlignment::Left;
    bool Clip = false;
    bool PageTotal = false; // the run's text is a pattern: "%p" page number, "%c" page count
    bool AutoSize = false;  // a page total's box grows with its text
};

// Where one line of text `textWidth` wide goes in a component's box at `x`, `boxWidth` wide (mm):
// the box it takes (an auto-sized box grows with its text, from the side its alignment keeps), the
// text's left edge, and whether it must be clipped to the box. Layout and page totals resolved after
// the last page both place text with it, so both place it alike.
struct TextPlacement {
    double BoxX, BoxWidth, X;
    bool Clip;
};
TextPlacement PlaceText(double x, double boxWidth, bool autoSize, TextAlignment align, double textWidth);

struct LineOp {
    float X1, Y1, X2, Y2; // mm
    float Width;          // mm
    QRgb Color;
    std::uint8_t Style; // Qt::PenStyle
};

enum class ShapeKind : std::uint8_t { Rectangle, RoundRect, Ellipse };

struct RectOp {
    float X, Y, W, H; // mm
    QRgb Fill;        // alpha 0: no fill
    QRgb Pen;         // alpha 0: no outline
    float PenWidth;   // mm
    ShapeKind Shape;
};

struct ImageOp {
    float X, Y, W, H;                 // target box, mm
    float ClipX, ClipY, ClipW, ClipH; // the component's box (a centred picture larger than it is cut)
    std::shared_ptr<const QImage> Picture;
};

// Where a group starts on a page (its header's top), for a viewer's outline. `Level` is the group's
// index among the report's groups (0 the outermost); `Text` is what the report names the group by.
struct GroupStart {
    std::string Text;
    float Y = 0; // mm
    std::uint16_t Level = 0;
};

// A text run as tests and search read it.
struct PageText {
    std::string Text;
    double X, Y, Width, Height; // mm
    int Font;
};

class ReportPage {
public:
    static constexpr double kUnit = 0.01; // mm per position step

    int PageNo = 0;    // 1-based
    int PageCount = 0; // 0 while unknown
    double WidthMm = 0, HeightMm = 0;
    std::shared_ptr<const FontTable> Fonts;

    std::string Text;
    std::vector<TextRun> Texts;
    std::vector<TextExtra> Extras;
    std::vector<LineOp> Lines;
    std::vector<RectOp> Rects;
    std::vector<ImageOp> Images;
    std::vector<GroupStart> Groups;

    static std::uint16_t ToUnits(double mm);
    static double ToMm(std::uint16_t units) { return units * kUnit; }

    // The run's text as it prints (page totals resolved with PageCount, "?" while unknown).
    std::string RunText(const TextRun& run) const;
    // Sets the page total and turns the runs waiting for it into plain runs, placed in their boxes as
    // if the total had been known when the page was laid out.
    void ResolvePageTotals(int pageCount);
    std::vector<PageText> TextItems() const;
    // All runs' texts in reading order (top to bottom, then left to right), one line per run.
    std::string PlainText() const;
    // The first run whose text contains `needle`; nullptr when none.
    const TextRun* FindRun(std::string_view needle) const;
    bool IsBlank() const { return Texts.empty() && Lines.empty() && Rects.empty() && Images.empty(); }

    // Bytes held by the page (records, text and its own allocation), for the cache's accounting.
    std::size_t ByteSize() const;
    std::size_t GroupBytes() const;
    void Squeeze();
};

// Paints `page` with its top-left corner at `origin` (device pixels) at `dpiX` × `dpiY`. The
// painter's device must have that resolution, so point-size fonts resolve to the same size.
void PaintPage(const ReportPage& page, QPainter& painter, double dpiX, double dpiY, QPointF origin = {});

} // namespace zorva
