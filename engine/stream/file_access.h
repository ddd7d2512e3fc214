// Where the converter's bytes come from and go to. The engine is standard
// C++ only; each platform implements these with its own file functions
// (platform/), and the tests with memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Which file a path or an open file is, whatever the spelling: the same for
// every symbolic and hard link to it.
struct FileIdentity {
    std::uint64_t device;  // st_dev, or the volume serial number on Windows
    std::uint64_t file;    // st_ino, or the file index on Windows
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
}

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The regular file this reads, where it reads one (not a pipe or a device).
    virtual bool Identity(FileIdentity& identity) const {
        (void)identity;
        return false;
    }

    // Reads up to `size` bytes into `into`. Returns the number read, 0 at
    // the end of the input, or -1 with `error` set (an errno value). Returns
    // fewer bytes than asked whenever fewer are at hand, as a pipe or a
    // terminal does, so that what has arrived can be converted at once.
    virtual std::ptrdiff_t Read(char* into, std::size_t size, int& error) = 0;

    // Passes over the next `count` bytes (fewer at the end of the input);
    // false with `error` set when they cannot be read. A file seeks; the
    // rest read them.
    virtual bool Skip(std::int64_t count, int& error) {
        char buffer[1 << 14];
        while (count > 0) {
            const std::ptrdiff_t got =
                Read(buffer, count < static_cast<std::int64_t>(sizeof buffer) ? static_cast<std::size_t>(count)
                                                                             : sizeof buffer,
                     error);
            if (got < 0) return false;
            if (got == 0) return true;
            count -= got;
        }
        return true;
    }

    // For a source whose Read may wait without end (a pipe or a terminal
    // that brings nothing): makes Interrupt able to end such a wait and
    // returns true. Called before any Read that Interrupt is to end; a file
    // on disk, whose reads always come back, says false.
    virtual bool WatchForInterrupt() { return false; }
    // From another thread: the Read waiting now, and every Read after it,
    // returns -1 with ECANCELED. Only after WatchForInterrupt said true.
    virtual void Interrupt() {}

    // The size of the regular file this reads; false for a pipe or a device.
    virtual bool Size(std::int64_t& size, int& error) const {
        (void)size;
        (void)error;
        return false;
    }
};

// Bytes to write, one of several runs written together.
struct ByteRun {
    const char* data;
    std::size_t size;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Writes all `size` bytes; false with `error` set when they could not be.
    virtual bool Write(const char* data, std::size_t size, int& error) = 0;
    // Writes the runs one after another, as a Write of each would. A file
    // takes them in as few system calls as it can: each call into a file
    // system costs about as much as copying tens of kilobytes.
    virtual bool WriteRuns(const ByteRun* runs, std::size_t count, int& error) {
        for (std::size_t i = 0; i < count; ++i)
            if (!Write(runs[i].data, runs[i].size, error)) return false;
        return true;
    }
};

// The output of one conversion. Until Commit, a named file that existed is
// untouched: the bytes go to a temporary file beside it, which Commit
// renames over it (outputs that are not regular files are written directly).
class OutputFile : public ByteSink {
public:
    // Flushes and closes the output and puts it in place. The input must be
    // closed by then (on Windows a file cannot be replaced while it is open).
    virtual bool Commit(int& error) = 0;
    // Removes the temporary file; the previous output stays as it was.
    // The destructor abandons an output that was not committed.
    virtual void Abandon() = 0;
    // After a Commit that failed: the file that still holds the whole
    // output, where one was kept because the target may hold only part of
    // it; empty when none was.
    virtual std::string KeptCopy() const { return std::string(); }
};

class FileAccess {
public:
    virtual ~FileAccess() = default;

    // nullptr with `error` set when the input cannot be opened (a folder
    // is no input file: EISDIR).
    virtual std::unique_ptr<ByteSource> OpenInput(const char* path, int& error) = 0;
    // nullptr with `error` set when the output cannot be created.
    virtual std::unique_ptr<OutputFile> CreateOutput(const char* path, int& error) = 0;
    // The regular file `path` names (through links), where it names one.
    virtual bool IdentityAt(const char* path, FileIdentity& identity) {
        (void)path;
        (void)identity;
        return false;
    }
};
