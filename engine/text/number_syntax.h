// The pieces of number syntax that the float scanner (number_scan.cpp)
// and the double scanner (double_scan.cpp) read alike: digits, the words
// inf, infinity and nan, and an exponent.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "number_scan.h"

namespace number_syntax {

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline bool IsHexDigit(char c) { return IsDigit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6; }

inline char Lower(char c) { return static_cast<char>(c | 0x20); }

// Matches `word` case-insensitively at p. Returns how many of its characters matched.
inline std::size_t MatchWord(const char* p, const char* last, const char* word) {
    std::size_t n = 0;
    while (word[n] != '\0' && p + n < last && Lower(p[n]) == word[n]) ++n;
    return n;
}

// inf, infinity, nan or nan(chars) at p, any case.
template <typename Real>
ScanResult ScanInfinityOrNan(const char* p, const char* last, bool negative, Real& value) {
    if (Lower(*p) == 'i') {
        std::size_t n = MatchWord(p, last, "inf");
        if (n < 3) return {p + n, false};
        p += 3;
        // "inf" is complete; "infinity" too, but a run stopped inside it is not.
        std::size_t rest = MatchWord(p, last, "inity");
        if (rest == 5) p += 5;
        else if (rest > 0) return {p + rest, false};
        value = negative ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
        return {p, true};
    }
    std::size_t n = MatchWord(p, last, "nan");
    if (n < 3) return {p + n, false};
    p += 3;
    if (p < last && *p == '(') {
        const char* q = p + 1;
        while (q < last && (IsDigit(*q) || static_cast<unsigned char>(Lower(*q) - 'a') < 26 || *q == '_')) ++q;
        if (q == last || *q != ')') return {q, false};
        p = q + 1;
    }
    value = std::copysign(std::numeric_limits<Real>::quiet_NaN(), negative ? Real(-1) : Real(1));
    return {p, true};
}

// An exponent is summed while below this; larger ones are as good as
// infinite (no input holds 10^17 digits to make up for them), and every
// sum formed with them stays far inside 64 bits.
constexpr std::int64_t kExponentGuard = 100000000000000000;  // 10^17

// Skips an exponent: a marker at p, then [+-] digits. Returns nullptr when
// no digit follows (the run is then incomplete, and stops at `stop`);
// otherwise the end, with the exponent's value in `exponent`.
inline const char* ScanExponent(const char* p, const char* last, std::int64_t& exponent, const char*& stop) {
    ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    if (p == last || !IsDigit(*p)) {
        stop = p;
        return nullptr;
    }
    std::int64_t e = 0;
    for (; p < last && IsDigit(*p); ++p)
        if (e < kExponentGuard) e = e * 10 + (*p - '0');
    exponent = negative ? -e : e;
    return p;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

constexpr std::uint64_t kEachByte = 0x0101010101010101u;

// How many of the eight bytes of `word` (first character in the lowest byte)
// are decimal digits before the first that is not. A byte >= 0xFA may carry
// into the next byte's test, but only after a non-digit, which already ended the run.
inline int LeadingDigits(std::uint64_t word) {
    const std::uint64_t notDigit = ((word & (kEachByte * 0xF0)) ^ (kEachByte * 0x30)) |
                                   (((word + kEachByte * 0x06) & (kEachByte * 0xF0)) ^ (kEachByte * 0x30));
    if (notDigit == 0) return 8;
#if defined(__GNUC__)
    return __builtin_ctzll(notDigit) / 8;
#else
    int zeros = 0;
    for (std::uint64_t bits = notDigit; (bits & 0xFF) == 0; bits >>= 8) ++zeros;
    return zeros;
#endif
}

// The value of eight digit characters in one word, first digit lowest
// (fast_float's parse_eight_digits_unrolled, after Lemire).
inline std::uint32_t EightDigitsValue(std::uint64_t word) {
    word -= kEachByte * '0';
    word = (word * 10) + (word >> 8);
    constexpr std::uint64_t kMask = 0x000000FF000000FFu;
    constexpr std::uint64_t kMul1 = 0x000F424000000064u;  // 100 + (1000000 << 32)
    constexpr std::uint64_t kMul2 = 0x0000271000000001u;  // 1 + (10000 << 32)
    return static_cast<std::uint32_t>((((word & kMask) * kMul1) + (((word >> 16) & kMask) * kMul2)) >> 32);
}

constexpr std::uint64_t kPowersOfTenInteger[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Adds the digits at p to mantissa and returns the end of the digit run.
// Eight at a time where eight bytes can be read, one at a time near the end.
// Past 19 digits the mantissa wraps; callers count the digits and give up.
inline const char* TakeDigits(const char* p, const char* last, std::uint64_t& mantissa, std::int64_t& count) {
    if (kLittleEndian) {
        while (last - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const int n = LeadingDigits(word);
            if (n == 0) return p;
            // Shift the n digits to the top and fill the bottom with '0'.
            const int pad = 8 - n;
            const std::uint64_t padded = pad == 0 ? word : (word << (8 * pad)) | ((kEachByte * '0') >> (8 * n));
            mantissa = mantissa * kPowersOfTenInteger[n] + EightDigitsValue(padded);
            count += n;
            p += n;
            if (n < 8 || count > 19) return p;
        }
    }
    unsigned d;
    while (p < last && (d = static_cast<unsigned char>(*p - '0')) < 10) {
        mantissa = mantissa * 10 + d;
        ++count;
        ++p;
    }
    return p;
}

}  // namespace number_syntax
