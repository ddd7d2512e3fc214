// The system calls the files make: an input's open and reads, an
// output's creation (the temporary file, or the file written in place),
// its writes, close, link, rename and removal, the reads and writes of a
// copy, and the status, owner and mode of an open file. Behind one
// interface that the file layer is given (FilesOver), so that the files'
// states (output_files.h) are written once for POSIX and Win32, and so
// that a test can put a failing disk, a busy mount point, a file system
// without unnamed files or an interrupted call between them and the
// system for its own files only, never for the process's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_access.h"

// A file descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;

// The folder an output's names are in: on POSIX a descriptor of it, opened
// once the path to it was walked, so that no link swapped in later moves
// the output elsewhere. kNoFolder where names are whole paths (Windows).
constexpr FileHandle kNoFolder = -1;

// An open file's status, as fstat gives it.
struct FileStatus {
    FileIdentity identity{};
    unsigned mode = 0;  // st_mode: the type and the permission bits
    long user = 0;
    long group = 0;
    std::int64_t size = 0;
};

class FileCalls {
public:
    // Each returns 0 or an errno value. EINTR comes back as it is: whether
    // to try again is the caller's choice (a close is not tried again).
    virtual int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) = 0;
    // A write of the runs' bytes one after another (`count` at least 1):
    // `written` of them, from the front. Where the system has no gathered
    // write, from the first run only.
    virtual int WriteRuns(FileHandle file, const ByteRun* runs, std::size_t count, std::size_t& written) {
        (void)count;
        return Write(file, runs[0].data, runs[0].size, written);
    }
    virtual int Read(FileHandle file, char* into, std::size_t size, std::size_t& got) = 0;
    virtual int Close(FileHandle file) = 0;
    // The names below are in `folder`.
    // Replaces `to` by `from` at once.
    virtual int Rename(FileHandle folder, const char* from, const char* to) = 0;
    virtual int Remove(FileHandle folder, const char* name) = 0;
    virtual int OpenToRead(FileHandle folder, const char* name, FileHandle& file) = 0;
    // An existing file, not through a link, opened for writing and emptied
    // once no other output of this program is writing it (they take turns).
    virtual int OpenToOverwrite(FileHandle folder, const char* name, FileHandle& file) = 0;
    // A file without a name in `folder`, which nothing else can see or open
    // and which is gone with its last descriptor; an errno value where the
    // system or the file system has none (the output then starts named).
    virtual int OpenUnnamed(FileHandle folder, unsigned mode, FileHandle& file) = 0;
    // Gives the unnamed `file` the name `name`; EEXIST when it is taken.
    virtual int Link(FileHandle file, FileHandle folder, const char* name) = 0;
    virtual void CloseFolder(FileHandle folder) = 0;

    // An input, by its whole path, for reading; EINTR where a FIFO's open
    // waiting for its writer was interrupted.
    virtual int OpenInput(const char* path, FileHandle& file) = 0;
    // A new file `name` in `folder` for writing (a temporary file); EEXIST
    // when the name is taken. `mode`: the permission bits on POSIX, the
    // file attributes on Windows.
    virtual int CreateNew(FileHandle folder, const char* name, unsigned mode, FileHandle& file) = 0;
    // The output itself, to be written in place: opened for writing, not
    // through a link and without waiting for a pipe's reader; created
    // (0666 less the umask) when `create`.
    virtual int OpenInPlace(FileHandle folder, const char* name, bool create, FileHandle& file) = 0;
    // What an open file is. ENOSYS where the system tells it otherwise
    // (Windows: the file layer asks the handle itself).
    virtual int Status(FileHandle file, FileStatus& status) = 0;
    // What `name` in `folder` is (a whole path with kNoFolder), the link
    // itself unless `followLinks`; ENOSYS on Windows as above.
    virtual int StatusAt(FileHandle folder, const char* name, bool followLinks, FileStatus& status) = 0;
    // The owner and group (-1: left as it is) and the permission bits of
    // an open file; EPERM where the process may not set them.
    virtual int SetOwner(FileHandle file, long user, long group) = 0;
    virtual int SetMode(FileHandle file, unsigned mode) = 0;

protected:
    ~FileCalls() = default;
};

// The system's own calls, for the system's files and for a test's calls
// to pass on to.
FileCalls& SystemFileCalls();
