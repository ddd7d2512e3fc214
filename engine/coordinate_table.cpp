#include "coordinate_table.h"

#include <cstdlib>
#include <limits>

CoordinateTable coordinateTable;
std::int64_t recordsRead = 0;
char inputPath[kMaxPath] = {};
char outputPath[kMaxPath] = {};

CoordinateRecord* AllocateRecords(CoordinateTable& table, std::int64_t count) {
    if (count <= table.capacity) return table.records;
    if (count < 0 ||
        static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(CoordinateRecord))
        return nullptr;
    // realloc of a large block moves pages rather than copying them on most
    // platforms, so growing the table costs little and never holds it twice.
    void* grown = std::realloc(table.records, static_cast<std::size_t>(count) * sizeof(CoordinateRecord));
    if (grown == nullptr) return nullptr;
    table.records = static_cast<CoordinateRecord*>(grown);
    table.capacity = count;
    return table.records;
}

void ReleaseRecords(CoordinateTable& table) {
    std::free(table.records);
    table = CoordinateTable{};
}
