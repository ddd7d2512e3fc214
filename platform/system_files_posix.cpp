// The engine's files on POSIX: open/read/write/rename, no stdio, so that
// every error is seen where it happens and reads return what is at hand.
#include "system_files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "open_inputs.h"
#include "output_files.h"
#include "pending_outputs.h"
#include "temporary_name.h"

namespace {

// One read or write never asks for more than this, well within ssize_t.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
// Runs per gathered write: a block's pieces in one call (IOV_MAX is 1024 on Linux, at least 16 by POSIX).
constexpr int kRunsPerWrite = IOV_MAX < 256 ? IOV_MAX : 256;
// And bytes: a gathered write takes no run that would bring it past this
// (a first run of more goes alone). Writes of up to a megabyte are as
// quick a byte as any on ext4; larger ones (2 MB, and a whole block's
// pieces at once, 5 to 10 MB) now and then took several times as long.
constexpr std::size_t kGatheredBytes = std::size_t{1} << 20;
// Links followed to an output's target before giving up, as the kernel does.
constexpr int kMaxSymlinks = 40;
// Longest file name the usual file systems take.
constexpr std::size_t kMaxNameBytes = 255;

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileStatus StatusOf(const struct stat& status) {
    FileStatus result;
    result.identity = IdentityOf(status);
    result.mode = static_cast<unsigned>(status.st_mode);
    result.user = static_cast<long>(status.st_uid);
    result.group = static_cast<long>(status.st_gid);
    result.size = static_cast<std::int64_t>(status.st_size);
    return result;
}

class DescriptorInput final : public ByteSource {
public:
    DescriptorInput(FileCalls& calls, int fd, bool owned) : calls_(calls), fd_(fd), owned_(owned) {
        FileStatus status;
        // Only a regular file can be the output too, and be destroyed by writing it in place.
        if (calls_.Status(fd_, status) == 0 && S_ISREG(status.mode)) {
            identity_ = status.identity;
            registered_ = true;
            AddOpenInput(identity_);
        }
    }

    ~DescriptorInput() override {
        if (registered_) RemoveOpenInput(identity_);
        if (owned_) calls_.Close(fd_);
        for (int end : wake_)
            if (end >= 0) close(end);
    }

    // A wait for a pipe's next bytes ends either way: the bytes come, or
    // the wake pipe is written. Neither a signal sent to the reading thread
    // (lost when it comes just before the read begins, and a handler taken
    // from the program this is part of) nor reads with a timeout (a wake-up
    // every so often, and a delay as long) would be both prompt and sure.
    bool WatchForInterrupt() override {
        if (registered_) return false;
        if (wake_[0] >= 0) return true;
        return pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0;
    }

    void Interrupt() override {
        if (wake_[1] < 0) return;
        const char byte = 0;
        // A full wake pipe has been written already.
        while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    bool Identity(FileIdentity& identity) const override {
        identity = identity_;
        return registered_;
    }

    bool Skip(std::int64_t count, int& error) override {
        if (!registered_) return ByteSource::Skip(count, error);
        if (lseek(fd_, static_cast<off_t>(count), SEEK_CUR) >= 0) return true;
        error = errno;
        return false;
    }

    bool Size(std::int64_t& size, int& error) const override {
        FileStatus status;
        if (!registered_) return false;
        if (const int result = calls_.Status(fd_, status)) {
            error = result;
            return false;
        }
        size = status.size;
        return true;
    }

    std::ptrdiff_t Read(char* into, std::size_t size, int& error) override {
        if (size > kMaxTransfer) size = kMaxTransfer;
        for (;;) {
            if (wake_[0] >= 0 && !WaitForBytes(error)) return -1;
            std::size_t got = 0;
            const int result = calls_.Read(fd_, into, size, got);
            if (result == 0) return static_cast<std::ptrdiff_t>(got);
            if (result != EINTR) {
                error = result;
                return -1;
            }
        }
    }

private:
    // Until the descriptor has bytes (or its end, or an error, which the
    // read then reports); false with ECANCELED once interrupted.
    bool WaitForBytes(int& error) {
        pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            if (poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return true;  // the read says what is wrong
            }
            if (watched[1].revents != 0) {
                error = ECANCELED;
                return false;
            }
            return true;
        }
    }

