/*
 * Adds up the bytes of ended files and of conversions under way, and redraws one line on stderr
 * from the sum. Update and FileDone take the mutex and call ShowLocked, which relies on the lock
 * being held, as WipeLocked does. A wiped line comes back with the next call that passes
 * ShowLocked's time limits.
 */
#include "files_progress.h"

#include <cstdio>

#include "progress.h"

namespace {

// %zu is not in the 32-bit Windows C library's printf.
unsigned long Count(std::size_t n) { return static_cast<unsigned long>(n); }

}  // namespace

FilesProgress::FilesProgress(const std::vector<const char*>& inputs, int slots, bool enabled)
    : enabled_(enabled), files_(inputs.size()), slotBytes_(static_cast<std::size_t>(slots), 0) {
    // When off, the sizes are not looked up and shown_ stays false, so Finish prints nothing.
    if (!enabled_) return;
    for (const char* input : inputs) totalBytes_ += RegularFileSize(input);
    start_ = lastShown_ = SecondsNow();
}

void FilesProgress::Update(int slot, std::uint64_t bytesRead) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    slotBytes_[static_cast<std::size_t>(slot)] = bytesRead;
    ShowLocked();
}

void FilesProgress::FileDone(int slot, std::uint64_t bytesRead) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The slot is cleared under the same lock that adds to doneBytes_; otherwise the file would
    // count twice until the slot's next Update.
    slotBytes_[static_cast<std::size_t>(slot)] = 0;
    doneBytes_ += bytesRead;
    ++filesDone_;
    ShowLocked();
}

void FilesProgress::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    WipeLocked();
}

void FilesProgress::ShowLocked() {
    const double now = SecondsNow();
    // Quiet for the first second, then at most five times a second.
    if (now - start_ < 1.0 || now - lastShown_ < 0.2) return;
    lastShown_ = now;
    shown_ = true;
    std::uint64_t bytes = doneBytes_;
    for (std::uint64_t slot : slotBytes_) bytes += slot;
    const double megabytes = static_cast<double>(bytes) / 1e6;
    const double rate = megabytes / (now - start_);
    if (totalBytes_ > 0) {
        const double total = static_cast<double>(totalBytes_) / 1e6;
        // With 300 of 900 MB read in 10 s the rate is 30 MB/s and 20 s are left. Inputs that are
        // not regular files are missing from the total, so the bytes read can pass it; the time
        // left is then 0.
        const double left = rate > 0 && total > megabytes ? (total - megabytes) / rate : 0.0;
        std::fprintf(stderr, "\rwgs84rd: converted %lu of %lu files, %.0f of %.0f MB (%3.0f%%), %.0f MB/s, %.0f s left   ",
                     Count(filesDone_), Count(files_), megabytes, total, 100.0 * megabytes / total, rate, left);
    } else {
        std::fprintf(stderr, "\rwgs84rd: converted %lu of %lu files, %.0f MB, %.0f MB/s   ", Count(filesDone_), Count(files_),
                     megabytes, rate);
    }
    std::fflush(stderr);
}

void FilesProgress::WipeLocked() {
    if (!shown_) return;
    shown_ = false;
    std::fprintf(stderr, "\r%100s\r", "");
    std::fflush(stderr);
}
