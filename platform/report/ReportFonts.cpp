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

// The code points of `s` when every one is a printable Latin-1 character (ASCII or the accented
// letters and signs U+00A0 to U+00FF, as Portuguese texts use), which shape one glyph each without
// ligatures or kerning (kerning is off), so the run measures as the sum of its characters. False for
// anything else: other scripts, controls, the soft hyphen (drawn only at a line end), and the
// ligatures of the Latin fonts ("fi", "fl", "ff"). Returns how many characters it put in `out`
// (room for `s.size()`), or -1.
int Latin1Characters(std::string_view s, unsigned char* out)
{
    unsigned char prev = 0;
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            if ((c != 0xC2 && c != 0xC3) || i + 1 >= s.size()) return -1;
            const unsigned char next = static_cast<unsigned char>(s[++i]);
            if ((next & 0xC0) != 0x80) return -1;
            c = static_cast<unsigned char>(((c & 0x1F) << 6) | (next & 0x3F));
            if (c < 0xA0 || c == 0xAD) return -1;
        } else if (c < 32 || c > 126) {
            return -1;
        } else if (prev == 'f' && (c == 'i' || c == 'l' || c == 'f')) {
            return -1;
        }
        out[n++] = c;
        prev = c;
    }
    return static_cast<int>(n);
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
    // Short runs (the usual cell) are read into a buffer on the stack; longer ones are shaped.
    unsigned char chars[256];
    const int count = utf8.size() > sizeof chars ? -1 : Latin1Characters(utf8, chars);
    if (count < 0) return WidthMm(font, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (!e.advancesReady) {
        for (int c = 32; c < 256; ++c)
            if (c < 127 || c >= 0xA0)
                e.advance[static_cast<size_t>(c)] =
                    static_cast<float>(e.metrics->horizontalAdvance(QChar(static_cast<char16_t>(c))));
        e.advancesReady = true;
    }
    double px = 0;
    for (int i = 0; i < count; ++i)
        px += e.advance[chars[i]];
    return px * kPxToMm;
}

double FontTable::WidthMm(int font, const QString& text) const
{
    return entries_[static_cast<size_t>(font)]->metrics->horizontalAdvance(text) * kPxToMm;
}

} // namespace zorva
