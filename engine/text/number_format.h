// Number formatting for the output file: the fixed-point form of "%lf" with
// six decimals and the "%d" form, written into a caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>

// Longest text FormatFixed6 writes: "-" and 39 integer digits, ".", 6 decimals.
constexpr int kMaxFixed6Length = 47;
constexpr int kMaxIntegerLength = 11;

// The formatters store in 8-byte words and may write up to this many bytes
// past the end they return; a caller's buffer needs that room after the text.
constexpr int kFormatSlack = 8;

// The exact value of `value`, rounded to six decimals with halves away from
// zero; "inf", "-inf" or "nan" for the special values. Returns the end.
char* FormatFixed6(float value, char* out);

// FormatFixed6's number for a finite value of magnitude below 2^26 (the
// RD range many times over): its sign, and the integer part and the six
// decimals of the magnitude rounded to six decimals with halves away from
// zero. false for every other value, which FormatFixed6 writes itself.
//
// In double precision each step is exact or cannot matter: the magnitude
// a; its integer part i; a - i, a float's bits below the point (at most
// 24); times 10^6 = 15625 * 2^6 (at most 38 bits); plus one half, exact
// while the product's lowest bit (2^6 times a's or more) lies within 53
// bits of the sum's top, which holds for every a of 2^-27 or more, and
// for smaller a the sum stays below 1 either way. So truncating gives the
// magnitude rounded to six decimals, halves up, as the integer arithmetic
// of FormatFixed6's general path does.
inline bool Fixed6Parts(float value, bool& negative, std::uint32_t& integerPart, std::uint32_t& fractionPart) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t magnitudeBits = bits & 0x7FFFFFFFu;
    if (magnitudeBits >= 0x4C800000u) return false;  // 2^26 and beyond, infinities, NaN
    negative = (bits >> 31) != 0;
    float magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
    const double a = static_cast<double>(magnitude);
    const std::int32_t whole = static_cast<std::int32_t>(a);
    const std::int32_t scaled = static_cast<std::int32_t>((a - static_cast<double>(whole)) * 1e6 + 0.5);
    // A fraction that rounds up to a whole one carries into the integer.
    const std::int32_t carry = scaled == 1000000 ? 1 : 0;
    integerPart = static_cast<std::uint32_t>(whole + carry);
    fractionPart = static_cast<std::uint32_t>(scaled - carry * 1000000);
    return true;
}

// "-" when negative, then the decimal digits without leading zeros.
char* FormatInteger(std::int32_t value, char* out);

// The same for counts (record and line numbers): exactly the digits, no
// bytes stored past the returned end.
char* FormatCount(std::int64_t value, char* out);
