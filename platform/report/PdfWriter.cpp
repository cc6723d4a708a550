// The engine's own PDF writer (see PdfWriter.h).
#include "platform/report/PdfWriter.h"

#include "platform/core/Exceptions.h"

#include <QFontInfo>
#include <QRawFont>

#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace zorva {

namespace {

// PDF user space counts points of 1/72 inch while the layout works in millimetres, so a 210 mm
// wide page comes out as 595.28.
constexpr double kPtPerMm = 72.0 / 25.4;
// Qt paints a pen thinner than one device pixel at one pixel of the reference resolution.
constexpr double kMinPenMm = 25.4 / FontTable::kReferenceDpi;
// Objects at fixed numbers; the rest are numbered as they come.
constexpr int kCatalog = 1, kPages = 2, kInfo = 3, kFirstFree = 4;

// The characters of CP1252 between 0x80 and 0x9F (0 where the code is unassigned).
constexpr char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The WinAnsi code of `c`, or 0 when it has none (controls included).
unsigned char ToWinAnsi(char32_t c)
{
    // Printable ASCII and U+00A0 to U+00FF have the same number in Unicode and WinAnsi. DEL and
    // the controls fall through to the table and end as 0.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    // The position in the table gives the code: U+20AC sits at index 0 and returns 0x80. The test
    // for zero keeps U+0000 from matching an unassigned slot, which would return 0x81.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c && c != 0) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Inverse of ToWinAnsi. The five unassigned codes (0x81, 0x8D, 0x8F, 0x90, 0x9D) give 0, which
// FaceOf skips when it measures widths.
char32_t FromWinAnsi(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
}


// The code points of UTF-8 text; a malformed sequence reads as U+FFFD.
void DecodeUtf8(std::string_view s, std::u32string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += c;
            ++i;
            continue;
        }
        // Number of continuation bytes the lead byte promises. A stray continuation byte or a lead
        // of 0xF8 and above gives 0 and counts as malformed.
        const size_t n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        // The lead's payload bits, to which each continuation byte adds six. E2 82 AC starts as
        // 0x2, becomes 0x82, then 0x20AC, the euro sign.
        char32_t cp = n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = n > 0;
        for (size_t k = 1; ok && k <= n; ++k) {
            if (i + k >= s.size()) {
                ok = false;
                break;
            }
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Just the first byte of a bad sequence is dropped and decoding resumes at the next one,
        // so C3 41 reads as U+FFFD followed by 'A' and no valid character is swallowed.
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += n + 1;
    }
}

// A number as PDF writes it: at most two decimals, no exponent, never the process locale.
void Num(std::string& out, double v)
{
    // Infinity and NaN would be written as words, which a PDF reader cannot parse as numbers.
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    char* end = r.ptr;
    // Two decimals are always present at this point, so the stripping stops at the point and
    // cannot eat zeros of the integer part: 12.50 becomes 12.5, and 100.00 becomes 100.
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.') --end;
    std::string_view s(buf, static_cast<size_t>(end - buf));
    // A small negative value such as -0.001 is rounded to -0.00 and stripped to -0; it is written
    // as plain 0. The space added afterwards lets callers append operands and the operator without
    // separators of their own.
    if (s == "-0" || s.empty()) s = "0";
    out += s;
    out += ' ';
}

// Unlike Num this adds no trailing space, because object numbers and counts are often followed by
// text that brings its own. Callers put the separator in themselves.
void Int(std::string& out, long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Writes the low 16 bits as four digits, high digit first: one UTF-16 unit or one glyph id of a
// two-byte string.
void Hex4(std::string& out, unsigned v)
{
    static const char* digits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(v >> shift) & 0xF];
}

void Hex2(std::string& out, unsigned v)
{
    static const char* digits = "0123456789ABCDEF";
    out += digits[(v >> 4) & 0xF];
    out += digits[v & 0xF];
}

// `op` selects what is set: "rg" the fill color, "RG" the stroke color. Alpha is not written.
// 0xFF8000 with "rg" gives "1 0.5 0 rg".
void Color(std::string& out, QRgb c, const char* op)
{
    Num(out, qRed(c) / 255.0);
    Num(out, qGreen(c) / 255.0);
    Num(out, qBlue(c) / 255.0);
    out += op;
    out += '\n';
}

// A PDF literal string of single bytes.
void Literal(std::string& out, std::string_view bytes)
{
    out += '(';
    for (char ch : bytes) {
        // Parentheses delimit the string and the backslash starts an escape, so these three need a
        // backslash before them.
        if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
        // A raw carriage return inside a literal string is read back as a line feed, which would
        // turn it into a different character code.
        if (ch == '\r') {
            out += "\\r";
            continue;
        }
        out += ch;
    }
    out += ')';
}

// A text string of the document's information: UTF-16BE with its byte-order mark.
std::string TextString(const std::string& utf8)
{
    std::u32string cps;
    DecodeUtf8(utf8, cps);
    std::string out = "<FEFF";
    for (char32_t c : cps) {
        // Characters above U+FFFF take a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction and becomes D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            Hex4(out, 0xD800 + (c >> 10));
            Hex4(out, 0xDC00 + (c & 0x3FF));
        } else {
            Hex4(out, c);
        }
    }
    return out + ">";
}

// Font tables are big-endian. A read past the end gives 0, so a missing or short table yields zero
// metrics instead of reading outside the array.
std::uint16_t U16(const QByteArray& t, int at)
{
    if (at + 2 > t.size()) return 0;
    return static_cast<std::uint16_t>((static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]));
}
std::int16_t S16(const QByteArray& t, int at)
{
    return static_cast<std::int16_t>(U16(t, at));
}

