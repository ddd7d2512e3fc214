// The writing stage: one output line per record, "x, y, z \r\n", with x and
// y in the fixed-point form of "%lf" (six decimals, halves away from zero).
#pragma once

#include <cstdint>
#include <cstdio>

#include "coordinate_table.h"
#include "number_format.h"

class WorkerPool;

// Longest line FormatRecordLine writes: two reals, two ", ", the integer, " \r\n".
constexpr int kMaxLineLength = 2 * kMaxFixed6Length + 4 + kMaxIntegerLength + 3;

// Writes one record's line; returns the end. Like the number formatters it
// may store up to kFormatSlack bytes past that end.
char* FormatRecordLine(const CoordinateRecord& record, char* out);

struct WriteOutcome {
    bool written;
    int systemError;
};

// Writes every record of the table to the stream, formatting in parallel on
// the pool (may be null). Line ends are CR LF whatever the platform, so the
// stream must be binary. The stream is neither flushed nor closed.
WriteOutcome WriteCoordinateFile(const CoordinateTable& table, std::FILE* stream, WorkerPool* pool);
