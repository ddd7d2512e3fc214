#include "output_files.h"

#include <cerrno>
#include <memory>
#include <new>

#include "pending_outputs.h"
#include "system_files.h"

namespace {

// Bytes moved per read when a finished output is copied into place.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
// One write never asks for more than this, well within a ssize_t or a DWORD.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

bool WriteAll(FileCalls& calls, FileHandle file, std::size_t maxChunk, const char* data, std::size_t size,
              int& error) {
    while (size > 0) {
        std::size_t put = 0;
        const int result = calls.Write(file, data, size > maxChunk ? maxChunk : size, put);
        if (result == EINTR) continue;
        if (result != 0) {
            error = result;
            return false;
        }
        if (put == 0) {  // no progress and no error: a device that takes nothing more
            error = ENOSPC;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

// The runs one after another, in gathered writes; a run that a write
// leaves partly done is finished on its own.
bool WriteRunsAll(FileCalls& calls, FileHandle file, const ByteRun* runs, std::size_t count, int& error) {
    for (;;) {
        while (count > 0 && runs->size == 0) {
            ++runs;
            --count;
        }
        if (count == 0) return true;
        std::size_t put = 0;
        const int result = calls.WriteRuns(file, runs, count, put);
        if (result == EINTR) continue;
        if (result != 0) {
            error = result;
            return false;
        }
        if (put == 0) {  // as in WriteAll
            error = ENOSPC;
            return false;
        }
        for (; count > 0 && put >= runs->size; ++runs, --count) put -= runs->size;
        if (put > 0) {
            if (!WriteAll(calls, file, kMaxTransfer, runs->data + put, runs->size - put, error)) return false;
            ++runs;
            --count;
        }
    }
}

// A close that was interrupted has closed the file all the same (Linux,
// and what POSIX leaves open): trying again could close another one.
int CloseFile(FileCalls& calls, FileHandle file) {
    const int result = calls.Close(file);
    return result == EINTR ? 0 : result;
}

int RenameFile(FileCalls& calls, FileHandle folder, const char* from, const char* to) {
    int result;
    do {
        result = calls.Rename(folder, from, to);
    } while (result == EINTR);
    return result;
}


// One write of an output that may already have failed or been closed: the
// first failure sticks, so a later write cannot hide it and Commit sees it.
bool WriteUnlessFailed(FileCalls& calls, FileHandle file, std::size_t maxChunk, bool open, int& failure,
                       const char* data, std::size_t size, int& error) {
    if (failure == 0 && !open) failure = EBADF;
    if (failure == 0) WriteAll(calls, file, maxChunk, data, size, failure);
    if (failure != 0) error = failure;
    return failure == 0;
}

// The same for runs: gathered where one write may take any size.
bool WriteRunsUnlessFailed(FileCalls& calls, FileHandle file, std::size_t maxChunk, bool open, int& failure,
                           const ByteRun* runs, std::size_t count, int& error) {
    if (failure == 0 && !open) failure = EBADF;
    if (maxChunk < kMaxTransfer) {
        for (std::size_t i = 0; failure == 0 && i < count; ++i)
            WriteAll(calls, file, maxChunk, runs[i].data, runs[i].size, failure);
    } else if (failure == 0) {
        WriteRunsAll(calls, file, runs, count, failure);
    }
    if (failure != 0) error = failure;
    return failure == 0;
}

// Why an output cannot be committed (0: it can): its first failure, or
// EBADF when it is no longer open.
int RefusedCommit(bool open, int failure) { return failure != 0 ? failure : (open ? 0 : EBADF); }

}  // namespace

DirectOutput::DirectOutput(FileCalls& calls, FileHandle file, bool owned, std::size_t maxChunk)
    : calls_(calls), file_(file), owned_(owned), maxChunk_(maxChunk == 0 ? kMaxTransfer : maxChunk) {}

DirectOutput::~DirectOutput() { Abandon(); }

bool DirectOutput::Write(const char* data, std::size_t size, int& error) {
    return WriteUnlessFailed(calls_, file_, maxChunk_, open_, failure_, data, size, error);
}

bool DirectOutput::WriteRuns(const ByteRun* runs, std::size_t count, int& error) {
    return WriteRunsUnlessFailed(calls_, file_, maxChunk_, open_, failure_, runs, count, error);
}

bool DirectOutput::Commit(int& error) {
    if (committed_) return true;
    if (const int refused = RefusedCommit(open_, failure_)) {
        error = refused;
        Abandon();
        return false;
    }
    open_ = false;
    committed_ = true;
    if (owned_) {
        if (const int result = CloseFile(calls_, file_)) {
            error = result;
            return false;
        }
    }
    return true;
}

// What was written stays written: there is no earlier version to go back to.
void DirectOutput::Abandon() {
    if (open_ && owned_) CloseFile(calls_, file_);
    open_ = false;
}

ReplacingOutput::ReplacingOutput(FileCalls& calls, FileHandle file, FileHandle folder, std::string shownFolder,
                                 std::string temporary, bool unnamed, std::string target, int slot)
    : calls_(calls),
      file_(file),
      folder_(folder),
      shownFolder_(std::move(shownFolder)),
      unnamed_(unnamed),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      slot_(slot) {}

ReplacingOutput::~ReplacingOutput() {
    Abandon();
    CloseFolder();
}

bool ReplacingOutput::Write(const char* data, std::size_t size, int& error) {
    return WriteUnlessFailed(calls_, file_, kMaxTransfer, open_, failure_, data, size, error);
}

bool ReplacingOutput::WriteRuns(const ByteRun* runs, std::size_t count, int& error) {
    return WriteRunsUnlessFailed(calls_, file_, kMaxTransfer, open_, failure_, runs, count, error);
}

bool ReplacingOutput::Commit(int& error) {
    if (committed_) return true;
    if (const int refused = RefusedCommit(open_, failure_)) {
        error = refused;
        Abandon();
        return false;
    }
    if (unnamed_ && !GiveName(error)) {
        Abandon();
        return false;
    }
    open_ = false;
    // A failed close can mean lost data (NFS reports write errors here).
    if (const int result = CloseFile(calls_, file_)) {
        error = result;
        Abandon();
        return false;
    }
    BeginCommitHold();
    int result = RenameFile(calls_, folder_, temporary_.c_str(), target_.c_str());
    // A file mounted on its own (a bind-mounted file, as containers use)
    // cannot be renamed over, only written: the finished output is copied
    // into it.
    if ((result == EBUSY || result == EXDEV) && CopyIntoTarget(result)) result = 0;
    if (result != 0) {
        error = result;
        Abandon();
        EndCommitHold(false);
        return false;
    }
    ForgetSlot();
    committed_ = true;
    EndCommitHold(true);
    CloseFolder();
    return true;
}

// The unnamed file gets its temporary name, held for the signal handler
// first, so that no signal finds a name it does not know of.
bool ReplacingOutput::GiveName(int& error) {
    slot_ = AddPendingOutput(folder_, temporary_.c_str());
    int result;
    do {
        result = calls_.Link(file_, folder_, temporary_.c_str());
    } while (result == EINTR);
    if (result != 0) {
        ForgetSlot();
        error = result;
        return false;
    }
    unnamed_ = false;
    return true;
}

// The temporary file is complete before the target is touched, and stays
// until the copy is: should the copy fail (a full disk, an interruption
// beyond any handler), the whole output is still there, kept and named,
// while the target holds only part of it.
bool ReplacingOutput::CopyIntoTarget(int& error) {
    ForgetSlot();
    FileCalls& calls = calls_;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBuffer]);
    if (buffer == nullptr) {
        error = ENOMEM;
        return false;
    }
    FileHandle from = 0, to = 0;
    if ((error = calls.OpenToRead(folder_, temporary_.c_str(), from)) != 0) return false;
    if ((error = calls.OpenToOverwrite(folder_, target_.c_str(), to)) != 0) {
        CloseFile(calls, from);
        return false;
    }
    bool ok = true;
    for (;;) {
        std::size_t got = 0;
        const int result = calls.Read(from, buffer.get(), kCopyBuffer, got);
        if (result == EINTR) continue;
        if (result != 0) {
            error = result;
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!WriteAll(calls, to, kMaxTransfer, buffer.get(), got, error)) {
            ok = false;
            break;
        }
    }
    CloseFile(calls, from);
    if (const int result = CloseFile(calls, to)) {
        if (ok) error = result;
        ok = false;
    }
    if (!ok) {
        removed_ = true;  // kept: it is the only whole copy of the output now
        kept_ = shownFolder_ + temporary_;
        return false;
    }
    calls.Remove(folder_, temporary_.c_str());
    return true;
}

void ReplacingOutput::ForgetSlot() {
    RemovePendingOutput(slot_);
    slot_ = kNoPendingSlot;
}

// An unnamed file is gone once closed; a named one is removed.
void ReplacingOutput::Abandon() {
    if (committed_ || removed_) return;
    if (open_) CloseFile(calls_, file_);
    open_ = false;
    if (!unnamed_) calls_.Remove(folder_, temporary_.c_str());
    ForgetSlot();
    removed_ = true;
}

void ReplacingOutput::CloseFolder() {
    if (folder_ != kNoFolder) calls_.CloseFolder(folder_);
    folder_ = kNoFolder;
}
