// Decimal digits as text, a word or a pair at a time: what the float
// formatter (number_format.cpp) and the double formatter
// (double_format.cpp) write their digits with.
#pragma once

#include <cstdint>

namespace digit_text {

// Two digits per division: "Integer division is slow so do it for a group
// of two digits" ({fmt}).
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint32_t kPowersOfTen32[] = {1,      10,      100,      1000,      10000,
                                             100000, 1000000, 10000000, 100000000, 1000000000};

// The eight decimal digits of v < 10^8 as eight bytes in one 64-bit word,
// first digit in the lowest byte: two digit groups per multiply, all four
// lanes at once (after Lemire, "Converting integers to fixed-digit
// representations quickly"). Checked against printf for every v below 10^8
// when it was written; the exhaustive float check covers it since.
inline std::uint64_t EightDigitValues(std::uint32_t v) {
    const std::uint64_t merged = std::uint64_t{v / 10000} | (std::uint64_t{v % 10000} << 32);
    const std::uint64_t hundreds = ((merged * 10486u) >> 20) & ((std::uint64_t{0x7F} << 32) | 0x7F);
    const std::uint64_t pairs = ((merged - 100 * hundreds) << 16) + hundreds;
    std::uint64_t tens = ((pairs * 103u) >> 10) & ((std::uint64_t{0xF} << 48) | (std::uint64_t{0xF} << 32) | (0xFu << 16) | 0xFu);
    return tens + ((pairs - 10 * tens) << 8);
}

inline std::uint64_t EightDigits(std::uint32_t v) { return EightDigitValues(v) + 0x3030303030303030u; }

// The digits of v < 10^8 without leading zeros (one "0" for zero), as
// text in the low bytes of a word, and how many there are. The leading
// zeros are the zero bytes at the bottom of the digit values.
inline std::uint64_t SignificantDigits(std::uint32_t v, int& count) {
    const std::uint64_t values = EightDigitValues(v);
#if defined(__GNUC__)
    const int zeros = values == 0 ? 7 : __builtin_ctzll(values) / 8;
#else
    int zeros = 0;
    while (zeros < 7 && ((values >> (8 * zeros)) & 0xFF) == 0) ++zeros;
#endif
    count = 8 - zeros;
    return (values + 0x3030303030303030u) >> (8 * zeros);
}

inline int CountDigits(std::uint32_t v) {
#if defined(__GNUC__)
    if (v < 10) return 1;
    // log10 from the bit length (1233/4096 ~ log10(2)), off by at most one.
    const int guess = ((32 - __builtin_clz(v | 1)) * 1233) >> 12;
    return guess + 1 - (v < kPowersOfTen32[guess]);
#else
    int n = 1;
    while (n < 10 && v >= kPowersOfTen32[n]) ++n;
    return n;
#endif
}

}  // namespace digit_text