// A font file rebuilt from the tables its face serves, as the subsetter reads it.
QByteArray SfntOf(const QRawFont& raw)
{
    // The table directory must be sorted by tag, and capitals sort before lower case. This list is
    // already in that order, so an added tag has to go in its sorted place.
    static const char* const kTags[] = {"OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head",
                                        "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"};
    std::vector<std::pair<const char*, QByteArray>> tables;
    for (const char* tag : kTags) {
        QByteArray t = raw.fontTable(tag);
        if (!t.isEmpty()) tables.emplace_back(tag, std::move(t));
    }
    const auto n = static_cast<std::uint16_t>(tables.size());
    QByteArray out;
    auto put16 = [&](unsigned v) {
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    // Largest power of two not above the table count, as the header's binary search fields need
    // it. With 14 tables entrySelector is 3, searchRange 8 * 16 = 128 and the last field 14 * 16 -
    // 128 = 96.
    unsigned entrySelector = 0;
    while ((2u << entrySelector) <= n)
        ++entrySelector;
    const unsigned searchRange = (1u << entrySelector) * 16;
    put32(0x00010000);
    put16(n);
    put16(searchRange);
    put16(entrySelector);
    put16(n * 16u - searchRange);
    // The first table's data follows the 12-byte header and one 16-byte directory entry per table:
    // at 236 for 14 tables.
    std::uint32_t offset = 12 + 16u * n;
    for (const auto& [tag, data] : tables) {
        // A table's checksum is the wrapping sum of its big-endian 32-bit words, with the last
        // word filled up with zero bytes when the length is not a multiple of four.
        std::uint32_t sum = 0;
        for (qsizetype i = 0; i < data.size(); i += 4) {
            std::uint32_t word = 0;
            for (int k = 0; k < 4; ++k)
                word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
            sum += word;
        }
        out.append(tag, 4);
        put32(sum);
        put32(offset);
        put32(static_cast<std::uint32_t>(data.size()));
        // The directory records the true length but the next table starts on a four-byte boundary:
        // a table of 54 bytes moves the offset by 56.
        offset += (static_cast<std::uint32_t>(data.size()) + 3u) & ~3u;
    }
    // Same order and same padding as the offsets computed above; a difference in either would make
    // the directory point at the wrong data. The header and directory are a multiple of four long,
    // so padding the whole buffer aligns each table.
    for (const auto& entry : tables) {
        out += entry.second;
        while (out.size() % 4)
            out += '\0';
    }
    return out;
}

// One face of the document (Liberation Sans Bold, say), shared by every size and color of it. Its
// single-byte font and its two-byte font are written at the end, each as a subset of what it shows.
struct Face {
    QRawFont Raw;          // at the em's size, so advances come in font units
    std::string Name;      // PostScript-like name, without the subset tag
    double Upem = 1000;
    bool Italic = false;
    std::array<double, 256> Widths{}; // per WinAnsi code, 1/1000 of the em, as the engine measures
    std::array<bool, 256> Used{};
    int SimpleObj = 0; // the single-byte font, once a run uses it
    int WideObj = 0;   // the two-byte font, once a run needs it
    std::map<std::uint32_t, std::pair<char32_t, double>> Glyphs; // two-byte font: glyph -> char, width
};

// One entry of a page's font table as the writer uses it.
struct FontUse {
    // Index into Private::faces, and also the number in the resource names: face 3 is /F3 as a
    // single-byte font and /C3 as a two-byte one.
    int FaceIndex = 0;
    Face* Of = nullptr; // the face itself: the writer's thread reads it while faces are added
    double SizePt = 10;
    QRgb Color = 0xff000000;
    bool Underline = false, StrikeOut = false;
    double AscentMm = 0, LineSpacingMm = 0;
    double UnderlineMm = 0, StrikeMm = 0, DecorationMm = 0; // below, above the baseline; thickness
};

// A page total left open: drawn by a form object written once the total is known.
struct OpenTotal {
    // Reserved by WritePage, whose content already refers to it, and written by End.
    int FormObj;
    int PageNo;
    // Points at an entry of Private::uses, which stays in place until the writer is destroyed.
    const FontUse* Font;
    // The run's raw text, with %p for the page number and %c for the page count still in it.
    std::string Pattern;
    TextExtra Extra;
    double Y; // mm, top of the line
    double PageHeightMm;
};

} // namespace

// State shared by the writer's steps. Each object is announced with BeginObj, which notes its
// position in `offsets`, and its bytes go through Emit to `out` and from there to the sink in
// large pieces. The content, packed, chars and bytes buffers are overwritten by the next user, so
// pages have to be written one at a time.
struct PdfWriter::Private {
    Sink sink;
    std::string out; // bytes waiting for the sink
    // Bytes emitted so far, those still waiting in `out` included. This is the file position of
    // the next byte, which the cross-reference table relies on.
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> offsets{0}; // by object number; 0 while not written
    std::vector<int> pageObjs;
    std::string title, creator;

    // Fonts: filled by Prepare, read by WritePage and End.
    std::mutex fontsLock;
    // Held by pointer because FontUse::Of refers to the faces directly; a growing vector of plain
    // values would move them.
    std::vector<std::unique_ptr<Face>> faces;
    // The key is a font table's address and an index in that table. Two tables with the same font
    // get separate uses but share one face.
    std::map<std::pair<const FontTable*, int>, std::unique_ptr<FontUse>> uses;
    std::vector<std::shared_ptr<const FontTable>> tables; // kept so their addresses stay theirs

    // The key is the picture's address, and imageRefs keeps the picture alive. Without that a
    // freed address could come back for another picture and show the wrong image.
    std::map<const QImage*, int> images;
    std::vector<std::shared_ptr<const QImage>> imageRefs;
    std::vector<OpenTotal> openTotals;

    // One compressor for every stream, and buffers reused from page to page.
    z_stream z{};
    bool zReady = false;
    std::string content, packed, resources;
    std::u32string chars;
    std::string bytes;

    ~Private()
    {
        // Only a compressor that was started has memory to release; a writer that never compressed
        // a stream skips this.
        if (zReady) deflateEnd(&z);
    }

    // Reserves a number that other objects can refer to before the object itself is written. With
    // slots 0 to 3 set up by the constructor, the first call returns 4.
    int NewObj()
    {
        offsets.push_back(0);
        return static_cast<int>(offsets.size() - 1);
    }

    void Emit(std::string_view s)
    {
        out.append(s);
        offset += s.size();
        // Small pieces are gathered to 256 KiB so that the sink is not called for each fragment.
        // End flushes the remainder.
        if (out.size() >= 256 * 1024) Flush();
    }
    void Flush()
    {
        if (out.empty()) return;
        sink(out.data(), out.size());
        out.clear();
    }

    void BeginObj(int n)
    {
        // Taken before the header is emitted, since Emit moves `offset` and the cross-reference
        // entry must point at the first digit of the object number.
        offsets[static_cast<size_t>(n)] = offset;
        std::string head;
        Int(head, n);
        head += " 0 obj\n";
        Emit(head);
    }

