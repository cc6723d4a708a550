// Fonts of the report engine and the one place where text is measured.
//
// Text is measured once, against a single reference resolution (1200 dpi, the resolution of the
// PDF and printer output), with hinting and kerning off, so a run measured while laying out a page
// has the same width on screen, on paper and in the PDF, and is never re-wrapped when painted.
// Fonts are given in points and stay in points: each device resolves them at its own resolution,
// never through a scaled painter (a scaled painter would scale a point size twice).
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

struct ReportFont {
    std::string Name = "Arial";
    double Size = 10.0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    QRgb Color = 0xff000000;

    bool operator==(const ReportFont&) const = default;
};

// The QFont a report font draws with ("Arial" resolves to the metric-compatible Liberation Sans).
QFont MakeQFont(const ReportFont& font);

// The fonts of one report run. Pages keep the table they were laid out with, so a cached page can be
// painted long after the run ended.
class FontTable {
public:
    static constexpr double kReferenceDpi = 1200.0;

    FontTable();
    ~FontTable();

    // Index of `font`, added on first use.
    int Add(const ReportFont& font);
    int Count() const { return static_cast<int>(entries_.size()); }
    const ReportFont& Font(int index) const { return entries_[static_cast<size_t>(index)]->style; }
    const QFont& QtFont(int index) const { return entries_[static_cast<size_t>(index)]->font; }

    // Measures in millimetres at the reference resolution.
    double WidthMm(int font, std::string_view utf8) const;
    double WidthMm(int font, const QString& text) const;
    double AscentMm(int font) const { return entries_[static_cast<size_t>(font)]->ascentMm; }
    double HeightMm(int font) const { return entries_[static_cast<size_t>(font)]->heightMm; }
    double LineSpacingMm(int font) const { return entries_[static_cast<size_t>(font)]->lineSpacingMm; }

private:
    struct Entry {
        ReportFont style;
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
        double ascentMm = 0, heightMm = 0, lineSpacingMm = 0;
        // Advances of the printable Latin-1 characters, which shape without ligatures or kerning
        // (kerning is off), so a run of them measures as the sum of its characters.
        mutable std::array<float, 256> advance{};
        mutable bool advancesReady = false;
    };
    std::vector<std::unique_ptr<Entry>> entries_;
};

} // namespace zorva
