// RD x and y with three decimals, the CSV rows' common case, in a few
// instructions a number: the value scaled by 1,000 and rounded once
// (halves away from zero, as FormatFixed rounds, to the same digits), the
// integer digits a word at a time, the point and the three decimals from
// one table entry.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "digit_text.h"

namespace csv {

// The parts of a double with three decimals by its exact bits:
// value = mantissa * 2^-shift, scaled by 1,000 and rounded once. false,
// nothing stored, for integers from 2^53 on, magnitudes below 2^-11 and
// from 10^8 - 1, zeros, infinities and NaNs.
inline bool Fixed3PartsExact(double value, bool& negative, std::uint32_t& integerPart, std::uint32_t& thousandths) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // A shift of 1 to 63 keeps the scaled fraction (below 2^53 times
    // 1,000 plus a half) within 64 bits.
    const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);
    if (static_cast<unsigned>(shift - 1) >= 63u) return false;
    const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFu) | (std::uint64_t{1} << 52);
    const std::uint64_t whole = mantissa >> shift;
    if (whole >= 100000000u - 1) return false;  // with the carry, at most eight integer digits
    const std::uint64_t fraction = mantissa - (whole << shift);
    const std::uint32_t scaled = static_cast<std::uint32_t>((fraction * 1000u + (std::uint64_t{1} << (shift - 1))) >> shift);
    const std::uint32_t carry = scaled == 1000u ? 1u : 0u;
    negative = (bits >> 63) != 0;
    integerPart = static_cast<std::uint32_t>(whole) + carry;
    thousandths = scaled - carry * 1000u;
    return true;
}

// The same parts, mostly from one multiplication in double: for a
// magnitude m below 2^20, t = m * 1000 rounded is within 2^-24 of the
// exact product (below 2^30), so unless t's fraction lies within 2^-20
// of a half, it falls on the same side of the half as the exact product
// and t rounded gives the exact product rounded, halves up. The rest
// (about one value in 500,000 near a half, and every magnitude beyond)
// goes by the bits.
inline bool Fixed3Parts(double value, bool& negative, std::uint32_t& integerPart, std::uint32_t& thousandths) {
    const double magnitude = std::fabs(value);
    if (magnitude < 1048576.0) {  // false for NaN
        const double scaled = magnitude * 1000.0;
        const std::uint32_t below = static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
        const double fraction = scaled - static_cast<double>(static_cast<std::int32_t>(below));
        if (std::fabs(fraction - 0.5) > 1.0 / 1048576.0) {
            const std::uint32_t rounded = below + (fraction > 0.5 ? 1u : 0u);
            negative = std::signbit(value);
            integerPart = rounded / 1000u;
            thousandths = rounded - integerPart * 1000u;
            return true;
        }
    }
    return Fixed3PartsExact(value, negative, integerPart, thousandths);
}

// ".000" to ".999", one four-byte entry each.
struct PointAndThreeDigits {
    char text[1000][4];
    constexpr PointAndThreeDigits() : text() {
        for (int i = 0; i < 1000; ++i) {
            text[i][0] = '.';
            text[i][1] = static_cast<char>('0' + i / 100);
            text[i][2] = static_cast<char>('0' + i / 10 % 10);
            text[i][3] = static_cast<char>('0' + i % 10);
        }
    }
};
inline constexpr PointAndThreeDigits kPointAndThreeDigits{};

#if defined(__SSE2__)
// separator, x, separator, y from their Fixed3Parts, both integer parts'
// digits made at once. Stores up to 7 bytes past the end it returns.
inline char* WriteFixed3Pair(bool negativeX, std::uint32_t integerX, std::uint32_t thousandthsX, bool negativeY,
                             std::uint32_t integerY, std::uint32_t thousandthsY, char separator, char mark,
                             char* out) {
    std::uint64_t text[4];
    digit_text::EightDigitsOfFour(_mm_setr_epi32(static_cast<int>(integerX), static_cast<int>(integerY), 0, 0), text);
    auto one = [&](bool negative, std::uint64_t integerText, std::uint32_t thousandths) {
        *out++ = separator;
        *out = '-';
        out += negative ? 1 : 0;
        const int zeros = digit_text::LeadingZeros(integerText);
        integerText >>= 8 * zeros;
        std::memcpy(out, &integerText, 8);
        out += 8 - zeros;
        std::memcpy(out, kPointAndThreeDigits.text[thousandths], 4);
        *out = mark;
        out += 4;
    };
    one(negativeX, text[0], thousandthsX);
    one(negativeY, text[1], thousandthsY);
    return out;
}
#endif

}  // namespace csv
