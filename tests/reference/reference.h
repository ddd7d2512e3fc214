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
    std::int64_t line;  // 1-based line it came from, for messages
};

struct ReadResult {
    std::vector<Record> records;
    std::int64_t lines = 0;
    std::int64_t skipped = 0;
    std::int64_t firstSkippedLine = 0;  // 1-based; 0 when none
};

// The whole input; with skipByteOrderMark a leading EF BB BF is no text.
ReadResult ReadText(const char* data, std::size_t size, bool skipByteOrderMark = true);

// The exact value rounded to six decimals, halves away from zero.
std::string FormatFixed6(float value);
std::string FormatInteger(std::int32_t value);
// "x, y, z \r\n"
std::string FormatLine(float x, float y, std::int32_t z);

}  // namespace ref
