/*
 * Draws one line on stderr that is rewritten in place while a conversion runs. The constructor
 * takes the input's size and the start time, Update redraws the line when enough time has passed,
 * and Finish wipes it. Without a known size the line shows only the amount and the rate.
 */
#include "progress.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#define WGS84RD_ISATTY _isatty
#define WGS84RD_FILENO _fileno
#else
#include <sys/stat.h>
#include <unistd.h>
#define WGS84RD_ISATTY isatty
#define WGS84RD_FILENO fileno
#endif

double SecondsNow() {
    using Clock = std::chrono::steady_clock;
    // The clock's zero point is arbitrary, so only differences between two calls mean anything;
    // being steady, they are never negative.
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::uint64_t RegularFileSize(const char* path) {
#ifdef _WIN32
    struct _stat64 status;
    const int result = path == nullptr ? _fstat64(_fileno(stdin), &status) : _stat64(path, &status);
    if (result != 0 || (status.st_mode & _S_IFREG) == 0) return 0;
#else
    struct stat status;
    const int result = path == nullptr ? fstat(fileno(stdin), &status) : stat(path, &status);
    if (result != 0 || !S_ISREG(status.st_mode)) return 0;
#endif
    // An empty regular file gives 0 too, so the meter treats it like a pipe.
    return static_cast<std::uint64_t>(status.st_size);
}

bool IsTerminal(std::FILE* stream) { return WGS84RD_ISATTY(WGS84RD_FILENO(stream)) != 0; }

ProgressMeter::ProgressMeter(const char* inputPath, bool enabled) : enabled_(enabled) {
    // A disabled meter leaves its times at zero; Update returns before it reads them.
    if (!enabled_) return;
    total_ = RegularFileSize(inputPath);
    start_ = lastShown_ = SecondsNow();
}

void ProgressMeter::Update(std::uint64_t bytesRead) {
    if (!enabled_) return;
    const double now = SecondsNow();
    // Quiet for the first second, then at most five times a second.
    if (now - start_ < 1.0 || now - lastShown_ < 0.2) return;
    lastShown_ = now;
    shown_ = true;
    const double elapsed = now - start_;
    const double megabytes = static_cast<double>(bytesRead) / 1e6;
    const double rate = megabytes / elapsed;
    if (total_ > 0) {
        // At least a second has passed, so the rate never divides by zero. 50 of 200 MB after 2 s
        // is 25 MB/s, which leaves 150 / 25 = 6 s.
        const double left = rate > 0 ? (static_cast<double>(total_) / 1e6 - megabytes) / rate : 0.0;
        std::fprintf(stderr, "\rwgs84rd: converted %.0f of %.0f MB (%3.0f%%), %.0f MB/s, %.0f s left   ", megabytes,
                     static_cast<double>(total_) / 1e6, 100.0 * static_cast<double>(bytesRead) / static_cast<double>(total_),
                     rate, left);
    } else {
        std::fprintf(stderr, "\rwgs84rd: converted %.0f MB, %.0f MB/s   ", megabytes, rate);
    }
    std::fflush(stderr);
}

void ProgressMeter::Finish() {
    // Nothing is written when no line was drawn, nor on a second call.
    if (!shown_) return;
    shown_ = false;
    std::fprintf(stderr, "\r%79s\r", "");
    std::fflush(stderr);
}
