// Pages set aside while a report is generated, to be sent to the devices once the last page exists.
//
// A report that prints its page total ("Page 3 of 12") is generated once: its pages wait here, on
// disk, until the total is known, and are then read back one by one, so memory stays flat whatever
// the length of the report (a page takes some 16 KB; ten thousand would not fit comfortably in
// memory). The records of a page are plain data and are written as they are; the pictures of a page
// and its font table stay in memory, shared with the report. When no temporary file can be made the
// pages stay in memory.
#pragma once

#include "platform/report/ReportPage.h"

#include <memory>
#include <vector>

class QTemporaryFile;

namespace zorva {

class PageSpool {
public:
    PageSpool();
    ~PageSpool();
    PageSpool(const PageSpool&) = delete;
    PageSpool& operator=(const PageSpool&) = delete;

    // Sets `page` aside; Exception when it cannot be written.
    void Add(const ReportPage& page);
    int Count() const { return static_cast<int>(pages_.size()); }
    // The page `index` (0-based) as it was added; Exception when it cannot be read back.
    std::shared_ptr<ReportPage> Read(int index) const;
    bool OnDisk() const { return file_ != nullptr; }

private:
    struct Entry {
        long long offset = 0, size = 0;
        std::shared_ptr<const FontTable> fonts;
        std::vector<ImageOp> images;
        std::shared_ptr<ReportPage> page; // when kept in memory
    };
    std::unique_ptr<QTemporaryFile> file_;
    std::vector<Entry> pages_;
    long long end_ = 0;
};

} // namespace zorva
