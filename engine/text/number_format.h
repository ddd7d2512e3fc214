// Number formatting for the output file: the fixed-point form of "%lf" with
// six decimals and the "%d" form, written into a caller's buffer.
#pragma once

#include <cstdint>

// Longest text FormatFixed6 writes: "-" and 39 integer digits, ".", 6 decimals.
constexpr int kMaxFixed6Length = 47;
constexpr int kMaxIntegerLength = 11;

// The formatters store in 8-byte words and may write up to this many bytes
// past the end they return; a caller's buffer needs that room after the text.
constexpr int kFormatSlack = 8;

// The exact value of `value`, rounded to six decimals with halves away from
// zero; "inf", "-inf" or "nan" for the special values. Returns the end.
char* FormatFixed6(float value, char* out);

// "-" when negative, then the decimal digits without leading zeros.
char* FormatInteger(std::int32_t value, char* out);

// The same for counts (record and line numbers): exactly the digits, no
// bytes stored past the returned end.
char* FormatCount(std::int64_t value, char* out);
