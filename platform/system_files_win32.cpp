// The engine's files on Windows: the Win32 file functions on raw handles (no
// C runtime streams, so no text mode), errors given to the engine as errno
// values for strerror. Paths go through wide_path_win32.h.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "open_inputs.h"
#include "output_files.h"
#include "pending_outputs.h"
#include "system_files.h"
#include "temporary_name.h"
#include "wide_path_win32.h"

namespace {

constexpr DWORD kMaxTransfer = DWORD{1} << 30;
// The console's WriteFile fails on very large buffers on older Windows.
constexpr DWORD kMaxConsoleWrite = 16384;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attributes of an existing output that its replacement keeps.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

int ErrnoFrom(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_NETWORK_ACCESS_DENIED:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NOT_ENOUGH_QUOTA:
            return ENOMEM;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

int LastErrno() { return ErrnoFrom(GetLastError()); }

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) return false;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

FileHandle HandleOf(HANDLE file) { return reinterpret_cast<FileHandle>(file); }
HANDLE FromHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

class HandleInput final : public ByteSource {
public:
    HandleInput(FileCalls& calls, HANDLE file, bool owned) : calls_(calls), file_(file), owned_(owned) {
        registered_ = IdentityOf(file_, identity_);
        if (registered_) AddOpenInput(identity_);
    }

    ~HandleInput() override {
        if (registered_) RemoveOpenInput(identity_);
        if (owned_) calls_.Close(HandleOf(file_));
    }

    bool Identity(FileIdentity& identity) const override {
        identity = identity_;
        return registered_;
    }

    std::ptrdiff_t Read(char* into, std::size_t size, int& error) override {
        std::size_t got = 0;
        const int result = calls_.Read(HandleOf(file_), into, size, got);
        if (result != 0) {
            error = result;
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }

private:
    FileCalls& calls_;
    HANDLE file_;
    bool owned_;
    bool registered_ = false;
    FileIdentity identity_{};
};

// The output calls on Win32 handles.
class Win32FileCalls final : public FileCalls {
public:
    int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) override {
        DWORD put = 0;
        if (!WriteFile(FromHandle(file), data, size > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(size), &put, nullptr))
            return LastErrno();
        written = put;
        return 0;
    }

    int Read(FileHandle file, char* into, std::size_t size, std::size_t& got) override {
        DWORD read = 0;
        if (!ReadFile(FromHandle(file), into, size > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(size), &read, nullptr)) {
            const DWORD code = GetLastError();
            if (code != ERROR_BROKEN_PIPE) return ErrnoFrom(code);
            read = 0;  // the writer of the pipe has finished: the end of the input
        }
        got = read;
        return 0;
    }

    int Close(FileHandle file) override { return CloseHandle(FromHandle(file)) ? 0 : LastErrno(); }

    // Names are whole paths here: there is no folder handle.
    int Rename(FileHandle, const char* from, const char* to) override {
        return MoveFileOver(from, to) ? 0 : LastErrno();
    }

    int Remove(FileHandle, const char* path) override { return DeleteFileAt(path) ? 0 : LastErrno(); }

    int OpenToRead(FileHandle, const char* path, FileHandle& file) override {
        return Opened(CreateFileAt(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN), file);
    }

    // Shared for reading only: another writer waits for none, it is refused.
    int OpenToOverwrite(FileHandle, const char* path, FileHandle& file) override {
        return Opened(CreateFileAt(path, GENERIC_WRITE, FILE_SHARE_READ, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL), file);
    }

    // Windows has no file without a name: the temporary file is named from the start.
    int OpenUnnamed(FileHandle, unsigned, FileHandle&) override { return ENOSYS; }
    int Link(FileHandle, FileHandle, const char*) override { return ENOSYS; }
    void CloseFolder(FileHandle) override {}

    // Shared for writing and deletion, so that the output may be this same file.
    int OpenInput(const char* path, FileHandle& file) override {
        return Opened(CreateFileAt(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN),
                      file);
    }

    // Shared for deletion, so that a console control handler can remove it while it is open.
    int CreateNew(FileHandle, const char* path, unsigned attributes, FileHandle& file) override {
        return Opened(CreateFileAt(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                                   static_cast<DWORD>(attributes)),
                      file);
    }

    int OpenInPlace(FileHandle, const char* path, bool, FileHandle& file) override {
        return Opened(CreateFileAt(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL), file);
    }

