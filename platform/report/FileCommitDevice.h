// A QIODevice over a FileCommit, for writers that take a device (QPdfWriter): every byte goes
// through the file rule's checked writes. The first failure sticks: later writes are refused and
// Error() keeps the first message, since such writers do not look at what a write returns.
#pragma once

#include <QIODevice>

#include <string>

namespace zorva {

class FileCommit;

class FileCommitDevice : public QIODevice {
public:
    // Opened for writing; `file` outlives this device.
    explicit FileCommitDevice(FileCommit& file);
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    FileCommit& file_;
    std::string error_; // the first failed write's message
};

} // namespace zorva
