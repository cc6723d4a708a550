/*
 * Replaces a file as a whole: the content goes to a partial file in the target's folder, which
 * takes the target's name by a rename in Commit. The constructor checks the target and creates the
 * partial file, Write appends to it, and CloseForOthers may release the descriptor before Commit.
 * Until the commit succeeds, Abandon, which the destructor also calls, removes the partial file
 * and the target is untouched. Two process-wide tables support this: the identities of files that
 * must not be replaced, and the partial paths a signal handler deletes.
 */
#include "platform/core/FileCommit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>

namespace zorva {
namespace {

bool StartsAsPdf(const unsigned char* head, std::size_t size)
{
    return size >= 5 && std::memcmp(head, "%PDF-", 5) == 0;
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// The open databases, by device and inode.
std::mutex protectedLock;
// Callers hold protectedLock while they use the set.
std::set<std::pair<dev_t, ino_t>>& ProtectedFiles()
{
    static std::set<std::pair<dev_t, ino_t>> files;
    return files;
}

bool IsProtected(const struct stat& info)
{
    const std::lock_guard<std::mutex> lock(protectedLock);
    return ProtectedFiles().count({info.st_dev, info.st_ino}) != 0;
}

// The partial files an interrupt removes: fixed buffers, as a signal handler may only unlink.
constexpr int kSlots = 8;
char slotPath[kSlots][PATH_MAX];
volatile sig_atomic_t slotArmed[kSlots];
std::mutex slotLock;

// Returns -1 when the path does not fit or all slots are taken; the file is still written, but an
// interrupt then leaves its partial file behind.
int ArmSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    const std::lock_guard<std::mutex> lock(slotLock);
    for (int i = 0; i < kSlots; ++i) {
        if (slotArmed[i]) continue;
        std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
        // Set after the copy, so a handler that runs in the middle of it skips the slot.
        slotArmed[i] = 1;
        return i;
    }
    return -1;
}

void DisarmSlot(int& slot) noexcept
{
    if (slot >= 0) slotArmed[slot] = 0;
    slot = -1;
}

// Takes no lock, because the interrupted thread may be holding slotLock. The default action is
// restored and the signal raised again, so the parent process sees a death by that signal rather
// than a normal exit.
extern "C" void RemovePartialsAndDie(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotArmed[i]) ::unlink(slotPath[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string FolderOf(const std::string& target)
{
    const auto slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return target.substr(0, slash);
}

// A name no other run picks: short, so that any target name that fits the folder leaves room for it.
std::string PartialName()
{
    static std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string name = ".zorva-";
    unsigned value = device() ^ (static_cast<unsigned>(::getpid()) << 12);
    for (int i = 0; i < 8; ++i, value >>= 4)
        name += digits[value & 15u];
    return name + ".partial";
}

// Flushes a file or folder by name; returns errno, 0 when it went well.
int SyncPath(const std::string& path, bool folder)
{
    const int fd =
        ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    // The first error is kept: a failed close does not hide a failed fsync.
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

} // namespace

const FileRule kPdfFileRule = {"a PDF file", StartsAsPdf};
// The null Accepts makes CheckReplaceable refuse any existing file, unless force is given.
const FileRule kNeverReplace = {"absent", nullptr};

// Identity is device and inode, so the same file is recognised under another path or hard link. A
// path that cannot be examined registers nothing.
void ProtectFromReplacement(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return;
    const std::lock_guard<std::mutex> lock(protectedLock);
    ProtectedFiles().insert({info.st_dev, info.st_ino});
}

// The order matters: links, folders, special files and protected files are refused even with
// force, and only the refusals after the force test are marked overridable. A missing target
// passes, as there is nothing to lose.
void CheckReplaceable(const std::string& target, const FileRule& rule, bool force)
{
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw Exception("Cannot examine " + Quoted(target) + ": " + ErrorText(errno));
    }
    const auto refuse = [&](const std::string& why, bool overridable) {
        throw EFileRefused(Quoted(target) + " " + why + "; it is left as it is", overridable);
    };
    if (S_ISLNK(info.st_mode)) refuse("is a symbolic link", false);
    if (S_ISDIR(info.st_mode)) refuse("is a folder", false);
    if (!S_ISREG(info.st_mode)) refuse("is not a regular file", false);
    if (IsProtected(info)) refuse("is the database being read", false);
    if (force) return;
    if (!rule.Accepts) refuse("exists", true);
    // A rename needs write permission on the folder, not on the file it replaces, so a read-only
    // target has to be caught here.
    if (!(info.st_mode & S_IWUSR)) refuse("is read-only", true);
    // The head read from the very file examined above: no link followed, no FIFO waited on.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse("cannot be read (" + ErrorText(errno) + ")", true);
    unsigned char head[FileRule::kHeadSize];
    struct stat opened;
    ssize_t size = -1;
    // If another file took the name between lstat and open, nothing is read and size stays -1,
    // which is refused below.
    if (::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino) {
        do
            size = ::read(fd, head, sizeof head);
        while (size < 0 && errno == EINTR);
    }
    ::close(fd);
    if (size < 0) refuse("cannot be read", true);
    if (!rule.Accepts(head, static_cast<std::size_t>(size))) refuse(std::string("is not ") + rule.Kind, true);
}

FileCommit::FileCommit(std::string target, const FileRule& rule, bool force)
    : target_(std::move(target)), folder_(FolderOf(target_)), rule_(rule), force_(force)
{
    if (target_.empty() || target_.back() == '/') throw Exception("No file name given: " + Quoted(target_));
    CheckReplaceable(target_, rule_, force_);
    struct stat folderInfo;
    if (::stat(folder_.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        throw Exception("Cannot write " + Quoted(target_) + ": the folder " + Quoted(folder_) +
                        " does not exist");
    // The new file keeps the permissions of the one it replaces.
    struct stat old;
    // lstat fails when there is no old file, and the new one then gets 0644.
    const mode_t mode = ::lstat(target_.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        partial_ = (folder_ == "/" ? "/" : folder_ + "/") + PartialName();
        // O_EXCL fails with EEXIST on a name already in use, so no existing file is opened; a new
        // name is tried, up to 21 attempts in all.
        fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt == 20))
            throw Exception("Cannot create a file in " + Quoted(folder_) + " for " + Quoted(target_) + ": " +
                            ErrorText(errno));
    }
    slot_ = ArmSlot(partial_);
    // The umask may have removed bits from the mode given to open: under 077, 0644 becomes 0600.
    // This puts them back.
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        // The destructor does not run when a constructor throws, so the cleanup is called by hand,
        // after errno is saved from the calls it makes.
        Abandon();
        throw Exception("Cannot write " + Quoted(target_) + ": " + ErrorText(error));
    }
}

FileCommit::~FileCommit()
{
    Abandon();
}

void FileCommit::Write(const void* data, std::size_t size)
{
    if (committed_ || fd_ < 0) throw Exception("Cannot write " + Quoted(target_) + ": the file is closed");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Exception("Cannot write " + Quoted(target_) + ": " + ErrorText(n < 0 ? errno : ENOSPC) +
                            "; the file is left as it was");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void FileCommit::CloseForOthers()
{
    if (fd_ < 0) return;
    // The member is cleared before the close, so that Abandon cannot close the same number again,
    // even when this close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) throw Exception("Cannot write " + Quoted(target_) + ": " + ErrorText(errno));
}

void FileCommit::Commit()
{
    if (committed_) return;
    try {
        // The content reaches the disk before it takes the name: a crash leaves the old file or the
        // whole new one.
        int error = 0;
        if (fd_ >= 0) {
            error = ::fsync(fd_) == 0 ? 0 : errno;
            const int fd = std::exchange(fd_, -1);
            if (::close(fd) != 0 && error == 0) error = errno;
        } else {
            // After CloseForOthers there is no descriptor left, so the partial file is opened
            // again by name to flush it.
            error = SyncPath(partial_, false);
        }
        if (error != 0)
            throw Exception("Cannot write " + Quoted(target_) + ": " + ErrorText(error) +
                            "; the file is left as it was");
        // What stands at the target may have changed while the file was written.
        CheckReplaceable(target_, rule_, force_);
        if (::rename(partial_.c_str(), target_.c_str()) != 0)
            throw Exception("Cannot put " + Quoted(target_) + " in place: " + ErrorText(errno) +
                            "; the file is left as it was");
    } catch (...) {
        // Abandon also forgets the partial name, so a failed commit cannot be retried on the same
        // object.
        Abandon();
        throw;
    }
    // Set before the folder is flushed: if that fails, the exception still leaves the new file in
    // place, and Abandon has nothing to delete.
    committed_ = true;
    DisarmSlot(slot_);
    // Some file systems cannot flush a folder (EINVAL): the rename stands all the same.
    const int error = SyncPath(folder_, true);
    if (error != 0 && error != EINVAL)
        throw Exception("Cannot flush the folder " + Quoted(folder_) + " to disk: " + ErrorText(error));
}

// May run more than once: each step leaves a state that the next call skips.
void FileCommit::Abandon() noexcept
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!committed_ && !partial_.empty()) ::unlink(partial_.c_str());
    DisarmSlot(slot_);
    partial_.clear();
}

// Slots are armed with or without this call, but the handlers that act on them are installed only
// here, for the whole process.
void RemovePartialFilesOnInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = RemovePartialsAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
    // A file-size limit (ulimit -f) fails the write with EFBIG, reported like a full disk, instead of
    // ending the process with the partial file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace zorva
