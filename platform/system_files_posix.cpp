// The engine's files on POSIX: open/read/write/rename, no stdio, so that
// every error is seen where it happens and reads return what is at hand.
#include "system_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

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

class DescriptorInput final : public ByteSource {
public:
    DescriptorInput(int fd, bool owned) : fd_(fd), owned_(owned) {
        struct stat status;
        // Only a regular file can be the output too, and be destroyed by writing it in place.
        if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
            identity_ = IdentityOf(status);
            registered_ = true;
            AddOpenInput(identity_);
        }
    }

    ~DescriptorInput() override {
        if (registered_) RemoveOpenInput(identity_);
        if (owned_) close(fd_);
    }

    std::ptrdiff_t Read(char* into, std::size_t size, int& error) override {
        if (size > kMaxTransfer) size = kMaxTransfer;
        for (;;) {
            const ssize_t got = read(fd_, into, size);
            if (got >= 0) return got;
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }

private:
    int fd_;
    bool owned_;
    bool registered_ = false;
    FileIdentity identity_{};
};

// The output calls on file descriptors.
class PosixOutputCalls final : public OutputCalls {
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

    int Rename(const char* from, const char* to) override { return rename(from, to) == 0 ? 0 : errno; }

    int Remove(const char* path) override { return unlink(path) == 0 ? 0 : errno; }

    int OpenToRead(const char* path, FileHandle& file) override {
        return Opened(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY), file);
    }

    int OpenToOverwrite(const char* path, FileHandle& file) override {
        return Opened(open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY), file);
    }

private:
    static int Opened(int fd, FileHandle& file) {
        if (fd < 0) return errno;
        file = fd;
        return 0;
    }
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The kernel's rule for links in a sticky world-writable folder such as
// /tmp (fs.protected_symlinks): a link there is followed only when it is
// the follower's own or the folder owner's, so that no other user can
// plant one that sends an output onto a file of the follower's. Links are
// followed here, not by the kernel, so the rule is kept here too.
bool MayFollowLink(const std::string& link, const struct stat& linkStatus) {
    const std::string folder = FolderOf(link);
    struct stat folderStatus;
    if (stat(folder.empty() ? "." : folder.c_str(), &folderStatus) != 0) return false;
    const bool stickyAndOpen = (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
    return !stickyAndOpen || linkStatus.st_uid == geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

// Follows `path` through symbolic links to the file an output replaces.
// `exists` tells whether that file is there; a dangling link names the file
// to create. Returns 0 or an errno value.
int ResolveTarget(const char* path, std::string& target, struct stat& status, bool& exists) {
    target = path;
    for (int links = 0;; ++links) {
        if (lstat(target.c_str(), &status) != 0) {
            if (errno != ENOENT) return errno;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            return 0;
        }
        if (links == kMaxSymlinks) return ELOOP;
        if (!MayFollowLink(target, status)) return EACCES;
        std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
        ssize_t length;
        for (;;) {
            length = readlink(target.c_str(), &link[0], link.size());
            if (length < 0) return errno;
            if (static_cast<std::size_t>(length) < link.size()) break;
            link.resize(link.size() * 2);  // the link changed since lstat
        }
        link.resize(static_cast<std::size_t>(length));
        target = !link.empty() && link[0] == '/' ? link : FolderOf(target) + link;
    }
}

// A file mounted on its own (a bind mount) cannot be renamed over. The
// kernel says so where it can (statx); a mount from another file system
// also shows in a device number that differs from its folder's.
bool IsMountPoint(const std::string& target, const struct stat& status) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx extended;
    if (statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) == 0 &&
        (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    const std::string folder = FolderOf(target);
    struct stat folderStatus;
    return stat(folder.empty() ? "." : folder.c_str(), &folderStatus) == 0 && folderStatus.st_dev != status.st_dev;
}

// A rename over `target` would fail although the file itself may be written:
// a folder with the sticky bit (like /tmp) where the file is someone else's.
bool RenameWouldBeRefused(const std::string& folder, const struct stat& target) {
    struct stat folderStatus;
    if (stat(folder.empty() ? "." : folder.c_str(), &folderStatus) != 0) return false;
    const uid_t user = geteuid();
    return (folderStatus.st_mode & S_ISVTX) != 0 && user != 0 && target.st_uid != user &&
           folderStatus.st_uid != user;
}

std::uint64_t RandomSeed() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int onStack = 0;
    return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(&onStack);
}

// Creates the temporary file beside `target`; returns its descriptor, or -1
// with `error` set. A new output gets 0666 less the umask, as it would
// without the temporary file; one that replaces an existing file starts
// private until TakeOver gives it that file's bits.
// The name is held for the signal handler before the file exists, so that
// no signal finds a temporary file it does not know of; `slot` is that hold.
int CreateTemporary(const std::string& target, mode_t mode, std::string& temporary, int& slot, int& error) {
    const std::string folder = FolderOf(target);
    const char* name = target.c_str() + folder.size();
    std::size_t nameLength = std::strlen(name);
    if (nameLength > kMaxNameBytes - kTemporaryNameExtra) nameLength = kMaxNameBytes - kTemporaryNameExtra;
    const std::uint64_t seed = RandomSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryPath(folder, name, nameLength, NextRandom(seed));
        slot = AddPendingOutput(temporary.c_str());
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) return fd;
        const int openError = errno;
        RemovePendingOutput(slot);
        slot = kNoPendingSlot;
        errno = openError;
        if (errno != EEXIST) break;
    }
    error = errno;
    return -1;
}

