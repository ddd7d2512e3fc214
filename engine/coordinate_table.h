// The shared state of a conversion: the table of coordinate records and the
// two path buffers that the front ends fill.
#pragma once

#include <cstddef>
#include <cstdint>

// One position. The reader stores latitude and longitude in decimal degrees
// in x and y; TransformToRd replaces them by RD x and y in metres. z is the
// line's integer, carried through unchanged.
struct CoordinateRecord {
    float x;
    float y;
    std::int32_t z;
};
static_assert(sizeof(CoordinateRecord) == 12, "records are three 32-bit fields");

// The records of one conversion. Counts are 64-bit so that no count wraps
// around on inputs of billions of lines.
struct CoordinateTable {
    std::int64_t count = 0;         // records stored
    CoordinateRecord* records = nullptr;
    std::int64_t capacity = 0;      // slots allocated
};

constexpr std::size_t kMaxPath = 260;

// One instance each for the life of the process.
extern CoordinateTable coordinateTable;
extern std::int64_t recordsRead;  // records stored by the latest reading
extern char inputPath[kMaxPath];
extern char outputPath[kMaxPath];

// Makes room for at least `count` records, keeping those already stored.
// Returns the array, or nullptr (table unchanged) when memory cannot be had.
CoordinateRecord* AllocateRecords(CoordinateTable& table, std::int64_t count);

// Frees the array and empties the table.
void ReleaseRecords(CoordinateTable& table);