    // Neither a status of this kind nor an owner and mode bits: the file
    // layer asks the handle itself and keeps the attributes at creation.
    int Status(FileHandle, FileStatus&) override { return ENOSYS; }
    int StatusAt(FileHandle, const char*, bool, FileStatus&) override { return ENOSYS; }
    int SetOwner(FileHandle, long, long) override { return ENOSYS; }
    int SetMode(FileHandle, unsigned) override { return ENOSYS; }

private:
    static int Opened(HANDLE opened, FileHandle& file) {
        if (opened == INVALID_HANDLE_VALUE) return LastErrno();
        file = HandleOf(opened);
        return 0;
    }
};

// The console's WriteFile fails on very large buffers on older Windows.
std::unique_ptr<OutputFile> WrittenDirectly(FileCalls& calls, HANDLE file, bool owned) {
    return std::make_unique<DirectOutput>(calls, HandleOf(file), owned, GetFileType(file) == FILE_TYPE_CHAR ? kMaxConsoleWrite : kMaxTransfer);
}

// Length of the folder part of `path` (up to the last \ / or drive colon),
// walking forwards so that a double-byte character's second byte, which can
// be a backslash in the ANSI code page, is never taken for a separator.
std::size_t FolderLength(const char* path) {
    std::size_t folder = 0;
    for (std::size_t i = 0; path[i] != '\0'; i += PathCharLength(path + i)) {
        const char c = path[i];
        if (c == '\\' || c == '/' || c == ':') folder = i + 1;
    }
    return folder;
}

// At most `limit` bytes of `name`, not ending in half a double-byte character.
std::size_t CutName(const char* name, std::size_t limit) {
    std::size_t length = 0;
    while (name[length] != '\0') {
        const std::size_t step = PathCharLength(name + length);
        if (length + step > limit) break;
        length += step;
    }
    return length;
}

std::uint64_t RandomSeed() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const int onStack = 0;
    return static_cast<std::uint64_t>(counter.QuadPart) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
           (static_cast<std::uint64_t>(GetTickCount()) << 20) ^ reinterpret_cast<std::uintptr_t>(&onStack);
}

// Writes the output in place, refusing the input that is still being read.
std::unique_ptr<OutputFile> OpenInPlace(FileCalls& calls, const char* path, int refusal, int& error) {
    FileHandle opened = 0;
    if (const int openError = calls.OpenInPlace(kNoFolder, path, true, opened)) {
        error = openError;
        return nullptr;
    }
    const HANDLE file = FromHandle(opened);
    FileIdentity identity;
    if (IdentityOf(file, identity)) {
        if (IsOpenInput(identity)) {
            calls.Close(opened);
            error = refusal;
            return nullptr;
        }
        if (!SetEndOfFile(file)) {
            error = LastErrno();
            calls.Close(opened);
            return nullptr;
        }
    }
    return WrittenDirectly(calls, file, true);
}

class Win32Files final : public FileAccess {
public:
    explicit Win32Files(FileCalls& calls) : calls_(calls) {}

    std::unique_ptr<ByteSource> OpenInput(const char* path, int& error) override {
        if (path == nullptr || path[0] == '\0') {
            error = ENOENT;
            return nullptr;
        }
        FileHandle file = 0;
        if (const int openError = calls_.OpenInput(path, file)) {
            error = openError;
            const DWORD attributes = FileAttributesAt(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) error = EISDIR;
            return nullptr;
        }
        return std::make_unique<HandleInput>(calls_, FromHandle(file), true);
    }

