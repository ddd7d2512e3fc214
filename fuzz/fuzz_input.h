// How a fuzz input is laid out: four bytes that choose the engine's
// settings, then the text. Every input is valid: each byte is taken
// modulo its number of choices, and missing bytes count as '0'. "0000"
// is the default settings; the seeds in corpus/ start with such a prefix.
//
//   byte 0  threads: 1, 2 or 7                       (value % 3)
//   byte 1  bytes per worker: the default, or 1..64   (value % 4 == 0, else 1 + value / 4 % 64)
//   byte 2  read size: all, 1, 7 or 4096 bytes        (value % 4)
//   byte 3  held line: the default, or 1..200 bytes   (value % 2 == 0, else 1 + value / 2 % 200)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

namespace fuzz {

constexpr std::size_t kSettingsBytes = 4;

inline harness::EngineSettings SettingsOf(const std::uint8_t* data, std::size_t size) {
    std::uint8_t b[kSettingsBytes] = {'0', '0', '0', '0'};
    for (std::size_t i = 0; i < kSettingsBytes && i < size; ++i) b[i] = data[i];
    static const int kThreads[] = {1, 2, 7};
    static const std::size_t kReads[] = {std::string::npos, 1, 7, 4096};
    harness::EngineSettings settings;
    settings.threads = kThreads[b[0] % 3];
    if (b[1] % 4 != 0) settings.bytesPerWorker = 1 + b[1] / 4 % 64;
    settings.readChunk = kReads[b[2] % 4];
    if (b[3] % 2 != 0) settings.maxHeldLine = 1 + b[3] / 2 % 200;
    return settings;
}

// The text after the settings bytes, in the fuzzer's own block: its end
// is the block's end, so that the address sanitizer sees a read past it.
inline const char* TextOf(const std::uint8_t* data, std::size_t size) {
    return reinterpret_cast<const char*>(data) + (size < kSettingsBytes ? size : kSettingsBytes);
}

[[noreturn]] inline void Mismatch(const std::string& difference) {
    std::fprintf(stderr, "MISMATCH\n%s", difference.c_str());
    std::abort();
}

inline void Check(const std::string& difference) {
    if (!difference.empty()) Mismatch(difference);
}

}  // namespace fuzz
