// A PDF writer of our own for the engine's pages: it writes a ReportPage display list as it is,
// without a paint engine, so text the layout has measured is neither shaped nor measured again.
//
// - One text show per run, in single-byte WinAnsi (CP1252, which holds every Portuguese letter),
//   with the widths the engine's font table measures. A run with a character outside CP1252 goes
//   through a two-byte font of the same face (glyph ids, Identity-H) instead of losing it.
// - Fonts are embedded as subsets (HarfBuzz's subsetter) with a ToUnicode map, so text copies and
//   searches with its accents. They are written at the end, when every character used is known.
// - Each picture (the logo) is one image object for the whole document, however many pages show it.
// - Page streams are compressed with one reused zlib stream; a page goes to the sink as soon as it is
//   written, so memory stays flat whatever the length of the document.
// - Page totals ("Página 3 de 12") may arrive open: the run is then a form object per page, filled in
//   at the end once the total is known, so writing starts before the last page exists.
//
// `Prepare` reads the page's font table and must run on the thread that lays pages out (the table
// measures lazily); `WritePage` and `End` may run on another thread, one at a time. Raises
// `Exception` on a font that cannot be read; the sink raises on a failed write.
#pragma once

#include "platform/report/ReportPage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zorva {

class PdfWriter {
public:
    using Sink = std::function<void(const char* data, std::size_t size)>;

    explicit PdfWriter(Sink sink);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes the file's header; `title` is the document's title (UTF-8).
    void Begin(const std::string& title, const std::string& creator);
    // Makes the page's fonts known (their widths read from its font table). Call before WritePage,
    // on the thread that owns the font table.
    void Prepare(const ReportPage& page);
    void WritePage(const ReportPage& page);
    // Fills the open page totals with `pageCount` ("?" when 0: not known), writes the fonts,
    // the page tree, the cross-reference table and the trailer.
    void End(int pageCount = 0);
    int PagesWritten() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zorva
