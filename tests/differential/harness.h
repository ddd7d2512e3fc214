// The engine against the reference, one input at a time: the streaming
// converter with any thread count, block size, read size and held-line
// length; a piece through the plain format; the scanners and formatters
// on one value. Each check returns "" when both agree and otherwise says
// where they part, with the input line concerned, so that the
// differential tests can report it and the fuzz targets abort on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coordinate_record.h"
#include "record_format.h"
#include "stream_converter.h"

namespace harness {

// How the engine is run. Blocks are bytesPerWorker times the thread count;
// the source hands out at most readChunk bytes a read, as a pipe does.
struct EngineSettings {
    int threads = 1;  // 1: no worker pool at all
    std::size_t bytesPerWorker = kBytesPerWorker;
    std::size_t readChunk = std::string::npos;
    std::size_t maxHeldLine = kMaxHeldLine;
};

std::string Describe(const EngineSettings& settings);

struct Conversion {
    ConversionStatus status = ConversionStatus::Converted;
    std::int64_t lines = 0;
    std::int64_t records = 0;
    LineTally skipped;
    LineTally outsideArea;
    LineTally saturated;
    std::string output;  // the bytes of the output file
};

// The reference reader, the engine's transform (whose exactness is tested
// on its own) and the reference formatter.
Conversion ReferenceConversion(const std::string& input, std::size_t maxHeldLine = kMaxHeldLine);

// ConvertStream from a MemorySource into a MemorySink.
Conversion EngineConversion(const std::string& input, const EngineSettings& settings);

// Status, counts, first lines and output bytes; on a difference in the
// output, the first line that differs and the input line it came from.
std::string ConversionDifference(const std::string& input, std::size_t maxHeldLine, const Conversion& expected,
                                 const Conversion& actual);

// The engine with `settings` against `expected` (the reference conversion
// of `input` with the same maxHeldLine); the settings head the message.
std::string EngineDifference(const std::string& input, const Conversion& expected, const EngineSettings& settings);

// [first, last) as one piece of the plain format, without byte-order-mark
// handling: LineFormat::ConvertPiece (counts and output bytes) and
// ParseLine line by line (latitude, longitude and z to the bit, before any
// transform hides a difference). The caller puts the bytes in a block of
// their exact size, so that the address sanitizer sees a read past it.
std::string PieceDifference(const char* first, const char* last, std::size_t maxHeldLine);

// [first, last) as one piece of the plain format with doubles (--precise,
// or --reverse with `reverse`), in both orders of latitude and longitude,
// and without `reverse` also with the dialog's values and longitude
// first: the batched conversion against the same lines converted one at
// a time by ParseLine and the per-record steps. "" as well when a line is
// longer than maxHeldLine.
std::string PreciseDifference(const char* first, const char* last, std::size_t maxHeldLine, bool reverse);

// FormatFixedPair against FormatFixed of each value, with `point` for the
// decimal point and ';' between them.
std::string FixedPairDifference(double first, double second, int decimals, char point);

// The scanners on [first, last), a block of its exact size: converted or
// not, where the number ends, the value to the bit, a value left alone
// when nothing converts, and for integers whether they saturated.
std::string RealScanDifference(const char* first, const char* last);
std::string IntegerScanDifference(const char* first, const char* last);

// The formatters, each writing into a buffer of the expected length plus
// the slack they may use, so that the address sanitizer sees a store past.
std::string Fixed6Difference(float value);
std::string IntegerFormatDifference(std::int32_t value);
std::string RecordLineDifference(const CoordinateRecord& record);

// Printable form of bytes for messages, cut to a readable length.
std::string Printable(const std::string& bytes, std::size_t limit = 160);

}  // namespace harness