// Gives the temporary file the existing output's owner and permission bits.
// Owner and group are kept where the process may set them; permission bits
// after the owner, since a change of owner clears set-user-ID.
int TakeOver(int fd, const struct stat& existing) {
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        if (errno != EPERM) return errno;
        if (fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM) return errno;
    }
    if (fchmod(fd, existing.st_mode & 07777) != 0 && errno != EPERM) return errno;
    return 0;
}

// Writes the output in place: opened without truncation first, so that the
// input still being read is refused before any of it is lost.
std::unique_ptr<OutputFile> OpenInPlace(const std::string& target, int refusal, int& error) {
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        error = errno;
        close(fd);
        return nullptr;
    }
    if (S_ISREG(status.st_mode)) {
        if (IsOpenInput(IdentityOf(status))) {
            error = refusal;
            close(fd);
            return nullptr;
        }
        if (ftruncate(fd, 0) != 0) {
            error = errno;
            close(fd);
            return nullptr;
        }
    }
    return std::make_unique<DirectOutput>(fd, true, 0);
}

class PosixFiles final : public FileAccess {
public:
    std::unique_ptr<ByteSource> OpenInput(const char* path, int& error) override {
        if (path == nullptr || path[0] == '\0') {
            error = ENOENT;
            return nullptr;
        }
        int fd;
        do {
            fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);  // a FIFO's open waits for its writer
        if (fd < 0) {
            error = errno;
            return nullptr;
        }
        struct stat status;
        const int statError = fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
        if (statError != 0) {
            error = statError;
            close(fd);
            return nullptr;
        }
        return std::make_unique<DescriptorInput>(fd, true);
    }

    std::unique_ptr<OutputFile> CreateOutput(const char* path, int& error) override {
        if (path == nullptr || path[0] == '\0') {
            error = ENOENT;
            return nullptr;
        }
        std::string target;
        struct stat existing;
        bool exists = false;
        if (const int resolveError = ResolveTarget(path, target, existing, exists)) {
            error = resolveError;
            return nullptr;
        }
        if (exists && !S_ISREG(existing.st_mode)) {
            // A FIFO or a device takes the bytes as they come; a folder is refused by open.
            int fd;
            do {
                fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                error = errno;
                return nullptr;
            }
            return std::make_unique<DirectOutput>(fd, true, 0);
        }
        // An output the user may not write stays refused, as when it was opened for writing.
        if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            error = errno;
            return nullptr;
        }
        // Where no rename can replace the output, the finished output is
        // copied into it, which would destroy an input still being read.
        if (exists && IsOpenInput(IdentityOf(existing)) && IsMountPoint(target, existing)) {
            error = EBUSY;
            return nullptr;
        }
        int temporaryError = EPERM;
        if (!exists || !RenameWouldBeRefused(FolderOf(target), existing)) {
            std::string temporary;
            int slot = kNoPendingSlot;
            const int fd = CreateTemporary(target, exists ? 0600 : 0666, temporary, slot, temporaryError);
            if (fd >= 0) {
                auto output = std::make_unique<ReplacingOutput>(fd, temporary, target, slot);
                if (exists) {
                    if (const int takeOverError = TakeOver(fd, existing)) {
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
        return OpenInPlace(target, temporaryError, error);
    }
};

void RemovePath(const char* path) { unlink(path); }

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
    static PosixFiles files;
    return files;
}

OutputCalls& SystemOutputCalls() {
    static PosixOutputCalls calls;
    return calls;
}

std::unique_ptr<ByteSource> StandardInput() {
    return std::make_unique<DescriptorInput>(STDIN_FILENO, false);
}

std::unique_ptr<OutputFile> StandardOutput() {
    return std::make_unique<DirectOutput>(STDOUT_FILENO, false, 0);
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
