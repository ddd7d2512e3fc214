// The pieces of number syntax that the float scanner (number_scan.cpp)
// and the double scanner (double_scan.cpp) read alike: digits, the words
// inf, infinity and nan, and an exponent.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "exact_decimal.h"
#include "number_scan.h"
#include "vector_constant.h"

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

// The value of the `count` (1 to 8) digit characters at p, whose eight
// bytes must all be readable; the bytes after the digits do not matter.
// Subtracting '0' first makes the digits their values; a byte below '0'
// after them borrows only from the bytes above it, which the shift then
// drops, and the zeros shifted in at the bottom are leading zeros.
inline std::uint32_t DigitsValue(const char* p, int count) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word = (word - kEachByte * '0') << (64 - 8 * count);
    word = (word * 10) + (word >> 8);
    constexpr std::uint64_t kMask = 0x000000FF000000FFu;
    constexpr std::uint64_t kMul1 = 0x000F424000000064u;  // 100 + (1000000 << 32)
    constexpr std::uint64_t kMul2 = 0x0000271000000001u;  // 1 + (10000 << 32)
    return static_cast<std::uint32_t>((((word & kMask) * kMul1) + (((word >> 16) & kMask) * kMul2)) >> 32);
}

constexpr std::uint64_t kPowersOfTenInteger[] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000};

// The value of the `count` (1 to 16) digits at p, eight at a time; the 16
// bytes from p must be readable.
inline std::uint64_t DigitRunValue(const char* p, int count) {
    if (count <= 8) return DigitsValue(p, count);
    return std::uint64_t{DigitsValue(p, 8)} * kPowersOfTenInteger[count - 8] + DigitsValue(p + 8, count - 8);
}

#if defined(__SSE2__)
// kLastBytes[k]: sixteen bytes, the last k of them all ones.
alignas(16) inline constexpr unsigned char kLastBytes[17][16] = {
    {0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

// The values of the `count` (at most 16) digits of a decimal that ends
// at `end`, the point before its last `decimals` digits left out (for an
// integer, decimals = count): right-aligned in 16 bytes, leading zero
// bytes before them. The decimals come from one load ending at `end`, the
// digits before the point from one a byte earlier; the 17 bytes before
// `end` must be readable, and must be the digits and the point said.
inline __m128i RightAlignedDigits(const char* end, int decimals, int count) {
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i tail = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), zero);
    const __m128i head = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 17)), zero);
    const __m128i decimalBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastBytes[decimals]));
    const __m128i digitBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLastBytes[count]));
    return _mm_or_si128(_mm_and_si128(tail, decimalBytes), _mm_andnot_si128(decimalBytes, _mm_and_si128(head, digitBytes)));
}

// The values of the first eight and the last eight of sixteen digit
// values (bytes 0 to 9, first digit lowest in memory), as the two 64-bit
// lanes of the result, in the lanes of SSE2: pairs, then groups of four
// (multiply-adds by 10 and 1, then 100 and 1), then eight.
inline __m128i EightDigitHalves(__m128i digits) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1);
    const __m128i hundreds = _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1);
    const __m128i tenThousand = _mm_set_epi32(0, 10000, 0, 10000);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
    const __m128i fours = _mm_madd_epi16(pairs, hundreds);
    return _mm_add_epi64(_mm_mul_epu32(fours, tenThousand), _mm_srli_epi64(fours, 32));
}

// The values of two runs of sixteen digit values.
inline void SixteenDigitValues(__m128i first, __m128i second, std::uint64_t values[2]) {
    std::uint64_t halves[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), EightDigitHalves(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + 2), EightDigitHalves(second));
    values[0] = halves[0] * 100000000u + halves[1];
    values[1] = halves[2] * 100000000u + halves[3];
}

inline constexpr vector_constant::BothLanes kHundredMillion{{1e8, 1e8}};

// The same values as the two lanes of a double, exact for values below
// 2^53 (the first half times 10^8, then the second added, each exact
// there): what a conversion of the integers gives, without taking them
// out of the vector lanes.
inline __m128d SixteenDigitDoubles(__m128i first, __m128i second) {
    const __m128i a = EightDigitHalves(first), b = EightDigitHalves(second);
    // 32-bit lanes: a's halves in 0 and 2, b's likewise.
    const __m128d high = _mm_cvtepi32_pd(_mm_unpacklo_epi32(a, b));
    const __m128d low = _mm_cvtepi32_pd(_mm_unpackhi_epi32(a, b));
    return _mm_add_pd(_mm_mul_pd(high, kHundredMillion.Held()), low);
}
#endif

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

// The float or double nearest to mantissa * 10^exponent when that is quick
// to get exactly; false sends the number to std::from_chars.
inline bool FastDecimal(std::uint64_t mantissa, std::int64_t exponent, float& value) {
    return exact_decimal::ToFloat(mantissa, exponent, value);
}
inline bool FastDecimal(std::uint64_t mantissa, std::int64_t exponent, double& value) {
    return exact_decimal::ToDouble(mantissa, exponent, value);
}

// The common shape of a coordinate, [-]digits[mark digits] with at most 19
// digits and no exponent, in one tight pass, for the float and the double
// scanner alike. Returns false (and nothing stored) for anything else,
// which the general scanner then takes from the start.
template <typename Real>
inline bool ScanPlainDecimal(const char* p, const char* last, bool negative, char mark, Real& value,
                             const char*& end) {
    std::uint64_t mantissa = 0;
    const char* digitsFirst = p;
    // Degrees have one to three integer digits: byte by byte is quicker
    // than a word for those; the decimals go by words.
    // More than 19 digits wrap the mantissa around; the count below sends
    // such numbers to the general scanner all the same.
    unsigned d;
    while (p < last && (d = static_cast<unsigned char>(*p - '0')) < 10) {
        mantissa = mantissa * 10 + d;
        ++p;
    }
    const char* integerLast = p;
    std::int64_t fractionDigits = 0;
    if (p < last && *p == mark) p = TakeDigits(p + 1, last, mantissa, fractionDigits);
    const std::int64_t digits = (integerLast - digitsFirst) + fractionDigits;
    if (digits == 0 || digits > 19) return false;
    if (p < last) {
        const char c = Lower(*p);
        if (c == 'e' || *p == mark ||
            (c == 'x' && integerLast - digitsFirst == 1 && *digitsFirst == '0' && p == integerLast))
            return false;
    }
    Real magnitude;
    if (mantissa == 0) {
        magnitude = 0;
    } else if (!FastDecimal(mantissa, -fractionDigits, magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    end = p;
    return true;
}

}  // namespace number_syntax
