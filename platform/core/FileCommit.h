// How the program writes a file the user names (a report's PDF, a sample database): the one rule
// every writer follows, so that nothing the user owns is lost or silently replaced.
//
// - The target is replaced only when it is a regular file of the kind being written (`FileRule`),
//   never the database the process is reading, a device node, a FIFO, a folder or a symbolic link
//   (the link would be replaced, or worse, its file written through). A command that offers
//   --force may replace a regular file of another kind, never the rest.
// - The new content goes to a partial file of this run's own: a short hidden name in the target's
//   folder, created exclusively (never a file that was there, never through a link), so two runs
//   never share one and a name up to the system's limit still fits.
// - Every write and the close are checked; the file reaches the disk before it takes the target's
//   name, and the folder after. On any failure the partial is removed and the target is as it was.
//
// Raises `Exception` (`EFileRefused` for a target the rule keeps) with a message naming the file.
// No Qt: any writer (the PDF device, the sample database, a writer of our own) uses it.
#pragma once

#include "platform/core/Exceptions.h"

#include <cstddef>
#include <string>

namespace zorva {

// What an existing target may be replaced by: `Accepts` reads the start of the file (at most
// kHeadSize bytes, fewer when the file is shorter); nullptr means never.
struct FileRule {
    static constexpr std::size_t kHeadSize = 128;
    const char* Kind; // what the target must be, for messages ("a PDF file")
    bool (*Accepts)(const unsigned char* head, std::size_t size);
};

// A regular file that begins "%PDF-".
extern const FileRule kPdfFileRule;
// An existing target is never replaced.
extern const FileRule kNeverReplace;

// A target the rule keeps. `Overridable` is true when --force may replace it anyway (a regular file
// of another kind, a read-only file); a device, FIFO, folder, link or open database never is.
class EFileRefused : public Exception {
public:
    EFileRefused(std::string message, bool overridable)
        : Exception(std::move(message)), overridable_(overridable)
    {
    }
    bool Overridable() const noexcept { return overridable_; }

private:
    bool overridable_;
};

// A file this process must never replace, for the rest of its life: the database a command reads.
// The mark follows the file (device and inode), whatever name or link reaches it.
void ProtectFromReplacement(const std::string& path);

// Whether `target` may be replaced under `rule` (nothing there is fine); EFileRefused when not.
void CheckReplaceable(const std::string& target, const FileRule& rule, bool force = false);

// One file being written. The constructor checks the target and creates the partial file; Write
// appends; Commit puts the file in place. Destroyed uncommitted, it removes its partial.
class FileCommit {
public:
    FileCommit(std::string target, const FileRule& rule, bool force = false);
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    const std::string& Target() const { return target_; }
    // Where the content goes until Commit.
    const std::string& PartialPath() const { return partial_; }

    // Appends; raises on any failure (disk full, file too large, I/O error).
    void Write(const void* data, std::size_t size);
    // Closes this object's descriptor so another writer (a database engine) can fill PartialPath();
    // Commit flushes the file by name then.
    void CloseForOthers();
    // Flushes the file, checks the target again and renames the partial over it, then flushes the
    // folder. Raises, with the partial removed, when any step fails.
    void Commit();
    // Removes the partial (nothing when committed). Never raises.
    void Abandon() noexcept;
    bool Committed() const { return committed_; }

private:
    std::string target_, partial_, folder_;
    const FileRule& rule_;
    bool force_;
    int fd_ = -1;
    bool committed_ = false;
    int slot_ = -1; // this partial's place in the list an interrupt cleans up
};

// Ctrl+C, SIGTERM or SIGHUP remove the partial files of the FileCommits alive at that moment, then
// the process ends by the same signal; a file-size limit makes a write fail instead of ending the
// process. For commands that write files; idempotent.
void RemovePartialFilesOnInterrupt();

} // namespace zorva
