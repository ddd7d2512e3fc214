// The progress line of --output-dir: files done and bytes read of all the
// inputs, updated from every conversion's thread, shown only on a terminal.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class FilesProgress {
public:
    // Sizes the inputs (regular files only) by their paths, for `slots`
    // conversions at once; off when not enabled.
    FilesProgress(const std::vector<const char*>& inputs, int slots, bool enabled);

    // `bytesRead` of the conversion in `slot` so far.
    void Update(int slot, std::uint64_t bytesRead);
    // The conversion in `slot` has ended after reading `bytesRead`.
    void FileDone(int slot, std::uint64_t bytesRead);
    // Wipes the line, runs `print` and lets the line come back after it.
    template <typename Print>
    void Between(Print&& print) {
        std::lock_guard<std::mutex> lock(mutex_);
        WipeLocked();
        print();
    }
    void Finish();

private:
    void ShowLocked();
    void WipeLocked();

    bool enabled_;
    std::mutex mutex_;
    std::size_t files_ = 0;
    std::size_t filesDone_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t doneBytes_ = 0;            // of the files that ended
    std::vector<std::uint64_t> slotBytes_;   // of the conversions under way
    bool shown_ = false;
    double start_ = 0.0;
    double lastShown_ = 0.0;
};