    std::unique_ptr<OutputFile> CreateOutput(const char* path, int& error) override {
        if (path == nullptr || path[0] == '\0') {
            error = ENOENT;
            return nullptr;
        }
        bool exists = false;
        DWORD attributes = 0;
        // No access asked: this only looks at what the path is.
        const HANDLE look = CreateFileAt(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (look != INVALID_HANDLE_VALUE) {
            const DWORD type = GetFileType(look);
            BY_HANDLE_FILE_INFORMATION info;
            const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(look, &info);
            CloseHandle(look);
            if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
                // NUL, CON, a named pipe: written as they are.
                const HANDLE device = CreateFileAt(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
                if (device == INVALID_HANDLE_VALUE) {
                    error = LastErrno();
                    return nullptr;
                }
                return WrittenDirectly(calls_, device, true);
            }
            if (known) attributes = info.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                error = EISDIR;
                return nullptr;
            }
            exists = true;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            error = LastErrno();
            return nullptr;
        }
        if (exists) {
            // A read-only file, or one another program holds without sharing it
            // for writing, stays refused as when it was opened for writing.
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
                error = EACCES;
                return nullptr;
            }
            // The move at Commit needs the file not to be held by a program that
            // shares it for writing only (a log viewer, say); such a file is
            // written in place, as before.
            HANDLE probe = CreateFileAt(path, GENERIC_WRITE | DELETE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
            if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
                probe = CreateFileAt(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
                if (probe != INVALID_HANDLE_VALUE) {
                    CloseHandle(probe);
                    return OpenInPlace(calls_, path, EACCES, error);
                }
            }
            if (probe == INVALID_HANDLE_VALUE) {
                error = LastErrno();
                return nullptr;
            }
            CloseHandle(probe);
        }

        // The full path, so that the move at Commit still finds the folder if
        // the current one has changed in the meantime (a file dialog changes it).
        char full[MAX_PATH];
        const DWORD fullLength = FullPathAt(path, full, MAX_PATH);
        if (fullLength == 0 || fullLength >= MAX_PATH) {
            error = fullLength == 0 ? LastErrno() : ENAMETOOLONG;
            return nullptr;
        }
        const std::size_t folderLength = FolderLength(full);
        const std::string folder(full, folderLength);
        const char* name = full + folderLength;
        // The whole temporary path has to stay within MAX_PATH for the A functions.
        const std::size_t room = folderLength + kTemporaryNameExtra < MAX_PATH ? MAX_PATH - 1 - folderLength - kTemporaryNameExtra : 0;
        const std::size_t nameLength = CutName(name, room < 243 ? room : 243);
        const DWORD temporaryAttributes = exists && (attributes & kKeptAttributes) != 0 ? attributes & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
        const std::uint64_t seed = RandomSeed();
        int code = EEXIST;
        for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
            std::string temporary = TemporaryPath(folder, name, nameLength, NextRandom(seed));
            // Held for the console control handler before the file exists,
            // so that it never meets a temporary file it does not know of.
            const int slot = AddPendingOutput(kNoFolder, temporary.c_str());
            FileHandle file = 0;
            code = calls_.CreateNew(kNoFolder, temporary.c_str(), temporaryAttributes, file);
            if (code == 0)
                return std::make_unique<ReplacingOutput>(calls_, file, kNoFolder, std::string(), temporary, false,
                                                         full, slot);
            RemovePendingOutput(slot);
        }
        if (code != EACCES) {
            error = code;
            return nullptr;
        }
        return OpenInPlace(calls_, path, code, error);
    }

    bool IdentityAt(const char* path, FileIdentity& identity) override {
        if (path == nullptr || path[0] == '\0') return false;
        // No access asked: this only looks at which file the path is.
        const HANDLE look = CreateFileAt(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (look == INVALID_HANDLE_VALUE) return false;
        const bool known = IdentityOf(look, identity);
        CloseHandle(look);
        return known;
    }

private:
    FileCalls& calls_;
};

void RemovePath(FileHandle, const char* path) { DeleteFileAt(path); }

BOOL WINAPI RemovePendingOnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // An output being put in place is finished: the run ends as its Commit does.
            if (HoldSignal(static_cast<int>(event) + 1)) return TRUE;
            // Still open for writing: deleted when the process ends and closes it.
            ForEachPendingOutput(RemovePath);
            break;
        default:
            break;
    }
    return FALSE;  // the next handler, in the end the default one, ends the process
}

// A Ctrl-C held while an output was being put in place, once that failed:
// ends the process as the default handler would have.
void RemovePendingAndEnd(int) {
    ForEachPendingOutput(RemovePath);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

FileAccess& SystemFiles() {
    static Win32Files files(SystemFileCalls());
    return files;
}

std::unique_ptr<FileAccess> FilesOver(FileCalls& calls) { return std::make_unique<Win32Files>(calls); }

FileCalls& SystemFileCalls() {
    static Win32FileCalls calls;
    return calls;
}

std::unique_ptr<ByteSource> StandardInput() {
    return std::make_unique<HandleInput>(SystemFileCalls(), GetStdHandle(STD_INPUT_HANDLE), false);
}

std::unique_ptr<OutputFile> StandardOutput() {
    return WrittenDirectly(SystemFileCalls(), GetStdHandle(STD_OUTPUT_HANDLE), false);
}

void RemovePendingOutputsOnSignals() {
    SetHeldSignalAction(RemovePendingAndEnd);
    SetConsoleCtrlHandler(RemovePendingOnControl, TRUE);
}
