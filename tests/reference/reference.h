// A second, deliberately plain reader and formatter for the converter's
// text formats, written from the formats themselves and not from the
// engine's code. It is slow and exact (big-integer arithmetic throughout)
// so that it can stand as the oracle for the fast engine in the
// differential tests, the exhaustive check and the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ref {

bool IsSpace(unsigned char c);  // space, tab, LF, VT, FF, CR

struct RealScan {
    bool converted = false;
    std::size_t end = 0;  // bytes taken from the start of the field, white space included
    float value = 0.0f;
};

struct IntegerScan {
    bool converted = false;
    std::size_t end = 0;
    std::int32_t value = 0;
    bool saturated = false;  // the number lay beyond the int32 range
};

// A field as a real ("%f" rules: decimal, hexadecimal, inf, infinity,
// nan, nan(chars); nearest float, ties to even).
RealScan ScanReal(const char* first, const char* last);
// A field as a decimal integer ("%d" rules, saturating at the int32 ends).
IntegerScan ScanInteger(const char* first, const char* last);

// The float nearest to digits * 10^exponent10 * 2^exponent2 (digits a
// non-negative integer), ties to even, overflow to infinity.
class BigUint;
float NearestFloat(const BigUint& digits, std::int64_t exponent10, std::int64_t exponent2);

struct Record {
    float latitude;
    float longitude;
    std::int32_t z;
    bool zSaturated;    // z was beyond the int32 range and is its nearest end
    std::int64_t line;  // 1-based line it came from
};

// How often something happened and the 1-based line where it first did.
struct Tally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;  // 0 when count is 0
    void Note(std::int64_t line) {
        if (count++ == 0) firstLine = line;
    }
};

struct ReadResult {
    std::vector<Record> records;
    std::int64_t lines = 0;
    Tally skipped;      // lines with text but without a latitude and longitude
    Tally outsideArea;  // records off latitude 50..56, longitude 2..8
    Tally saturated;    // records whose z saturated
};

struct ReadOptions {
    bool skipByteOrderMark = true;  // a leading EF BB BF is no text
    // A line whose text (the bytes before its line end) is longer than
    // this is read as its first maxHeldLine bytes: a number that runs up
    // to their end is not known to be complete and does not convert.
    // Whether a line without a record is blank still depends on all of it.
    std::size_t maxHeldLine = std::size_t{1} << 20;
};

ReadResult ReadText(const char* data, std::size_t size, const ReadOptions& options = ReadOptions{});

// Latitude 50 to 56 and longitude 2 to 8, the edges included; NaN is not in it.
bool InConversionArea(float latitude, float longitude);

// The exact value rounded to six decimals, halves away from zero.
std::string FormatFixed6(float value);
std::string FormatInteger(std::int32_t value);
// "x, y, z \r\n"
std::string FormatLine(float x, float y, std::int32_t z);

}  // namespace ref
