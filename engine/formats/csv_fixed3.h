// RD x and y with three decimals, the CSV rows' common case, in a few
// instructions a number: the exact value scaled by 1,000 and rounded once
// (halves up, as FormatFixed rounds), the integer digits a word at a time,
// the point and the three decimals from one table entry.
#pragma once

#include <cstdint>
#include <cstring>

#include "digit_text.h"

namespace csv {

// The parts of a double with three decimals: its sign, integer part and
// thousandths, rounded as FormatFixed rounds. false, nothing stored, for
// the values this does not take: integers from 2^53 on, magnitudes below
// 2^-11 and from 10^8, zeros, infinities and NaNs (FormatFixed writes those).
inline bool Fixed3Parts(double value, bool& negative, std::uint32_t& integerPart, std::uint32_t& thousandths) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // value = mantissa * 2^-shift; a shift of 1 to 63 keeps the scaled
    // fraction (below 2^53 times 1,000 plus a half) within 64 bits.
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

// Fixed3Parts' number as text with `mark` for the point. Stores up to 7
// bytes past the end it returns.
inline char* WriteFixed3(bool negative, std::uint32_t integerPart, std::uint32_t thousandths, char mark, char* out) {
    *out = '-';
    out += negative ? 1 : 0;
    int digits;
    const std::uint64_t integerText = digit_text::SignificantDigits(integerPart, digits);
    std::memcpy(out, &integerText, 8);
    out += digits;
    std::memcpy(out, kPointAndThreeDigits.text[thousandths], 4);
    *out = mark;
    return out + 4;
}

}  // namespace csv