    FileCalls& calls_;
    int fd_;
    bool owned_;
    int wake_[2] = {-1, -1};
    bool registered_ = false;
    FileIdentity identity_{};
};

// Names in `folder`, or in the current folder where there is none.
int At(FileHandle folder) { return folder == kNoFolder ? AT_FDCWD : static_cast<int>(folder); }

// "/proc/self/fd/N": the one name an unnamed file has, through which it
// can be linked without a privilege (AT_EMPTY_PATH needs one).
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The set-user-ID and set-group-ID bits of an output that had them go:
// what a conversion writes is no program to run as its owner. Where the
// process may not clear them (another user's file), the kernel does on the
// first write or truncation.
int DropSetId(int fd, mode_t mode) {
    if ((mode & (S_ISUID | S_ISGID)) == 0) return 0;
    if (fchmod(fd, mode & 01777) != 0 && errno != EPERM) return errno;
    return 0;
}

// The same through the calls an output was given.
int DropSetId(FileCalls& calls, int fd, unsigned mode) {
    if ((mode & (S_ISUID | S_ISGID)) == 0) return 0;
    const int result = calls.SetMode(fd, mode & 01777);
    return result == EPERM ? 0 : result;
}

// Outputs of this program that write into an existing file (in place, or
// the copy into a file mounted on its own) take turns on it: one that
// finds another writing it is refused with EBUSY rather than mixed with
// it. A file system without locks lets it through.
int TakeTurn(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EBUSY : 0;
    }
    return 0;
}

