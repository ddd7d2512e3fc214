// Double-precision numbers for the formats that keep the input's own
// precision (CSV): a scanner beside the float one in number_scan.h, with
// the same syntax, and a fixed-point formatter with a chosen number of
// decimals. Both exact, locale-free and the same on every platform.
#pragma once

#include <cstdint>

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

// Longest text FormatFixed writes: "-", 309 integer digits, ".", 9 decimals.
constexpr int kMaxFixedDoubleLength = 320;
// FormatFixed stores in 8-byte words and may overwrite up to this many
// bytes past the end it returns: a buffer needs kMaxFixedDoubleLength +
// kFixedDoubleSlack bytes of room.
constexpr int kFixedDoubleSlack = 8;

// The exact value of `value` rounded to `decimals` (0 to 9) decimals with
// halves away from zero, as "%.*f" would print it in the C locale: a "-"
// for every negative value, also one that rounds to zero ("-0.000"), no
// point when `decimals` is 0; "inf", "-inf" or "nan" for the special
// values. Returns the end of the text.
char* FormatFixed(double value, int decimals, char* out);

// FormatFixed of two values, with `point` in place of the decimal point,
// and between them the first `betweenLength` (at most 8) bytes of
// `between` (first byte lowest); both values' digits made together where
// they allow. Stores up to kFixedDoubleSlack bytes past the end it returns.
char* FormatFixedPair(double first, double second, int decimals, char point, std::uint64_t between,
                      int betweenLength, char* out);
