// The state the dialog program's Convert command shares with its front end.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kMaxPath = 260;

// One instance each for the life of the process.
extern std::int64_t recordsRead;  // records converted by the latest conversion
extern char inputPath[kMaxPath];
extern char outputPath[kMaxPath];