// The output calls on file descriptors.
class PosixFileCalls final : public FileCalls {
public:
    int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) override {
        const ssize_t put = write(static_cast<int>(file), data, size > kMaxTransfer ? kMaxTransfer : size);
        if (put < 0) return errno;
        written = static_cast<std::size_t>(put);
        return 0;
    }

    int WriteRuns(FileHandle file, const ByteRun* runs, std::size_t count, std::size_t& written) override {
        iovec vectors[kRunsPerWrite];
        int n = 0;
        std::size_t total = 0;
        for (; static_cast<std::size_t>(n) < count && n < kRunsPerWrite && runs[n].size <= kMaxTransfer - total &&
               (n == 0 || total + runs[n].size <= kGatheredBytes);
             ++n) {
            vectors[n].iov_base = const_cast<char*>(runs[n].data);
            vectors[n].iov_len = runs[n].size;
            total += runs[n].size;
        }
        if (n == 0) return Write(file, runs[0].data, runs[0].size, written);  // one run beyond a write's limit
        const ssize_t put = writev(static_cast<int>(file), vectors, n);
        if (put < 0) return errno;
        written = static_cast<std::size_t>(put);
        return 0;
    }

    int Read(FileHandle file, char* into, std::size_t size, std::size_t& got) override {
        const ssize_t read = ::read(static_cast<int>(file), into, size > kMaxTransfer ? kMaxTransfer : size);
        if (read < 0) return errno;
        got = static_cast<std::size_t>(read);
        return 0;
    }

    int Close(FileHandle file) override { return close(static_cast<int>(file)) == 0 ? 0 : errno; }

    int Rename(FileHandle folder, const char* from, const char* to) override {
        return renameat(At(folder), from, At(folder), to) == 0 ? 0 : errno;
    }

    int Remove(FileHandle folder, const char* name) override { return unlinkat(At(folder), name, 0) == 0 ? 0 : errno; }

    int OpenToRead(FileHandle folder, const char* name, FileHandle& file) override {
        return Opened(openat(At(folder), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW), file);
    }

    int OpenToOverwrite(FileHandle folder, const char* name, FileHandle& file) override {
        const int fd = openat(At(folder), name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return errno == ELOOP ? EACCES : errno;
        struct stat status;
        int result = fstat(fd, &status) != 0 ? errno : TakeTurn(fd);
        if (result == 0 && ftruncate(fd, 0) != 0) result = errno;
        if (result == 0) result = DropSetId(fd, status.st_mode);
        if (result != 0) {
            close(fd);
            return result;
        }
        file = fd;
        return 0;
    }

    int OpenUnnamed(FileHandle folder, unsigned mode, FileHandle& file) override {
#ifdef O_TMPFILE
        const int fd = openat(At(folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0) return errno;
        // Without /proc it could not be named at Commit.
        if (access(ProcPath(fd).c_str(), F_OK) != 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        file = fd;
        return 0;
#else
        (void)folder;
        (void)mode;
        (void)file;
        return ENOSYS;
#endif
    }

    int Link(FileHandle file, FileHandle folder, const char* name) override {
        return linkat(AT_FDCWD, ProcPath(static_cast<int>(file)).c_str(), At(folder), name, AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    }

    void CloseFolder(FileHandle folder) override {
        if (folder != kNoFolder) close(static_cast<int>(folder));
    }

    int OpenInput(const char* path, FileHandle& file) override {
        return Opened(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY), file);
    }

    int CreateNew(FileHandle folder, const char* name, unsigned mode, FileHandle& file) override {
        return Opened(openat(At(folder), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                             static_cast<mode_t>(mode)),
                      file);
    }

    int OpenInPlace(FileHandle folder, const char* name, bool create, FileHandle& file) override {
        const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT | O_EXCL : 0);
        return Opened(openat(At(folder), name, flags, 0666), file);
    }

    int StatusAt(FileHandle folder, const char* name, bool followLinks, FileStatus& status) override {
        struct stat found;
        if (fstatat(At(folder), name, &found, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
        status = StatusOf(found);
        return 0;
    }

    int Status(FileHandle file, FileStatus& status) override {
        struct stat found;
        if (fstat(static_cast<int>(file), &found) != 0) return errno;
        status = StatusOf(found);
        return 0;
    }

    int SetOwner(FileHandle file, long user, long group) override {
        return fchown(static_cast<int>(file), static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0 ? 0 : errno;
    }

    int SetMode(FileHandle file, unsigned mode) override {
        return fchmod(static_cast<int>(file), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    }

private:
    static int Opened(int fd, FileHandle& file) {
        if (fd < 0) return errno;
        file = fd;
        return 0;
    }
};

// A folder opened to walk through and to name files in, never through a
// link (links are followed here, by the rule below).
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

bool IsStickyAndOpen(const FileStatus& folder) {
    return (folder.mode & S_ISVTX) != 0 && (folder.mode & S_IWOTH) != 0;
}

// The kernel's rule for links in a sticky world-writable folder such as
// /tmp (fs.protected_symlinks): a link there is followed only when it is
// the follower's own or the folder owner's, so that no other user can
// plant one that sends an output onto a file or into a folder of the
// follower's. Links are followed here, not by the kernel, so the rule is
// kept here too, at every step of the path and whatever the kernel's
// setting. Another user cannot rename away a link of the user's or of the
// folder owner's there, so what the rule let through stays.
bool MayFollowLink(const FileStatus& folder, const FileStatus& link) {
    const long user = static_cast<long>(geteuid());
    return !IsStickyAndOpen(folder) || link.user == user || link.user == folder.user;
}

// Where an output goes: its folder, opened, and its name there.
struct Place {
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (folder >= 0) close(folder);
    }
    // The folder's descriptor, no longer closed here.
    FileHandle Release() {
        const int released = folder;
        folder = -1;
        return released;
    }

    int folder = -1;
    std::string shownFolder;  // the folder as the user would name it: empty or ending in '/'
    FileStatus folderStatus;
    std::string name;
    bool exists = false;
    FileStatus status;         // the file there, when it exists
    bool throughLink = false;  // `name` is a link to `status`, a device or pipe, to be opened through it
};

// Reads the link `name` in `folder`; 0 or an errno value.
int ReadLink(int folder, const char* name, std::size_t sizeHint, std::string& text) {
    text.assign(sizeHint > 0 ? sizeHint + 1 : PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = readlinkat(folder, name, &text[0], text.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text.empty() ? ENOENT : 0;
        }
        text.resize(text.size() * 2);  // the link changed since it was looked at
    }
}

// Walks `path` one step at a time, following links as the kernel would
// (with the rule above), to the folder the output is named in and the file
// it replaces; a dangling link names the file to create. With `asFolder`
// the whole path is a folder, made where it is missing (mode 0777 less the
// umask). Returns 0 or an errno value.
int FindPlace(FileCalls& calls, const char* path, Place& place, bool asFolder) {
    std::string rest = path;
    std::size_t at = 0;
    int links = 0;
    auto startAt = [&place](bool root) {
        const int fd = open(root ? "/" : ".", kFolderFlags);
        if (fd < 0) return errno;
        if (place.folder >= 0) close(place.folder);
        place.folder = fd;
        place.shownFolder = root ? "/" : "";
        return 0;
    };
    if (const int error = startAt(rest[0] == '/')) return error;
    for (;;) {
        while (at < rest.size() && rest[at] == '/') ++at;
        if (at == rest.size()) {
            if (!asFolder) return EISDIR;  // the path ends in a folder: no file to write
            break;
        }
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        const std::string part = rest.substr(at, end - at);
        const bool last = !asFolder && rest.find_first_not_of('/', end) == std::string::npos;
        FileStatus status;
        if (!last) {
            int fd = openat(place.folder, part.c_str(), kFolderFlags);
            if (fd < 0 && errno == ENOENT && asFolder) {
                if (mkdirat(place.folder, part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
                fd = openat(place.folder, part.c_str(), kFolderFlags);
            }
            if (fd >= 0) {
                close(place.folder);
                place.folder = fd;
                place.shownFolder += part + '/';
                at = end;
                continue;
            }
            const int openError = errno;
            if (openError != ENOTDIR && openError != ELOOP) return openError;
            if (calls.StatusAt(place.folder, part.c_str(), false, status) != 0) return openError;
            if (!S_ISLNK(status.mode)) {
                if (!S_ISDIR(status.mode)) return ENOTDIR;
                // A link a moment ago: looked at again, as often as links are followed.
                if (++links > kMaxSymlinks) return ELOOP;
                continue;
            }
        } else {
            if (const int statError = calls.StatusAt(place.folder, part.c_str(), false, status)) {
                if (statError != ENOENT) return statError;
                if (end < rest.size()) return ENOENT;  // "missing/": no folder to write in
                place.name = part;
                place.exists = false;
                break;
            }
            if (!S_ISLNK(status.mode)) {
                if (end < rest.size() && !S_ISDIR(status.mode)) return ENOTDIR;
                place.name = part;
                place.exists = true;
                place.status = status;
                break;
            }
        }
        // `part` is a link.
        if (++links > kMaxSymlinks) return ELOOP;
        FileStatus folderStatus;
        if (const int statError = calls.Status(place.folder, folderStatus)) return statError;
        if (!MayFollowLink(folderStatus, status)) return EACCES;
        FileStatus followed;
        if (last && calls.StatusAt(place.folder, part.c_str(), true, followed) == 0 && !S_ISREG(followed.mode) &&
            !S_ISDIR(followed.mode)) {
            // A device or a pipe: nothing is renamed over it, and a link
            // in /proc (/dev/stdout) names it in no folder.
            place.name = part;
            place.exists = true;
            place.status = followed;
            place.throughLink = true;
            break;
        }
        std::string text;
        if (const int error = ReadLink(place.folder, part.c_str(), static_cast<std::size_t>(status.size), text))
            return error;
        rest = text + rest.substr(end);
        at = 0;
        if (text[0] == '/') {
            if (const int error = startAt(true)) return error;
        }
    }
    return calls.Status(place.folder, place.folderStatus);
}

FileIdentity IdentityOf(const Place& place) { return place.status.identity; }

// The file opened is the one looked at: the same file, and the same owner.
bool IsTheFileLookedAt(const FileStatus& opened, const FileStatus& looked) {
    return opened.identity == looked.identity && opened.user == looked.user;
}

// A file mounted on its own (a bind mount) cannot be renamed over. The
// kernel says so where it can (statx); a mount from another file system
// also shows in a device number that differs from its folder's.
bool IsMountPoint(const Place& place) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx extended;
    if (statx(place.folder, place.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) == 0 &&
        (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return place.folderStatus.identity.device != place.status.identity.device;
}

// A rename over the output would fail although the file itself may be
// written: a folder with the sticky bit (like /tmp) where the file is
// someone else's.
bool RenameWouldBeRefused(const Place& place) {
    const uid_t user = geteuid();
    return (place.folderStatus.mode & S_ISVTX) != 0 && user != 0 && place.status.user != static_cast<long>(user) &&
           place.folderStatus.user != static_cast<long>(user);
}

std::uint64_t RandomSeed() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int onStack = 0;
    return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(&onStack);
}

// Creates the temporary file beside the output; returns its descriptor, or
// -1 with `error` set. A new output gets 0666 less the umask, as it would
// without the temporary file; one that replaces an existing file starts
// private until TakeOver gives it that file's bits. Where the file system
// has unnamed files, it is one (`unnamed`), to be named `temporary` at
// Commit; otherwise it is named so now, held for the signal handler before
// the file exists, so that no signal finds a temporary file it does not
// know of (`slot` is that hold).
int CreateTemporary(FileCalls& calls, const Place& place, mode_t mode, std::string& temporary, bool& unnamed, int& slot, int& error) {
    std::size_t nameLength = place.name.size();
    if (nameLength > kMaxNameBytes - kTemporaryNameExtra) nameLength = kMaxNameBytes - kTemporaryNameExtra;
    const std::uint64_t seed = RandomSeed();
    FileHandle file = -1;
    if (calls.OpenUnnamed(place.folder, mode, file) == 0) {
        temporary = TemporaryPath(std::string(), place.name.c_str(), nameLength, NextRandom(seed));
        unnamed = true;
        slot = kNoPendingSlot;
        return static_cast<int>(file);
    }
    unnamed = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryPath(std::string(), place.name.c_str(), nameLength, NextRandom(seed));
        slot = AddPendingOutput(place.folder, temporary.c_str());
        int openError = calls.CreateNew(place.folder, temporary.c_str(), mode, file);
        if (openError == 0) return static_cast<int>(file);
        RemovePendingOutput(slot);
        slot = kNoPendingSlot;
        if (openError != EEXIST || attempt == 99) {
            error = openError;
            return -1;
        }
    }
    return -1;
}

// Gives the temporary file the existing output's owner and permission bits
// (not set-user-ID or set-group-ID, see DropSetId). Owner and group are
// kept where the process may set them; permission bits after the owner,
// since a change of owner can clear some.
int TakeOver(FileCalls& calls, int fd, const FileStatus& existing) {
    if (const int owner = calls.SetOwner(fd, existing.user, existing.group)) {
        if (owner != EPERM) return owner;
        const int group = calls.SetOwner(fd, -1, existing.group);
        if (group != 0 && group != EPERM) return group;
    }
    const int mode = calls.SetMode(fd, existing.mode & 01777);
    return mode == EPERM ? 0 : mode;
}

// A device or a pipe, written as it is; only the one looked at.
std::unique_ptr<OutputFile> OpenDirectly(FileCalls& calls, const Place& place, int& error) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (place.throughLink ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = openat(place.folder, place.name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);  // a FIFO's open waits for its reader
    if (fd < 0) {
        error = errno == ELOOP ? EACCES : errno;  // a link swapped in since
        return nullptr;
    }
    FileStatus status;
    if (calls.Status(fd, status) != 0 || !IsTheFileLookedAt(status, place.status)) {
        error = EACCES;
        calls.Close(fd);
        return nullptr;
    }
    return std::make_unique<DirectOutput>(calls, fd, true, 0);
}

// Writes the output in place: opened without truncation first, so that the
// input still being read is refused before any of it is lost. Not through
// a link, and only the file that was looked at: in a folder others may
// write (a sticky /tmp) the file's owner could otherwise swap in a link to
// another of the user's files in between (ELOOP, or another file: EACCES).
// Not waiting for a pipe's reader either (O_NONBLOCK), should one be swapped in.
std::unique_ptr<OutputFile> OpenInPlace(FileCalls& calls, const Place& place, int refusal, int& error) {
    FileHandle file = -1;
    if (const int openError = calls.OpenInPlace(place.folder, place.name.c_str(), !place.exists, file)) {
        error = openError == ELOOP || openError == ENXIO ? EACCES : openError;
        return nullptr;
    }
    const int fd = static_cast<int>(file);
    FileStatus status;
    int problem = calls.Status(fd, status);
    if (problem == 0 && (!S_ISREG(status.mode) || (place.exists && !IsTheFileLookedAt(status, place.status))))
        problem = EACCES;
    if (problem == 0 && IsOpenInput(status.identity)) problem = refusal;
    if (problem == 0) problem = TakeTurn(fd);
    if (problem == 0 && ftruncate(fd, 0) != 0) problem = errno;
    if (problem == 0) problem = DropSetId(calls, fd, status.mode);
    const int fileFlags = problem == 0 ? fcntl(fd, F_GETFL) : 0;
    if (problem == 0 && (fileFlags < 0 || fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0)) problem = errno;
    if (problem != 0) {
        error = problem;
        calls.Close(fd);
        return nullptr;
    }
    return std::make_unique<DirectOutput>(calls, fd, true, 0);
}

class PosixFiles final : public FileAccess {
public:
    explicit PosixFiles(FileCalls& calls) : calls_(calls) {}

    std::unique_ptr<ByteSource> OpenInput(const char* path, int& error) override {
        if (path == nullptr || path[0] == '\0') {
            error = ENOENT;
            return nullptr;
        }
        FileHandle file = -1;
        int openError;
        do {
            openError = calls_.OpenInput(path, file);
        } while (openError == EINTR);  // a FIFO's open waits for its writer
        if (openError != 0) {
            error = openError;
            return nullptr;
        }
        FileStatus status;
        int statError = calls_.Status(file, status);
        if (statError == 0 && S_ISDIR(status.mode)) statError = EISDIR;
        if (statError != 0) {
            error = statError;
            calls_.Close(file);
            return nullptr;
        }
        return std::make_unique<DescriptorInput>(calls_, static_cast<int>(file), true);
    }

    std::unique_ptr<OutputFile> CreateOutput(const char* path, int& error) override {
        if (path == nullptr || path[0] == '\0') {
            error = ENOENT;
            return nullptr;
        }
        Place place;
        if (const int findError = FindPlace(calls_, path, place, false)) {
            error = findError;
            return nullptr;
        }
        const bool exists = place.exists;
        // A FIFO or a device takes the bytes as they come; a folder is refused by open.
        if (exists && !S_ISREG(place.status.mode)) return OpenDirectly(calls_, place, error);
        // An output the user may not write stays refused, as when it was opened for writing.
        if (exists && faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
            error = errno;
            return nullptr;
        }
        // Where no rename can replace the output, the finished output is
        // copied into it, which would destroy an input still being read.
        if (exists && IsOpenInput(IdentityOf(place)) && IsMountPoint(place)) {
            error = EBUSY;
            return nullptr;
        }
        int temporaryError = EPERM;
        if (!exists || !RenameWouldBeRefused(place)) {
            std::string temporary;
            bool unnamed = false;
            int slot = kNoPendingSlot;
            const int fd = CreateTemporary(calls_, place, exists ? 0600 : 0666, temporary, unnamed, slot, temporaryError);
            if (fd >= 0) {
                auto output = std::make_unique<ReplacingOutput>(calls_, fd, place.Release(), place.shownFolder, temporary,
                                                                unnamed, place.name, slot);
                if (exists) {
                    if (const int takeOverError = TakeOver(calls_, fd, place.status)) {
                        error = takeOverError;
                        return nullptr;  // the destructor removes the temporary file
                    }
                }
                return output;
            }
            if (temporaryError != EACCES && temporaryError != EPERM && temporaryError != EROFS) {
                error = temporaryError;
                return nullptr;
            }
        }
        return OpenInPlace(calls_, place, temporaryError, error);
    }

    bool IdentityAt(const char* path, FileIdentity& identity) override {
        FileStatus status;
        if (path == nullptr || calls_.StatusAt(kNoFolder, path, true, status) != 0 || !S_ISREG(status.mode))
            return false;
        identity = status.identity;
        return true;
    }

private:
    FileCalls& calls_;
};

void RemovePath(FileHandle folder, const char* name) { unlinkat(At(folder), name, 0); }

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which no handler sees.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Raised by the program's own fault: handled at once, never held, since
// returning would only fault again.
bool IsFault(int signal) {
    return signal == SIGILL || signal == SIGTRAP || signal == SIGABRT || signal == SIGBUS || signal == SIGFPE ||
           signal == SIGSEGV || signal == SIGSYS;
}

// Removes the temporary files and ends the process as the signal does.
void RemovePendingAndEnd(int signal) {
    ForEachPendingOutput(RemovePath);
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    // In the handler blocked until it returns; outside it, delivered now.
    raise(signal);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    if (IsFault(signal) || !HoldSignal(signal)) RemovePendingAndEnd(signal);
    errno = savedErrno;
}

void ForEachHandledSignal(void (*each)(int signal)) {
    for (int signal : kEndingSignals) each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

}  // namespace

FileAccess& SystemFiles() {
    static PosixFiles files(SystemFileCalls());
    return files;
}

std::unique_ptr<FileAccess> FilesOver(FileCalls& calls) { return std::make_unique<PosixFiles>(calls); }

int MakeFolders(const char* path) {
    if (path == nullptr || path[0] == '\0') return ENOENT;
    Place place;
    return FindPlace(SystemFileCalls(), path, place, true);
}

FileCalls& SystemFileCalls() {
    static PosixFileCalls calls;
    return calls;
}

std::unique_ptr<ByteSource> StandardInput() {
    return std::make_unique<DescriptorInput>(SystemFileCalls(), STDIN_FILENO, false);
}

std::unique_ptr<OutputFile> StandardOutput() {
    return std::make_unique<DirectOutput>(SystemFileCalls(), STDOUT_FILENO, false, 0);
}

void RemovePendingOutputsOnSignals() {
    static struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = OnEndingSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    ForEachHandledSignal([](int signal) { sigaddset(&handler.sa_mask, signal); });
    SetHeldSignalAction(RemovePendingAndEnd);
    ForEachHandledSignal([](int signal) {
        struct sigaction previous;
        // nohup, or a shell's background job, asks for the signal to be
        // ignored; a sanitizer has its own handler for faults.
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) return;
        sigaction(signal, &handler, nullptr);
    });
    // A file size limit makes the write fail with EFBIG, a write error
    // like any other, rather than end the process.
    struct sigaction previous;
    if (sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
}
