// Running one input through the engine and through the reference, and
// comparing what comes out, byte for byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "coordinate_table.h"

struct Conversion {
    std::int64_t lines = 0;
    std::int64_t skipped = 0;
    std::int64_t firstSkippedLine = 0;  // 1-based; 0 when none
    std::int64_t records = 0;
    std::string output;  // the bytes of the output file
};

// ReadCoordinateFile and WriteCoordinateFile on a real stream, with a pool
// of `threads` workers.
Conversion EngineConversion(const std::string& input, int threads);

// The reference reader, the engine's transform (whose exactness is tested
// on its own) and the reference formatter.
Conversion ReferenceConversion(const std::string& input);

// Both conversions must agree, with each of the thread counts; on a
// difference, tells where and shows the input line concerned.
void ExpectSameConversion(const std::string& input, std::initializer_list<int> threadCounts, const std::string& label);

// ParseLines on a chunk (no byte-order mark handling) against the reference
// reader, records compared to the bit before any transform.
void ExpectSameChunk(const std::string& input, const std::string& label);

// Printable form of bytes for messages, cut to a readable length.
std::string Printable(const std::string& bytes, std::size_t limit = 160);

std::string WriteTable(const CoordinateTable& table, int threads);
