// The status bar's text.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes "Records: N" into `out` (always zero-terminated, cut to `size`).
void FormatRecordCount(std::int64_t count, char* out, std::size_t size);

// After a failure: no count that the error box would contradict.
constexpr char kNothingConverted[] = "Not converted";
