// Progress on stderr for long conversions, shown only on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>

class ProgressMeter {
public:
    // Sizes the input by its path (nullptr: standard input) without opening
    // it, so a pipe or FIFO loses no byte to the meter; off when not enabled.
    ProgressMeter(const char* inputPath, bool enabled);
    void Update(std::uint64_t bytesRead);
    void Finish();

private:
    bool enabled_;
    bool shown_ = false;
    std::uint64_t total_ = 0;
    double start_ = 0.0;
    double lastShown_ = 0.0;
};

bool IsTerminal(std::FILE* stream);

// 0 when the input is no regular file (a pipe, a terminal) or cannot be
// looked at; nullptr: standard input.
std::uint64_t RegularFileSize(const char* path);

// A steady clock in seconds, for rates.
double SecondsNow();