    // Leaves the result in `packed`, which the next call overwrites, so it has to be emitted
    // first. The compressor is started once and then reset, which keeps its memory from one stream
    // to the next.
    void Compress(std::string_view data)
    {
        if (!zReady) {
            if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception("Cannot start the PDF compressor");
            zReady = true;
        } else {
            deflateReset(&z);
        }
        // deflateBound gives the worst case for this input, so a single deflate call with Z_FINISH
        // can reach the end of the stream. The buffer is cut to the real size afterwards.
        packed.resize(deflateBound(&z, static_cast<uLong>(data.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw Exception("Cannot compress a PDF stream");
        packed.resize(z.total_out);
    }

    // A compressed stream object; `extra` goes into its dictionary.
    void StreamObj(int n, std::string_view data, const std::string& extra = {})
    {
        // Compression comes before the header because /Length, the size of the packed data, stands
        // in front of the data.
        Compress(data);
        BeginObj(n);
        std::string dict = "<< /Length ";
        Int(dict, static_cast<long long>(packed.size()));
        dict += " /Filter /FlateDecode ";
        dict += extra;
        dict += ">>\nstream\n";
        Emit(dict);
        Emit(packed);
        // The line break before "endstream" is not part of the data and is not counted in /Length.
        Emit("\nendstream\nendobj\n");
    }

    int FaceOf(const QFont& font, const FontTable& table, int index);
    const FontUse* UseOf(const ReportPage& page, int index);
    int ImageObj(const std::shared_ptr<const QImage>& picture);
    void WriteImage(int n, const QImage& picture);
    void Text(const ReportPage& page, std::string& decorations, std::vector<const TextRun*>& totals,
              std::set<std::string>& fonts);
    void ShowRun(const FontUse& use, std::string_view utf8, double xMm, double baselineMm, double heightMm,
                 const FontUse*& current, QRgb& color, std::set<std::string>& fonts);
    void WriteFaces();
    void WriteFont(Face& face, bool wide);
};


// Finds or adds the face of `font` and returns its index. Prepare calls it with fontsLock held.
// The key is family, style and weight without the size, so 8 pt and 12 pt text of one face share
// one embedded font.
int PdfWriter::Private::FaceOf(const QFont& font, const FontTable& table, int index)
{
    QRawFont raw = QRawFont::fromFont(font);
    const QString family = raw.isValid() ? raw.familyName() : QFontInfo(font).family();
    const QString style = raw.isValid() ? raw.styleName() : QString();
    for (size_t i = 0; i < faces.size(); ++i)
        if (QString::fromStdString(faces[i]->Name) ==
            family + QLatin1Char('|') + style + QLatin1Char('|') + QString::number(raw.weight()))
            return static_cast<int>(i);
    // Without a raw font there are no tables to build the embedded file from. The throw comes
    // before anything is added, so `faces` keeps no half-made entry.
    if (!raw.isValid()) throw Exception("Cannot embed the font \"" + font.family().toStdString() + "\" in the PDF");
    auto face = std::make_unique<Face>();
    face->Name = (family + QLatin1Char('|') + style + QLatin1Char('|') + QString::number(raw.weight())).toStdString();
    // A font that reports no em size is treated as 1000 units, which avoids a division by zero
    // where metrics are scaled.
    face->Upem = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 1000;
    raw.setPixelSize(face->Upem);
    face->Raw = raw;
    face->Italic = raw.style() != QFont::StyleNormal;
    // Widths as the engine measures, so a run ends in print where the layout ended it.
    const double emMm = table.Font(index).Size * 25.4 / 72.0;
    // Dividing by the em in millimetres takes the size out again. At 10 pt the em is 3.528 mm, so
    // a character measured at 1.764 mm gets width 500, valid for other sizes of the face too.
    for (int c = 32; c < 256; ++c) {
        const char32_t u = FromWinAnsi(static_cast<unsigned char>(c));
        // Unassigned codes and DEL keep the width 0 they start with.
        if (u == 0 || c == 0x7F) continue;
        const std::string one = QString::fromUcs4(&u, 1).toStdString(); // UTF-8, as the table measures
        face->Widths[static_cast<size_t>(c)] = table.WidthMm(index, std::string_view(one)) / emMm * 1000.0;
    }
    faces.push_back(std::move(face));
    return static_cast<int>(faces.size() - 1);
}

// Null when the page's table was not prepared. The lock covers the lookup, because Prepare may be
// inserting on another thread. The returned pointer stays good after unlocking, since entries are
// not removed and the uses themselves do not move.
const FontUse* PdfWriter::Private::UseOf(const ReportPage& page, int index)
{
    std::lock_guard lock(fontsLock);
    auto it = uses.find({page.Fonts.get(), index});
    return it == uses.end() ? nullptr : it->second.get();
}

// Gives the object number of a picture and writes the picture on first sight, so a logo repeated
// on each page is stored once. The object is emitted at once, which works because WritePage is
// still gathering its own content in memory and has no object open.
int PdfWriter::Private::ImageObj(const std::shared_ptr<const QImage>& picture)
{
    auto it = images.find(picture.get());
    if (it != images.end()) return it->second;
    const int n = NewObj();
    images.emplace(picture.get(), n);
    imageRefs.push_back(picture);
    WriteImage(n, *picture);
    return n;
}

// PDF keeps color and transparency apart: the picture becomes a three-byte RGB stream, and its
// alpha channel, if it has one, a gray image of the same size that the dictionary names as /SMask.
void PdfWriter::Private::WriteImage(int n, const QImage& picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage rgba = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int w = rgba.width(), h = rgba.height();
    std::string pixels, mask;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgba.constScanLine(y);
        if (!alpha) {
            // Qt pads each scan line to a multiple of four bytes, and the padding must not reach
            // the stream. A row 5 pixels wide takes 16 bytes, of which 15 are copied.
            pixels.append(reinterpret_cast<const char*>(line), static_cast<size_t>(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            pixels.append(reinterpret_cast<const char*>(line + 4 * x), 3);
            mask += static_cast<char>(line[4 * x + 3]);
        }
    }
    std::string dict = "/Type /XObject /Subtype /Image /Width ";
    Int(dict, w);
    dict += " /Height ";
    Int(dict, h);
    dict += " /BitsPerComponent 8 ";
    // The mask is written as a complete object before the picture begins, since objects cannot be
    // nested. Its dictionary copies width, height and depth before /SMask is added to the
    // picture's own.
    if (alpha) {
        const int m = NewObj();
        std::string maskDict = dict + "/ColorSpace /DeviceGray ";
        StreamObj(m, mask, maskDict);
        dict += "/SMask ";
        Int(dict, m);
        dict += " 0 R ";
    }
    dict += "/ColorSpace /DeviceRGB ";
    StreamObj(n, pixels, dict);
}

// Appends one run to `content`, inside a text object the caller has opened. `current` and `color`
// carry the font and fill color already set, so repeated settings are left out. Resource entries
// go to `fonts`, and the codes or glyphs shown are recorded on the face for WriteFont.
void PdfWriter::Private::ShowRun(const FontUse& use, std::string_view utf8, double xMm, double baselineMm,
                                 double heightMm, const FontUse*& current, QRgb& color,
                                 std::set<std::string>& fonts)
{
    Face& face = *use.Of;
    DecodeUtf8(utf8, chars);
    bytes.clear();
    bool wide = false;
    // A soft hyphen inside a line is not drawn (the layout measured it so).
    chars.erase(std::remove(chars.begin(), chars.end(), U'\u00AD'), chars.end());
    // One character without a WinAnsi code sends the whole run to the two-byte font. The bytes
    // collected up to then are not used.
    for (char32_t c : chars) {
        const unsigned char b = ToWinAnsi(c);
        if (!b) {
            wide = true;
            break;
        }
        bytes += static_cast<char>(b);
    }
    // PDF measures upwards from the bottom edge, the layout downwards from the top. A baseline 20
    // mm down a 297 mm page lies at 277 mm, or 785.2 points.
    const double x = xMm * kPtPerMm, y = (heightMm - baselineMm) * kPtPerMm;
    // A wide run always sets its font and leaves `current` null, so the single-byte run after it
    // sets its own font again.
    if (current != &use || wide) {
        std::string name = wide ? "/C" : "/F";
        Int(name, use.FaceIndex);
        int& obj = wide ? face.WideObj : face.SimpleObj;
        // The number is reserved at first use and the font written by End. A font nobody showed
        // keeps 0 and is left out of the file.
        if (!obj) obj = NewObj();
        std::string ref = name + " ";
        Int(ref, obj);
        ref += " 0 R";
        fonts.insert(std::move(ref));
        content += name;
        content += ' ';
        Num(content, use.SizePt);
        content += "Tf\n";
        current = wide ? nullptr : &use;
    }
    if (color != use.Color) {
        Color(content, use.Color, "rg");
        color = use.Color;
    }
    // Tm replaces the text matrix instead of adding to it, so each run is placed by itself and
    // rounding does not build up along the page.
    content += "1 0 0 1 ";
    Num(content, x);
    Num(content, y);
    content += "Tm ";
    if (!wide) {
        for (unsigned char b : bytes)
            face.Used[b] = true;
        Literal(content, bytes);
        content += " Tj\n";
        return;
    }
    // Outside WinAnsi: glyph ids of the same face, two bytes each.
    QString text = QString::fromStdU32String(chars);
    // These glyph ids come from the face's own cmap and go into the content unchanged. WriteFont
    // must therefore keep the numbering in the two-byte subset.
    QList<quint32> glyphs = face.Raw.glyphIndexesForString(text);
    QList<QPointF> advances = face.Raw.advancesForGlyphIndexes(glyphs);
    content += '<';
    qsizetype ci = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // glyphIndexesForString gives one glyph per character (a pair of surrogates is one).
        char32_t c = ci < static_cast<qsizetype>(chars.size()) ? chars[static_cast<size_t>(ci)] : U' ';
        ++ci;
        Hex4(content, glyphs[i] & 0xFFFF);
        // The first character shown with a glyph is the one kept for copying and searching;
        // emplace ignores later ones. An advance of 1139 units in an em of 2048 is stored as
        // 556.15.
        face.Glyphs.emplace(glyphs[i], std::make_pair(c, advances[i].x() * 1000.0 / face.Upem));
    }
    content += "> Tj\n";
}

// Writes the page's runs into `content`. Runs showing a page total that is still unknown go to
// `totals` for the caller, and underlines and strike-outs are collected in `decorations`, because
// paths cannot be drawn inside a text object.
void PdfWriter::Private::Text(const ReportPage& page, std::string& decorations,
                              std::vector<const TextRun*>& totals, std::set<std::string>& fonts)
{
    const FontUse* current = nullptr;
    QRgb color = 0; // none yet: the shapes before may have left any fill color
    bool inText = false;
    for (const TextRun& run : page.Texts) {
        const int index = run.Font & TextRun::kFontMask;
        const FontUse* use = UseOf(page, index);
        if (!use) throw Exception("A page reached the PDF writer before its fonts were prepared");
        // run.Extra counts from 1, hence the subtraction, and is read only when the flag in
        // run.Font says there is one.
        const TextExtra* extra = run.Font & TextRun::kHasExtra ? &page.Extras[run.Extra - 1u] : nullptr;
        if (extra && extra->PageTotal && page.PageCount <= 0) {
            totals.push_back(&run);
            continue;
        }
        // Owns the text that `utf8` may point into, so it has to live until the run has been
        // shown. A run without extras is read straight from the page's buffer.
        const std::string text = extra ? page.RunText(run) : std::string();
        const std::string_view utf8 =
            extra ? std::string_view(text) : std::string_view(page.Text.data() + run.Start, run.Length);
        double x = ReportPage::ToMm(run.X);
        double width = ReportPage::ToMm(run.Width);
        const double top = ReportPage::ToMm(run.Y);
        const double baseline = top + use->AscentMm;
        if (extra && extra->PageTotal) {
            // A total resolved before it got here is placed by its box, as the screen does.
            double w = 0;
            DecodeUtf8(utf8, chars);
            for (char32_t c : chars) {
                const unsigned char b = ToWinAnsi(c);
                // Widths are thousandths of the em: a character of 500 at 10 pt adds 1.764 mm.
                w += use->Of->Widths[b] * use->SizePt * 25.4 / 72.0 / 1000.0;
            }
            const TextPlacement at = PlaceText(extra->BoxX, extra->BoxWidth, extra->AutoSize, extra->Align, w);
            x = at.X;
            width = w;
        }
        const bool clip = extra && extra->Clip;
        if (clip) {
            // A clip path may not be set inside a text object, so the open one is ended first. The
            // q saves the graphics state that Q restores after the run.
            if (inText) content += "ET\n";
            inText = false;
            content += "q ";
            Num(content, extra->BoxX * kPtPerMm);
            // The rectangle starts at its lower left corner, which is one line spacing below the
            // top of the line.
            Num(content, (page.HeightMm - top - use->LineSpacingMm) * kPtPerMm);
            Num(content, extra->BoxWidth * kPtPerMm);
            Num(content, use->LineSpacingMm * kPtPerMm);
            content += "re W n\n";
            current = nullptr;
            color = 0;
        }
        if (!inText) content += "BT\n";
        inText = true;
        ShowRun(*use, utf8, x, baseline, page.HeightMm, current, color, fonts);
        if (clip) {
            content += "ET Q\n";
            inText = false;
            // Q has brought back the font and color from before the clip. Forgetting the tracked
            // ones makes the next run set its own.
            current = nullptr;
            color = 0;
            // The bar is painted later, outside this clip, so its length is taken from the box and
            // not from the text.
            width = extra->BoxWidth;
        }
        if (use->Underline || use->StrikeOut) {
            // Adds a filled bar centered on `yMm`, as thick as the use's decoration. The color is
            // set each time, since bars of different fonts follow one another in the string.
            auto bar = [&](double yMm) {
                Color(decorations, use->Color, "rg");
                Num(decorations, x * kPtPerMm);
                Num(decorations, (page.HeightMm - yMm - use->DecorationMm / 2) * kPtPerMm);
                Num(decorations, width * kPtPerMm);
                Num(decorations, use->DecorationMm * kPtPerMm);
                decorations += "re f\n";
            };
            if (use->Underline) bar(baseline + use->UnderlineMm);
            if (use->StrikeOut) bar(baseline - use->StrikeMm);
        }
    }
    if (inText) content += "ET\n";
}

// Writes one face as a single-byte or a two-byte font: the subset file, its descriptor, the
// ToUnicode map and the font object whose number the runs already use. It reads what ShowRun
// recorded, so no run of the face may come afterwards.
void PdfWriter::Private::WriteFont(Face& face, bool wide)
{
    const int fontObj = wide ? face.WideObj : face.SimpleObj;
    // No number means no run asked for this form of the face.
    if (!fontObj) return;
    // The subset: what the runs showed, nothing else.
    std::vector<char32_t> unicodes;
    std::vector<std::uint32_t> glyphIds;
    if (wide) {
        for (const auto& [gid, info] : face.Glyphs)
            glyphIds.push_back(gid);
    } else {
        for (int c = 0; c < 256; ++c)
            if (face.Used[static_cast<size_t>(c)]) unicodes.push_back(FromWinAnsi(static_cast<unsigned char>(c)));
    }
    const QByteArray sfnt = SfntOf(face.Raw);
    // The blob refers to the bytes of `sfnt` without copying them, so `sfnt` has to stay alive
    // until the source face is destroyed. The face holds its own reference, which is why the blob
    // can be released right away.
    hb_blob_t* blob = hb_blob_create(sfnt.constData(), static_cast<unsigned>(sfnt.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* source = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) {
        hb_face_destroy(source);
        throw Exception("Not enough memory to embed a font in the PDF");
    }
    for (char32_t u : unicodes)
        hb_set_add(hb_subset_input_unicode_set(input), u);
    for (std::uint32_t g : glyphIds)
        hb_set_add(hb_subset_input_glyph_set(input), g);
    // The two-byte text already contains the original glyph ids, so its subset must keep them. The
    // single-byte font is reached through character codes, and its glyphs may be renumbered.
    // Hinting is dropped in both.
    hb_subset_input_set_flags(input, static_cast<unsigned>(HB_SUBSET_FLAGS_NO_HINTING) |
                                         (wide ? static_cast<unsigned>(HB_SUBSET_FLAGS_RETAIN_GIDS) : 0u));
    hb_face_t* subset = hb_subset_or_fail(source, input);
    hb_subset_input_destroy(input);
    hb_face_destroy(source);
    if (!subset) throw Exception("Cannot make a subset of the font " + face.Name + " for the PDF");
    hb_blob_t* result = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(result, &length);
    // Copied out, because the data belongs to the blob released on the next line.
    const std::string fontFile(data ? data : "", data ? length : 0);
    hb_blob_destroy(result);
    hb_face_destroy(subset);

    // The subset's tag: six capitals from what it holds, so two subsets of a face differ.
    std::uint32_t hash = 2166136261u;
    for (char c : face.Name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    for (char32_t u : unicodes)
        hash = (hash ^ u) * 16777619u;
    for (std::uint32_t g : glyphIds)
        hash = (hash ^ g) * 16777619u;
    // Keeps the single-byte and two-byte subsets of one face from drawing on the same hash.
    hash ^= wide ? 0x5a5a5a5au : 0u;
    std::string tag;
    // Each letter is one base-26 digit of the hash, lowest first. Six digits cover about 309
    // million values, which a 32-bit hash can fill.
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);

    // Built without spaces, which would end a PDF name: family "Liberation Sans" with style "Bold"
    // gives LiberationSans-Bold. The plain styles add no suffix.
    std::string psName;
    {
        const std::string family = face.Raw.familyName().toStdString();
        for (char c : family)
            if (c != ' ') psName += c;
        const std::string style = face.Raw.styleName().toStdString();
        if (!style.empty() && style != "Regular" && style != "Normal" && style != "Book") {
            psName += '-';
            for (char c : style)
                if (c != ' ') psName += c;
        }
    }
    const std::string baseFont = "/" + tag + "+" + psName;

    const QByteArray head = face.Raw.fontTable("head"), hhea = face.Raw.fontTable("hhea"),
                     os2 = face.Raw.fontTable("OS/2"), post = face.Raw.fontTable("post");
    // Scales font units to the thousandths of an em a descriptor uses: an ascent of 1854 in an em
    // of 2048 becomes 905.27.
    const double k = 1000.0 / face.Upem;
    const int fileObj = NewObj(), descObj = NewObj(), toUnicodeObj = NewObj();
    // /Length1 is the size of the font file before compression, while StreamObj writes the
    // compressed size as /Length.
    std::string extra = "/Length1 ";
    Int(extra, static_cast<long long>(fontFile.size()));
    extra += ' ';
    StreamObj(fileObj, fontFile, extra);

    std::string s;
    BeginObj(descObj);
    s = "<< /Type /FontDescriptor /FontName " + baseFont + " /Flags ";
    // 32 marks a font with the standard Latin characters, 64 adds italic.
    Int(s, 32 + (face.Italic ? 64 : 0));
    s += " /FontBBox [";
    // Offsets of xMin, yMin, xMax and yMax in the head table, in the order /FontBBox expects.
    for (int at : {36, 38, 40, 42})
        Num(s, S16(head, at) * k);
    s += "] /ItalicAngle ";
    // The angle is a 16.16 fixed-point number: a signed whole part and an unsigned fraction. FFF3
    // 8000 is -13 + 0.5, or -12.5 degrees.
    Num(s, post.size() >= 8 ? S16(post, 4) + U16(post, 6) / 65536.0 : 0.0);
    s += "/Ascent ";
    Num(s, S16(hhea, 4) * k);
    s += "/Descent ";
    Num(s, S16(hhea, 6) * k);
    s += "/CapHeight ";
    // The capital height lies at offset 88 of OS/2 and is missing from shorter, older versions of
    // that table. The ascent stands in for it there.
    Num(s, (os2.size() >= 90 ? S16(os2, 88) : S16(hhea, 4)) * k);
    s += "/StemV 80 /FontFile2 ";
    Int(s, fileObj);
    s += " 0 R >>\nendobj\n";
    Emit(s);

    // ToUnicode: what each code copies and searches as.
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
    // The code length must match the strings in the content: two bytes for glyph ids, one for
    // WinAnsi codes.
    cmap += wide ? "<0000> <FFFF>\n" : "<00> <FF>\n";
    cmap += "endcodespacerange\n";
    std::vector<std::pair<unsigned, char32_t>> map;
    if (wide)
        for (const auto& [gid, info] : face.Glyphs)
            map.emplace_back(gid, info.first);
    else
        for (char32_t u : unicodes)
            map.emplace_back(ToWinAnsi(u), u);
    // A CMap block may hold at most 100 entries, so 250 characters are written as blocks of 100,
    // 100 and 50.
    for (size_t i = 0; i < map.size(); i += 100) {
        const size_t n = std::min<size_t>(100, map.size() - i);
        Int(cmap, static_cast<long long>(n));
        cmap += " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            cmap += '<';
            wide ? Hex4(cmap, map[j].first) : Hex2(cmap, map[j].first);
            cmap += "> <";
            char32_t u = map[j].second;
            if (u >= 0x10000) {
                u -= 0x10000;
                Hex4(cmap, 0xD800 + (u >> 10));
                Hex4(cmap, 0xDC00 + (u & 0x3FF));
            } else {
                Hex4(cmap, u);
            }
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    StreamObj(toUnicodeObj, cmap);

    BeginObj(fontObj);
    if (!wide) {
        int first = 255, last = 0;
        for (int c = 0; c < 256; ++c)
            if (face.Used[static_cast<size_t>(c)]) {
                first = std::min(first, c);
                last = std::max(last, c);
            }
        // No code was used, which can happen because WritePage reserves this font for a page total
        // whatever characters the total ends up showing. The width list then has the single entry
        // for code 32.
        if (first > last) first = last = 32;
        s = "<< /Type /Font /Subtype /TrueType /BaseFont " + baseFont + " /FirstChar ";
        Int(s, first);
        s += " /LastChar ";
        Int(s, last);
        s += " /Widths [";
        // The list needs an entry for each code in the range. With only 'A' and 'C' used it runs
        // from 65 to 67, and the unused 66 gets 0.
        for (int c = first; c <= last; ++c)
            Num(s, face.Used[static_cast<size_t>(c)] ? face.Widths[static_cast<size_t>(c)] : 0.0);
        s += "] /Encoding /WinAnsiEncoding /FontDescriptor ";
        Int(s, descObj);
        s += " 0 R /ToUnicode ";
        Int(s, toUnicodeObj);
        s += " 0 R >>\nendobj\n";
        Emit(s);
        return;
    }
    // The two-byte font takes two objects: a Type0 font that names the encoding and a descendant
    // that holds the widths. With Identity-H and an identity map the code in the text is the glyph
    // id itself.
    const int cidObj = NewObj();
    s = "<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont + " /Encoding /Identity-H /DescendantFonts [";
    Int(s, cidObj);
    s += " 0 R] /ToUnicode ";
    Int(s, toUnicodeObj);
    s += " 0 R >>\nendobj\n";
    Emit(s);
    BeginObj(cidObj);
    s = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    Int(s, descObj);
    s += " 0 R /CIDToGIDMap /Identity /W [";
    // Each glyph is written as its id and a one-element width list, such as 36 [667 ]. Ids may
    // have gaps, since the subset keeps the face's numbering.
    for (const auto& [gid, info] : face.Glyphs) {
        Int(s, gid);
        s += " [";
        Num(s, info.second);
        s += "] ";
    }
    s += "] >>\nendobj\n";
    Emit(s);
}

// Runs after the last text has been shown, page totals included, because each subset has to hold
// what all the runs used. Either call does nothing when the face was not used in that form.
void PdfWriter::Private::WriteFaces()
{
    for (auto& face : faces) {
        WriteFont(*face, false);
        WriteFont(*face, true);
    }
}

PdfWriter::PdfWriter(Sink sink) : d(std::make_unique<Private>())
{
    d->sink = std::move(sink);
    // Leaves slots for the catalog, the page tree and the information object, whose numbers are
    // fixed, so that NewObj starts after them.
    d->offsets.resize(kFirstFree, 0);
    d->content.reserve(64 * 1024);
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::PagesWritten() const
{
    return static_cast<int>(d->pageObjs.size());
}

// Comes before any page: positions in the cross-reference table count from the header emitted
// here. The title and creator wait until End writes the information object.
void PdfWriter::Begin(const std::string& title, const std::string& creator)
{
    d->title = title;
    d->creator = creator;
    // The binary comment tells transfer tools the file is not text.
    d->Emit("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// Registers the fonts of a page's table and has to run before WritePage gets that page, which
// throws otherwise. It may run on another thread than WritePage, with fontsLock guarding the
// shared maps. A page without a font table needs nothing.
void PdfWriter::Prepare(const ReportPage& page)
{
    if (!page.Fonts) return;
    const FontTable& table = *page.Fonts;
    std::lock_guard lock(d->fontsLock);
    if (std::find(d->tables.begin(), d->tables.end(), page.Fonts) == d->tables.end()) d->tables.push_back(page.Fonts);
    for (int i = 0; i < table.Count(); ++i) {
        // The entry is created empty and filled at the end. If FaceOf throws it stays null, so
        // UseOf reports the font as not prepared and another Prepare tries again.
        auto& use = d->uses[{&table, i}];
        if (use) continue;
        auto u = std::make_unique<FontUse>();
        const ReportFont& style = table.Font(i);
        u->FaceIndex = d->FaceOf(table.QtFont(i), table, i);
        u->SizePt = style.Size > 0 ? style.Size : 10.0;
        u->Color = style.Color;
        u->Underline = style.Underline;
        u->StrikeOut = style.StrikeOut;
        u->AscentMm = table.AscentMm(i);
        u->LineSpacingMm = table.LineSpacingMm(i);
        u->Of = d->faces[static_cast<size_t>(u->FaceIndex)].get();
        const Face& face = *u->Of;
        // The raw font is set to one pixel per font unit, so its metrics need this factor to
        // become millimetres: at 10 pt with an em of 2048, one unit is about 0.0017 mm.
        const double mmPerUnit = u->SizePt * 25.4 / 72.0 / face.Upem;
        u->UnderlineMm = face.Raw.underlinePosition() * mmPerUnit;
        u->DecorationMm = std::max(kMinPenMm, face.Raw.lineThickness() * mmPerUnit);
        // The strike-out runs through the middle of the lower-case letters, half the x-height
        // above the baseline.
        u->StrikeMm = face.Raw.xHeight() / 2 * mmPerUnit;
        use = std::move(u);
    }
}

// Builds the page's operators in memory in painting order, with later marks covering earlier ones:
// shapes, pictures, lines, text, underlines and strike-outs, then open page totals. New pictures
// are emitted as objects on the way; the content stream and the page object follow once the
// resources are known.
void PdfWriter::WritePage(const ReportPage& page)
{
    Private& p = *d;
    p.content.clear();
    std::set<std::string> fonts, xobjects;
    const double H = page.HeightMm;
    std::string& c = p.content;
    for (const RectOp& r : page.Rects) {
        // A fully transparent fill or pen means that part is not drawn. A shape with neither
        // leaves no trace in the content.
        const bool fill = qAlpha(r.Fill) != 0, stroke = qAlpha(r.Pen) != 0;
        if (!fill && !stroke) continue;
        if (fill) Color(c, r.Fill, "rg");
        if (stroke) {
            Color(c, r.Pen, "RG");
            Num(c, std::max(kMinPenMm, static_cast<double>(r.PenWidth)) * kPtPerMm);
            c += "w [] 0 d\n";
        }
        // Y becomes the lower edge, since PDF rectangles start at the bottom left and the layout
        // gives the top.
        const double x = r.X * kPtPerMm, y = (H - r.Y - r.H) * kPtPerMm, w = r.W * kPtPerMm, h = r.H * kPtPerMm;
        if (r.Shape == ShapeKind::Rectangle) {
            Num(c, x);
            Num(c, y);
            Num(c, w);
            Num(c, h);
            c += "re ";
        } else {
            // Quarter arcs as Bézier curves: a whole ellipse, or the corners of a rounded box whose
            // radii are a tenth of its sides (as the screen draws it).
            const double rx = r.Shape == ShapeKind::Ellipse ? w / 2 : w * 0.05;
            const double ry = r.Shape == ShapeKind::Ellipse ? h / 2 : h * 0.05;
            // A Bézier curve comes close to a quarter circle when its control points lie 0.5523 of
            // the radius from the ends. An ellipse 100 points wide has rx 50 and kx 27.6, and its
            // straight pieces shrink to length zero.
            const double kx = rx * 0.5523, ky = ry * 0.5523;
            const double l = x, b = y, rt = x + w, t = y + h;
            auto pt = [&](double px, double py) {
                Num(c, px);
                Num(c, py);
            };
            // The outline runs counter-clockwise from the bottom edge, a straight piece and a
            // corner curve in turn, and ends where it began, so h closes it without a visible
            // join.
            pt(l + rx, b);
            c += "m ";
            pt(rt - rx, b);
            c += "l ";
            pt(rt - rx + kx, b);
            pt(rt, b + ry - ky);
            pt(rt, b + ry);
            c += "c ";
            pt(rt, t - ry);
            c += "l ";
            pt(rt, t - ry + ky);
            pt(rt - rx + kx, t);
            pt(rt - rx, t);
            c += "c ";
            pt(l + rx, t);
            c += "l ";
            pt(l + rx - kx, t);
            pt(l, t - ry + ky);
            pt(l, t - ry);
            c += "c ";
            pt(l, b + ry);
            c += "l ";
            pt(l, b + ry - ky);
            pt(l + rx - kx, b);
            pt(l + rx, b);
            c += "c h ";
        }
        // B fills and strokes the same path in one step, f only fills and S only strokes.
        c += fill && stroke ? "B\n" : fill ? "f\n" : "S\n";
    }
    for (const ImageOp& im : page.Images) {
        if (!im.Picture || im.Picture->isNull()) continue;
        const int obj = p.ImageObj(im.Picture);
        // Named after the object number, so a picture drawn twice on a page yields the same entry
        // and the set keeps one.
        std::string name = "/Im";
        Int(name, obj);
        std::string ref = name + " ";
        Int(ref, obj);
        ref += " 0 R";
        xobjects.insert(ref);
        // The q and Q pair confines the clip and the matrix to this picture; otherwise they would
        // apply to the rest of the page.
        c += "q ";
        Num(c, im.ClipX * kPtPerMm);
        Num(c, (H - im.ClipY - im.ClipH) * kPtPerMm);
        Num(c, im.ClipW * kPtPerMm);
        Num(c, im.ClipH * kPtPerMm);
        c += "re W n ";
        // An image fills a square of one unit. This matrix stretches it to W by H and moves its
        // lower left corner into place.
        Num(c, im.W * kPtPerMm);
        c += "0 0 ";
        Num(c, im.H * kPtPerMm);
        Num(c, im.X * kPtPerMm);
        Num(c, (H - im.Y - im.H) * kPtPerMm);
        c += "cm " + name + " Do Q\n";
    }
    for (const LineOp& l : page.Lines) {
        static const char* const kDashes[] = {"[] 0 d", "[] 0 d", "[4 2] 0 d", "[1 2] 0 d", "[4 2 1 2] 0 d",
                                              "[4 2 1 2 1 2] 0 d"};
        // Style 0 draws nothing, and neither does a fully transparent color.
        if (l.Style == 0 || qAlpha(l.Color) == 0) continue;
        const double w = std::max(kMinPenMm, static_cast<double>(l.Width)) * kPtPerMm;
        Color(c, l.Color, "RG");
        Num(c, w);
        c += "w 0 J ";
        // A dash pattern is in pen widths, as the screen's pens have it.
        if (l.Style >= 2 && l.Style <= 5) {
            c += '[';
            const std::string_view pattern = kDashes[l.Style];
            // Reads the single digits between the brackets and scales each by the pen width: style
            // 2 with a pen of 0.5 points turns "4 2" into dashes of 2 and gaps of 1.
            for (char ch : pattern.substr(1, pattern.find(']') - 1))
                if (ch >= '0' && ch <= '9') Num(c, (ch - '0') * w);
            c += "] 0 d\n";
        } else {
            c += "[] 0 d\n";
        }
        Num(c, l.X1 * kPtPerMm);
        Num(c, (H - l.Y1) * kPtPerMm);
        c += "m ";
        Num(c, l.X2 * kPtPerMm);
        Num(c, (H - l.Y2) * kPtPerMm);
        c += "l S\n";
    }
    std::string decorations;
    std::vector<const TextRun*> totals;
    if (page.Fonts) p.Text(page, decorations, totals, fonts);
    // Text has closed its text object by now, so the bars can be painted as ordinary paths.
    c += decorations;
    for (const TextRun* run : totals) {
        // Filled in at the end, when the total is known.
        const int form = p.NewObj();
        const int index = run->Font & TextRun::kFontMask;
        // Not null here: Text has already thrown for a page whose fonts were not prepared.
        const FontUse* use = p.UseOf(page, index);
        // What End needs from the page is copied, since End does not get the page again. The font
        // pointer refers to the writer's own data.
        OpenTotal open{form,
                       page.PageNo,
                       use,
                       page.Text.substr(run->Start, run->Length),
                       page.Extras[run->Extra - 1u],
                       ReportPage::ToMm(run->Y),
                       H};
        p.openTotals.push_back(std::move(open));
        std::string name = "/T";
        Int(name, form);
        std::string ref = name + " ";
        Int(ref, form);
        ref += " 0 R";
        xobjects.insert(ref);
        c += name + " Do\n";
        // Its font must be in the file even when no other run uses it.
        Face& face = *use->Of;
        if (!face.SimpleObj) face.SimpleObj = p.NewObj();
    }

    // Written after the content is complete. The page points to the page tree as object 2, which
    // does not exist until End.
    const int contentObj = p.NewObj(), pageObj = p.NewObj();
    p.StreamObj(contentObj, c);
    p.BeginObj(pageObj);
    std::string s = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    Num(s, page.WidthMm * kPtPerMm);
    Num(s, H * kPtPerMm);
    s += "] /Contents ";
    Int(s, contentObj);
    s += " 0 R /Resources << /ProcSet [/PDF /Text /ImageC] ";
    if (!fonts.empty()) {
        s += "/Font << ";
        for (const std::string& f : fonts)
            s += f + " ";
        s += ">> ";
    }
    if (!xobjects.empty()) {
        s += "/XObject << ";
        for (const std::string& x : xobjects)
            s += x + " ";
        s += ">> ";
    }
    s += ">> >>\nendobj\n";
    p.Emit(s);
    // The order of these numbers is the order of pages in the document, so pages have to be
    // written in reading order.
    p.pageObjs.push_back(pageObj);
}

// Finishes the file, once, after the last page. The order matters: page totals come first because
// they may add characters to the fonts, then the fonts, the page tree, the catalog and the
// information, and last the cross-reference table, which needs the position of each object.
void PdfWriter::End(int pageCount)
{
    Private& p = *d;
    // The page totals, now that the total is known: placed in their boxes as the layout would have.
    for (const OpenTotal& open : p.openTotals) {
        std::string text;
        for (size_t i = 0; i < open.Pattern.size(); ++i) {
            // With page 3 of 12, "%p of %c" becomes "3 of 12". A percent sign followed by anything
            // else is copied as it stands.
            if (open.Pattern[i] == '%' && i + 1 < open.Pattern.size() &&
                (open.Pattern[i + 1] == 'p' || open.Pattern[i + 1] == 'c')) {
                // An unknown total prints as the screen shows it while pages are still coming.
                text += open.Pattern[i + 1] == 'p' ? std::to_string(open.PageNo)
                                                   : pageCount > 0 ? std::to_string(pageCount) : std::string("?");
                ++i;
            } else {
                text += open.Pattern[i];
            }
        }
        Face& face = *open.Font->Of;
        double w = 0;
        DecodeUtf8(text, p.chars);
        for (char32_t ch : p.chars)
            w += face.Widths[ToWinAnsi(ch)] * open.Font->SizePt * 25.4 / 72.0 / 1000.0;
        const TextExtra& e = open.Extra;
        const TextPlacement at = PlaceText(e.BoxX, e.BoxWidth, e.AutoSize, e.Align, w);
        p.content.clear();
        std::set<std::string> fonts;
        // The placement asks for a clip, which is set up before the text object opens, as Text
        // does for clipped runs.
        if (at.Clip) {
            p.content += "q ";
            Num(p.content, at.BoxX * kPtPerMm);
            Num(p.content, (open.PageHeightMm - open.Y - open.Font->LineSpacingMm) * kPtPerMm);
            Num(p.content, at.BoxWidth * kPtPerMm);
            Num(p.content, open.Font->LineSpacingMm * kPtPerMm);
            p.content += "re W n\n";
        }
        p.content += "BT\n";
        const FontUse* current = nullptr;
        QRgb color = 0; // none yet: the shapes before may have left any fill color
        p.ShowRun(*open.Font, text, at.X, open.Y + open.Font->AscentMm, open.PageHeightMm, current, color, fonts);
        p.content += "ET\n";
        if (at.Clip) p.content += "Q\n";
        // The form has no matrix, so the page's coordinates apply inside it unchanged. The box
        // only has to be larger than the page: 10000 points are about 3.5 m. A form brings its own
        // font resources.
        std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 10000 10000] /Resources << /Font << ";
        for (const std::string& f : fonts)
            dict += f + " ";
        dict += ">> >> ";
        p.StreamObj(open.FormObj, p.content, dict);
    }
    p.WriteFaces();

    std::string s;
    p.BeginObj(kPages);
    s = "<< /Type /Pages /Count ";
    Int(s, static_cast<long long>(p.pageObjs.size()));
    s += " /Kids [";
    p.Emit(s);
    s.clear();
    // Object numbers go out in pieces of about 4 KB, ten to a line, so a report with very many
    // pages does not gather the whole list in one string.
    for (size_t i = 0; i < p.pageObjs.size(); ++i) {
        Int(s, p.pageObjs[i]);
        s += i % 10 == 9 ? " 0 R\n" : " 0 R ";
        if (s.size() > 4096) {
            p.Emit(s);
            s.clear();
        }
    }
    s += "] >>\nendobj\n";
    p.Emit(s);
    p.BeginObj(kCatalog);
    p.Emit("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // Taken in UTC to match the Z at the end of the date format.
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    p.BeginObj(kInfo);
    s = "<< /Title " + TextString(p.title) + " /Creator " + TextString(p.creator) + " /Producer " +
        TextString(p.creator) + " /CreationDate (" + date + ") >>\nendobj\n";
    p.Emit(s);

    // Noted before the table itself is emitted, because startxref must give the position of the
    // word "xref".
    const std::uint64_t xref = p.offset;
    s = "xref\n0 ";
    Int(s, static_cast<long long>(p.offsets.size()));
    s += "\n0000000000 65535 f \n";
    // Readers find an entry by multiplying, so each has to be exactly 20 bytes long, the space
    // before the line break included.
    for (size_t i = 1; i < p.offsets.size(); ++i) {
        char line[40];
        // A number that was reserved but never written is listed as free, so a reader does not
        // look for an object at position 0.
        if (p.offsets[i] == 0) {
            std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        } else {
            std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(p.offsets[i]));
        }
        s += line;
        if (s.size() > 64 * 1024) {
            p.Emit(s);
            s.clear();
        }
    }
    // The file's identifier: from its size and time, the same in both halves for a new file.
    std::string id;
    // Sixteen bytes in all: eight from the time and eight from the position of the cross-reference
    // table, lowest byte first.
    for (std::uint64_t v : {static_cast<std::uint64_t>(now), xref})
        for (int b = 0; b < 8; ++b)
            Hex2(id, static_cast<unsigned>((v >> (8 * b)) & 0xFF));
    s += "trailer\n<< /Size ";
    Int(s, static_cast<long long>(p.offsets.size()));
    // Objects 1 and 3 are kCatalog and kInfo; a change of those constants has to be repeated in
    // this text.
    s += " /Root 1 0 R /Info 3 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n";
    Int(s, static_cast<long long>(xref));
    s += "\n%%EOF\n";
    p.Emit(s);
    // Hands over what is left below the 256 KiB threshold; without it the end of the file would
    // never reach the sink.
    p.Flush();
}

} // namespace zorva
