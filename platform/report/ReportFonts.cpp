// Font resolution and measurement at the reference resolution (see ReportFonts.h).
#include "platform/report/ReportFonts.h"

#include <QImage>

namespace zorva {

namespace {

constexpr double kPxToMm = 25.4 / FontTable::kReferenceDpi;

// The device the reference metrics are taken for: its only role is its resolution.
const QImage& ReferenceDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = static_cast<int>(FontTable::kReferenceDpi / 0.0254 + 0.5);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return image;
}

bool FastAscii(std::string_view s)
{
    char prev = 0;
    for (const char c : s) {
        if (c < 32 || c > 126) return false;
        // Ligatures of the Latin fonts ("fi", "fl", "ff") change the width: shape those runs.
        if (prev == 'f' && (c == 'i' || c == 'l' || c == 'f')) return false;
        prev = c;
    }
    return true;
}

} // namespace

QFont MakeQFont(const ReportFont& style)
{
    // Layouts name the Windows fonts; their metric-compatible Liberation faces come first so that the
    // widths the layout was designed for hold, whatever other look-alikes fontconfig knows.
    static const std::pair<const char*, const char*> metricTwins[] = {{"Arial", "Liberation Sans"},
                                                                      {"Helvetica", "Liberation Sans"},
                                                                      {"Times New Roman", "Liberation Serif"},
                                                                      {"Courier New", "Liberation Mono"}};
    const QString name = QString::fromStdString(style.Name);
    QFont font(name);
    for (const auto& [family, twin] : metricTwins)
        if (name.compare(QLatin1String(family), Qt::CaseInsensitive) == 0)
            font.setFamilies({QString(twin), name});
    font.setPointSizeF(style.Size > 0 ? style.Size : 10.0);
    font.setBold(style.Bold);
    font.setItalic(style.Italic);
    font.setUnderline(style.Underline);
    font.setStrikeOut(style.StrikeOut);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::ForceOutline));
    return font;
}

FontTable::FontTable() = default;
FontTable::~FontTable() = default;

int FontTable::Add(const ReportFont& style)
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->style == style) return static_cast<int>(i);
    auto entry = std::make_unique<Entry>();
    entry->style = style;
    entry->font = MakeQFont(style);
    entry->metrics = std::make_unique<QFontMetricsF>(entry->font, &ReferenceDevice());
    entry->ascentMm = entry->metrics->ascent() * kPxToMm;
    entry->heightMm = entry->metrics->height() * kPxToMm;
    entry->lineSpacingMm = entry->metrics->lineSpacing() * kPxToMm;
    entries_.push_back(std::move(entry));
    return static_cast<int>(entries_.size() - 1);
}

double FontTable::WidthMm(int font, std::string_view utf8) const
{
    const Entry& e = *entries_[static_cast<size_t>(font)];
    if (!FastAscii(utf8))
        return WidthMm(font, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (!e.advancesReady) {
        for (int c = 32; c < 127; ++c)
            e.advance[static_cast<size_t>(c)] = static_cast<float>(e.metrics->horizontalAdvance(QChar(c)));
        e.advancesReady = true;
    }
    double px = 0;
    for (const char c : utf8)
        px += e.advance[static_cast<unsigned char>(c)];
    return px * kPxToMm;
}

double FontTable::WidthMm(int font, const QString& text) const
{
    return entries_[static_cast<size_t>(font)]->metrics->horizontalAdvance(text) * kPxToMm;
}

} // namespace zorva
