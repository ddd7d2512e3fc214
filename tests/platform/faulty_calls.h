// The system's file calls with faults put between them and the system,
// for the platform tests' own files (FilesOver): a failing disk, a busy
// mount point, a file system without unnamed files, an interrupted call.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <deque>
#include <functional>
#include <vector>

#include "file_calls.h"
#include "system_files.h"

enum Call { kWrite, kRead, kClose, kRename, kUnnamed, kLink, kOpenInput, kCreateNew, kSetOwner, kStatusAt, kCalls };

// The system's calls, with the errors queued for each kind of call given
// first, one per call (0: the call goes through). A close that fails has
// closed the file all the same, as on Linux.
class FaultyCalls final : public FileCalls {
public:
    std::deque<int> faults[kCalls];
    std::function<void()> beforeRename;  // runs inside the first rename

    int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) override {
        if (const int fault = Next(kWrite)) return fault;
        return system_.Write(file, data, size, written);
    }
    // Gathered writes: the same faults, and with `gatheredLimit` above 0
    // none takes more than that many bytes, as a short write may stop.
    std::size_t gatheredLimit = 0;
    int WriteRuns(FileHandle file, const ByteRun* runs, std::size_t count, std::size_t& written) override {
        if (const int fault = Next(kWrite)) return fault;
        if (gatheredLimit == 0) return system_.WriteRuns(file, runs, count, written);
        std::vector<ByteRun> cut;
        for (std::size_t i = 0, left = gatheredLimit; i < count && left > 0; ++i) {
            cut.push_back({runs[i].data, std::min(runs[i].size, left)});
            left -= cut.back().size;
        }
        return system_.WriteRuns(file, cut.data(), cut.size(), written);
    }
    int Read(FileHandle file, char* into, std::size_t size, std::size_t& got) override {
        if (const int fault = Next(kRead)) return fault;
        return system_.Read(file, into, size, got);
    }
    int Close(FileHandle file) override {
        const int closed = system_.Close(file);
        const int fault = Next(kClose);
        return fault != 0 ? fault : closed;
    }
    int Rename(FileHandle folder, const char* from, const char* to) override {
        if (beforeRename) {
            auto once = std::move(beforeRename);
            beforeRename = nullptr;
            once();
        }
        if (const int fault = Next(kRename)) return fault;
        return system_.Rename(folder, from, to);
    }
    int Remove(FileHandle folder, const char* name) override { return system_.Remove(folder, name); }
    int OpenToRead(FileHandle folder, const char* name, FileHandle& file) override {
        return system_.OpenToRead(folder, name, file);
    }
    int OpenToOverwrite(FileHandle folder, const char* name, FileHandle& file) override {
        return system_.OpenToOverwrite(folder, name, file);
    }
    // As a file system without unnamed files (or Windows) answers.
    bool noUnnamedFiles = false;
    int OpenUnnamed(FileHandle folder, unsigned mode, FileHandle& file) override {
        if (noUnnamedFiles) return EOPNOTSUPP;
        if (const int fault = Next(kUnnamed)) return fault;
        return system_.OpenUnnamed(folder, mode, file);
    }
    int Link(FileHandle file, FileHandle folder, const char* name) override {
        if (const int fault = Next(kLink)) return fault;
        return system_.Link(file, folder, name);
    }
    void CloseFolder(FileHandle folder) override { system_.CloseFolder(folder); }
    int OpenInput(const char* path, FileHandle& file) override {
        if (const int fault = Next(kOpenInput)) return fault;
        return system_.OpenInput(path, file);
    }
    int CreateNew(FileHandle folder, const char* name, unsigned mode, FileHandle& file) override {
        if (const int fault = Next(kCreateNew)) return fault;
        return system_.CreateNew(folder, name, mode, file);
    }
    int OpenInPlace(FileHandle folder, const char* name, bool create, FileHandle& file) override {
        return system_.OpenInPlace(folder, name, create, file);
    }
    int Status(FileHandle file, FileStatus& status) override { return system_.Status(file, status); }
    int StatusAt(FileHandle folder, const char* name, bool followLinks, FileStatus& status) override {
        if (const int fault = Next(kStatusAt)) return fault;
        return system_.StatusAt(folder, name, followLinks, status);
    }
    int SetOwner(FileHandle file, long user, long group) override {
        if (const int fault = Next(kSetOwner)) return fault;
        return system_.SetOwner(file, user, group);
    }
    int SetMode(FileHandle file, unsigned mode) override { return system_.SetMode(file, mode); }

private:
    int Next(Call call) {
        if (faults[call].empty()) return 0;
        const int fault = faults[call].front();
        faults[call].pop_front();
        return fault;
    }

    FileCalls& system_ = SystemFileCalls();
};

// Whether the file system of `folder` has unnamed files (O_TMPFILE), of
// which a temporary output starts as one.
inline bool UnnamedFilesIn(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}
