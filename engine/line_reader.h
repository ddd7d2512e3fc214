// The reading stage: input bytes to coordinate records.
//
// Lines end at LF, CR LF or a lone CR; the bytes after the last line end
// form a last line. A UTF-8 byte-order mark at the start of the file is
// skipped. A zero byte ends the text of its line. Each line is split at
// commas (a run of commas is one separator, leading commas are skipped) and
// gives a record when field 1 (latitude) and field 2 (longitude) both
// convert as reals; z is field 3 as an integer, or 0 when it is missing or
// does not convert. A line of nothing but white space and commas is blank;
// any other line without a record is skipped, and counted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "coordinate_table.h"

class WorkerPool;

enum class LineKind { Record, Blank, Skipped };

// Reads one line: splits its text [first, textLast) at commas and converts
// the first three fields in the same pass. The text ends at the line end or
// at a zero byte; the whole line, up to lineLast, decides whether a line
// without a record is blank.
LineKind ParseLine(const char* first, const char* textLast, const char* lineLast, CoordinateRecord& record);

struct ChunkResult {
    std::int64_t records = 0;
    std::int64_t lines = 0;
    std::int64_t skipped = 0;
    std::int64_t firstSkipped = -1;  // index of the first skipped line in the chunk
};

// Most records that `bytes` bytes of input can yield: the shortest line
// with a record is "0,0" and its line end.
inline std::int64_t MaxRecordsIn(std::int64_t bytes) { return (bytes + 1) / 4 + 1; }

// Reads every line of [first, last), which begins at a line start and ends
// at a line end or at the end of the input, into `out` (room for
// MaxRecordsIn(last - first) records).
ChunkResult ParseLines(const char* first, const char* last, CoordinateRecord* out);

enum class ReadStatus { Read, ReadFailed, OutOfMemory };

struct ReadOutcome {
    ReadStatus status = ReadStatus::Read;
    int systemError = 0;
    std::int64_t lines = 0;
    std::int64_t skipped = 0;
    std::int64_t firstSkippedLine = 0;  // counting from 1; 0 when none
    std::uint64_t bytes = 0;
};

// Called after each block with the number of input bytes consumed so far.
using ReadProgress = std::function<void(std::uint64_t bytesRead)>;

// Reads the whole stream into the table (recordsRead counts the records
// stored) and transforms every record to RD on the way. On failure the
// table is left empty.
ReadOutcome ReadCoordinateFile(std::FILE* stream, CoordinateTable& table, WorkerPool* pool,
                               const ReadProgress& progress = nullptr);
