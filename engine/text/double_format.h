// Double-precision numbers written as text: a fixed-point formatter with a
// chosen number of decimals, beside the float one in number_format.h.
// Exact, locale-free and the same on every platform.
#pragma once

#include <cstdint>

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
