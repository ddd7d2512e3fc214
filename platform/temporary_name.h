// Names of the temporary files written beside an output: ".NAME.XXXXXX.tmp",
// recognisable by the user as belonging to NAME, unique by the random part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes the name adds to the output's own name.
constexpr std::size_t kTemporaryNameExtra = 12;  // ".", ".XXXXXX", ".tmp"

// `folder` (empty, or ending in a separator) + ".NAME.XXXXXX.tmp" with the
// first `nameLength` bytes of `name`; `random` picks the six characters.
std::string TemporaryPath(const std::string& folder, const char* name, std::size_t nameLength,
                          std::uint64_t random);

// A well-mixed 64-bit value from `seed` and a per-process counter: enough
// to make two processes, or two outputs of one, pick different names.
std::uint64_t NextRandom(std::uint64_t seed);
