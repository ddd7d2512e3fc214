// Scanners for the numbers of an input field, with the rules of formatted
// input ("%f" and "%d"), but locale-free and exact.
//
// Both skip leading white space (space, tab, LF, VT, FF, CR), then take the
// longest run that is a number or the beginning of one. The field converts
// only when that run is a complete number; otherwise `value` is left alone.
#pragma once

#include <cstdint>

struct ScanResult {
    const char* ptr;  // first character after the run taken
    bool converted;
};

// A real: [+-] digits with at most one '.', at least one digit, optional
// exponent e[+-]digits; also the hexadecimal (0x1.8p3), infinity (inf,
// infinity) and not-a-number (nan, nan(chars)) forms, any case. The value
// is the nearest 32-bit real to the exact number.
ScanResult ScanReal(const char* first, const char* last, float& value);

// A decimal integer: [+-] digits, base 10 only. Values beyond the 32-bit
// range give the nearest end of the range.
ScanResult ScanInteger(const char* first, const char* last, std::int32_t& value);
// The same, telling whether the value was beyond the range and saturated.
ScanResult ScanInteger(const char* first, const char* last, std::int32_t& value, bool& saturated);

inline bool IsInputSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
