// The page spool (see ReportSpool.h): a page's records written as they are, read back alike.
#include "platform/report/ReportSpool.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstring>
#include <type_traits>

namespace zorva {

namespace {

// Sets report pages aside in a temporary file and rebuilds them by index. Add writes a header with
// the counts, then the text, the record arrays and the groups; Read takes them back in that same
// order, so the two must change together. The records go out as raw bytes, which is valid only for
// trivially copyable types, hence this check. Pictures and fonts are held by shared pointers and
// stay in the page's entry in memory. Without a file, the entry holds a copy of the whole page.
static_assert(std::is_trivially_copyable_v<TextRun> && std::is_trivially_copyable_v<TextExtra> &&
              std::is_trivially_copyable_v<LineOp> && std::is_trivially_copyable_v<RectOp>);

struct Header {
    std::int32_t pageNo, pageCount;
    double width, height;
    std::uint64_t textBytes, texts, extras, lines, rects, groups;
};

struct GroupHeader {
    float y;
    std::uint16_t level;
    std::uint32_t length;
};

template <class T> void Put(std::string& out, const std::vector<T>& items)
{
    out.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

template <class T> void PutOne(std::string& out, const T& item)
{
    out.append(reinterpret_cast<const char*>(&item), sizeof(T));
}

// Walks the bytes with one cursor, so the Get calls must follow the order of writing. It holds a
// reference, and the array must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    template <class T> void Get(T& item) { Take(&item, sizeof(T)); }
    template <class T> void Get(std::vector<T>& items, std::uint64_t count)
    {
        items.resize(static_cast<size_t>(count));
        Take(items.data(), items.size() * sizeof(T));
    }
    void Get(std::string& text, std::uint64_t count)
    {
        text.resize(static_cast<size_t>(count));
        Take(text.data(), text.size());
    }

private:
    void Take(void* to, size_t n)
    {
        // Compared with what is left, because at_ + n could overflow for a huge count; at_ never
        // passes the size, so the subtraction cannot wrap.
        if (n > static_cast<size_t>(bytes_.size()) - at_)
            throw Exception("A report page set aside is damaged");
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (n) std::memcpy(to, bytes_.constData() + at_, n);
        at_ += n;
    }
    const QByteArray& bytes_;
    size_t at_ = 0;
};

} // namespace

PageSpool::PageSpool()
{
    file_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("zorva-pages-XXXXXX")));
    if (!file_->open()) file_.reset();
}

PageSpool::~PageSpool() = default;

void PageSpool::Add(const ReportPage& page)
{
    Entry entry;
    entry.fonts = page.Fonts;
    if (!file_) {
        // A copy, so later changes to the caller's page do not reach the one kept here.
        entry.page = std::make_shared<ReportPage>(page);
        pages_.push_back(std::move(entry));
        return;
    }
    entry.images = page.Images;
    std::string out;
    out.reserve(sizeof(Header) + page.Text.size() + page.Texts.size() * sizeof(TextRun) +
                page.Extras.size() * sizeof(TextExtra) + page.Lines.size() * sizeof(LineOp) +
                page.Rects.size() * sizeof(RectOp));
    PutOne(out, Header{page.PageNo, page.PageCount, page.WidthMm, page.HeightMm, page.Text.size(),
                       page.Texts.size(), page.Extras.size(), page.Lines.size(), page.Rects.size(),
                       page.Groups.size()});
    out += page.Text;
    Put(out, page.Texts);
    Put(out, page.Extras);
    Put(out, page.Lines);
    Put(out, page.Rects);
    // Group names vary in length, so each group gets a small header with its length, followed by
    // its bytes, and cannot go out as one block like the other records.
    for (const GroupStart& g : page.Groups) {
        PutOne(out, GroupHeader{g.Y, g.Level, static_cast<std::uint32_t>(g.Text.size())});
        out += g.Text;
    }
    if (file_->write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
        throw Exception("Cannot set the report's pages aside in \"" + file_->fileName().toStdString() +
                        "\": " + file_->errorString().toStdString());
    // Add writes on from the file's current position: after pages of 100 and 60 bytes the third
    // starts at 160. Read moves that position, so pages are to be added before they are read.
    entry.offset = end_;
    entry.size = static_cast<long long>(out.size());
    end_ += entry.size;
    pages_.push_back(std::move(entry));
}

std::shared_ptr<ReportPage> PageSpool::Read(int index) const
{
    const Entry& entry = pages_.at(static_cast<size_t>(index));
    // Also a copy, so a caller may resolve totals on its page without touching the one kept, just
    // as with a page read from disk.
    if (entry.page) return std::make_shared<ReportPage>(*entry.page);
    // Written bytes may still sit in the file's buffer, so they are flushed before seeking back.
    if (!file_->flush() || !file_->seek(entry.offset))
        throw Exception("Cannot read back the report's pages set aside: " +
                        file_->errorString().toStdString());
    const QByteArray bytes = file_->read(entry.size);
    if (bytes.size() != entry.size)
        throw Exception("Cannot read back the report's pages set aside: " +
                        file_->errorString().toStdString());
    Reader in(bytes);
    Header h{};
    in.Get(h);
    auto page = std::make_shared<ReportPage>();
    page->PageNo = h.pageNo;
    page->PageCount = h.pageCount;
    page->WidthMm = h.width;
    page->HeightMm = h.height;
    page->Fonts = entry.fonts;
    page->Images = entry.images;
    in.Get(page->Text, h.textBytes);
    in.Get(page->Texts, h.texts);
    in.Get(page->Extras, h.extras);
    in.Get(page->Lines, h.lines);
    in.Get(page->Rects, h.rects);
    page->Groups.resize(static_cast<size_t>(h.groups));
    for (GroupStart& g : page->Groups) {
        GroupHeader gh{};
        in.Get(gh);
        g.Y = gh.y;
        g.Level = gh.level;
        in.Get(g.Text, gh.length);
    }
    return page;
}

} // namespace zorva
