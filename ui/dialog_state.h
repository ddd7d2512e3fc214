// What the dialog program keeps between its commands: the paths the
// file boxes chose and the count its status bar shows. Read and written on
// the dialog's thread only (see convert_command.cpp for the worker).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kMaxPath = 260;

// One instance each for the life of the process.
extern char inputPath[kMaxPath];
extern char outputPath[kMaxPath];
extern std::int64_t recordsRead;  // records converted by the latest conversion that opened its input
