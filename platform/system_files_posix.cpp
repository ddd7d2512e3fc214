// The engine's files on POSIX: open/read/write/rename, no stdio, so that
// every error is seen where it happens and reads return what is at hand.
#include "system_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "open_inputs.h"
#include "pending_outputs.h"
#include "temporary_name.h"

namespace {

// One read or write never asks for more than this, well within ssize_t.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
// Links followed to an output's target before giving up, as the kernel does.
constexpr int kMaxSymlinks = 40;
// Bytes moved per read when a finished output is copied into place.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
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

bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size > kMaxTransfer ? kMaxTransfer : size);
        if (put < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (put == 0) {  // no progress and no error: a device that takes nothing more
            error = ENOSPC;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// An output written straight into its file descriptor: standard output, a
// device or FIFO, or a file that has to be written in place.
class DirectOutput final : public OutputFile {
public:
    DirectOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~DirectOutput() override { Abandon(); }

    bool Write(const char* data, std::size_t size, int& error) override {
        if (failure_ == 0 && fd_ < 0) failure_ = EBADF;
        if (failure_ == 0) WriteAll(fd_, data, size, failure_);
        if (failure_ != 0) error = failure_;
        return failure_ == 0;
    }

    bool Commit(int& error) override {
        if (failure_ != 0) {
            error = failure_;
            Abandon();
            return false;
        }
        if (committed_) return true;
        if (fd_ < 0) {
            error = EBADF;
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        committed_ = true;
        if (owned_ && close(fd) != 0) {
            error = errno;
            return false;
        }
        return true;
    }

    // What was written stays written: there is no earlier version to go back to.
    void Abandon() override {
        if (fd_ >= 0 && owned_) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool owned_;
    bool committed_ = false;
    int failure_ = 0;
};

// Copies the finished temporary file into `target` in place.
bool CopyInto(const std::string& temporary, const std::string& target, int& error) {
    const int from = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        error = errno;
        return false;
    }
    const int to = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (to < 0) {
        error = errno;
        close(from);
        return false;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBuffer]);
    bool ok = buffer != nullptr;
    if (!ok) error = ENOMEM;
    while (ok) {
        const ssize_t got = read(from, buffer.get(), kCopyBuffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ok = false;
        } else {
            ok = WriteAll(to, buffer.get(), static_cast<std::size_t>(got), error);
        }
    }
    close(from);
    if (close(to) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok;
}

// An output written to a temporary file beside its target and renamed over
// it by Commit.
class ReplacingOutput final : public OutputFile {
public:
    // `slot` holds the temporary file's name for the signal handler.
    ReplacingOutput(int fd, std::string temporary, std::string target, int slot)
        : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)), slot_(slot) {}

    ~ReplacingOutput() override { Abandon(); }

    bool Write(const char* data, std::size_t size, int& error) override {
        if (failure_ == 0 && fd_ < 0) failure_ = EBADF;
        if (failure_ == 0) WriteAll(fd_, data, size, failure_);
        if (failure_ != 0) error = failure_;
        return failure_ == 0;
    }

    bool Commit(int& error) override {
        if (committed_) return true;
        if (fd_ < 0 || failure_ != 0) {
            error = failure_ != 0 ? failure_ : EBADF;
            Abandon();
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        // A failed close can mean lost data (NFS reports write errors here).
        if (close(fd) != 0) {
            error = errno;
            Abandon();
            return false;
        }
        if (rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = errno;
            // A file mounted on its own (a bind-mounted file, as containers
            // use) cannot be renamed over, only written: copied in place now
            // that the input is closed.
            if ((error != EBUSY && error != EXDEV) || !CopyInto(temporary_, target_, error)) {
                Abandon();
                return false;
            }
            unlink(temporary_.c_str());
        }
        RemovePendingOutput(slot_);
        slot_ = kNoPendingSlot;
        committed_ = true;
        return true;
    }

    void Abandon() override {
        if (committed_ || removed_) return;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
        RemovePendingOutput(slot_);
        slot_ = kNoPendingSlot;
        removed_ = true;
    }

private:
    int fd_;
    std::string temporary_;
    std::string target_;
    int slot_;
    bool committed_ = false;
    bool removed_ = false;
    int failure_ = 0;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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
    return std::make_unique<DirectOutput>(fd, true);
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
            return std::make_unique<DirectOutput>(fd, true);
        }
        // An output the user may not write stays refused, as when it was opened for writing.
        if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            error = errno;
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

void RemovePendingAndRaise(int signal) {
    const int savedErrno = errno;
    ForEachPendingOutput(RemovePath);
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    // Blocked until this handler returns, then ends the process as the signal does.
    raise(signal);
    errno = savedErrno;
}

}  // namespace

FileAccess& SystemFiles() {
    static PosixFiles files;
    return files;
}

std::unique_ptr<ByteSource> StandardInput() {
    return std::make_unique<DescriptorInput>(STDIN_FILENO, false);
}

std::unique_ptr<OutputFile> StandardOutput() {
    return std::make_unique<DirectOutput>(STDOUT_FILENO, false);
}

void RemovePendingOutputsOnSignals() {
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = RemovePendingAndRaise;
    sigemptyset(&handler.sa_mask);
    for (int signal : kSignals) sigaddset(&handler.sa_mask, signal);
    for (int signal : kSignals) {
        struct sigaction previous;
        // nohup, or a shell's background job, asks for the signal to be ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &handler, nullptr);
    }
}
