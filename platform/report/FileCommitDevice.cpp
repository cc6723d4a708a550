#include "platform/report/FileCommitDevice.h"

#include "platform/core/FileCommit.h"

namespace zorva {

FileCommitDevice::FileCommitDevice(FileCommit& file) : file_(file)
{
    QIODevice::open(QIODevice::WriteOnly);
}

qint64 FileCommitDevice::writeData(const char* data, qint64 size)
{
    if (Failed()) return -1;
    try {
        file_.Write(data, static_cast<std::size_t>(size));
        return size;
    } catch (const std::exception& e) {
        // Qt's writers do not expect an exception through their calls: the failure waits here.
        error_ = e.what();
        if (error_.empty()) error_ = "Cannot write " + file_.Target();
        return -1;
    }
}

} // namespace zorva
