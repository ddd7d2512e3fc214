// Double-precision numbers for the formats that keep the input's own
// precision (CSV): a scanner beside the float one in number_scan.h, with
// the same syntax. Exact, locale-free and the same on every platform.
#pragma once

#include "number_scan.h"

// The same syntax as the float ScanReal (leading white space, [+-], digits
// with at most one decimal mark, exponent e[+-]digits; hexadecimal
// 0x1.8p3; inf, infinity, nan, nan(chars); any case; the longest run that
// is a number or the start of one, converted only when it is a complete
// number, `value` left alone otherwise), with `decimalMark` ('.' or ',')
// in place of the point. The value is the double nearest to the exact
// number, ties to even; beyond the largest double an infinity, below the
// smallest a zero, however many digits or however large an exponent.
ScanResult ScanReal(const char* first, const char* last, double& value, char decimalMark = '.');

// Whether the number ScanReal took from [first, end) (`end` its result's
// ptr) is written in the hexadecimal form (0x1p5, -0X20). Spreadsheets,
// CSV and GPX write decimal numbers; a field such as 0x20 that ScanReal
// takes for 32 is a mistake or another kind of value, so their readers
// refuse it where the plain lines, which read what "%f" reads, keep it.
inline bool HexadecimalReal(const char* first, const char* end) {
    while (first < end && IsInputSpace(*first)) ++first;
    if (first < end && (*first == '+' || *first == '-')) ++first;
    return end - first > 1 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X');
}
