// Lines and fields of the plain coordinate format.
//
// Lines end at LF, CR LF or a lone CR; the bytes after the last line end
// form a last line. A zero byte ends the text of its line. Each line is
// split at commas (a run of commas is one separator, leading commas are
// skipped) and gives a record when field 1 and field 2 both convert as
// reals; z is field 3 as an integer, or 0 when it is missing or does not
// convert. A line of nothing but white space and commas is blank; any
// other line without a record is skipped, and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "number_scan.h"
#include "number_syntax.h"

enum class LineKind { Record, Blank, Skipped };

inline bool IsBlankByte(char c) { return c == ',' || IsInputSpace(c); }

struct LineBounds {
    const char* textLast;  // where the text ends: the line end or a zero byte
    const char* lineLast;  // where the line end begins (or `last`)
    const char* next;      // the start of the next line
};

// Finds the end of the line that starts at p. Bytes above '\r' are the
// common case; every byte at or below it is looked at once more.
inline LineBounds FindLineEnd(const char* p, const char* last) {
    const char* textLast = nullptr;
    // Eight bytes at a time while none of them is below 14 (a bit trick
    // from "Bit Twiddling Hacks": only bytes under the bound set their flag
    // first, so a hit means a byte-wise look from here).
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    while (last - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (((word - kOnes * 14) & ~word & (kOnes * 0x80)) != 0) break;
        p += 8;
    }
    for (; p < last; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > '\r') continue;
        if (c == '\n' || c == '\r') break;
        if (c == '\0' && textLast == nullptr) textLast = p;
    }
    LineBounds bounds{textLast == nullptr ? p : textLast, p, p};
    if (p < last) {
        bounds.next = p + 1;
        if (*p == '\r' && bounds.next < last && *bounds.next == '\n') ++bounds.next;
    }
    return bounds;
}

// A line of the common shape, as ReadCommonLine takes it: two decimals
// and an integer, each digit run already an integer.
struct CommonLine {
    std::uint64_t mantissa[2];  // latitude and longitude, the point left out: below 10^15
    int fractionDigits[2];      // their decimals (1 to 14): the value is mantissa * 10^-fractionDigits
    // The integer as text, when its digits are what FormatInteger writes
    // (no leading zero): its first zLength bytes; zLength 0 otherwise, and z its value.
    std::uint64_t zText;
    int zLength;
    std::int32_t z;
    const char* next;  // the start of the next line
#if defined(__SSE2__)
    __m128d mantissaValues;  // the two mantissas as doubles (exact: below 2^53)
#endif
};

// The bytes ReadCommonLine looks at for the line end, and the bytes it
// may read from the line's start (its eight-byte loads reach past the window).
constexpr std::ptrdiff_t kCommonLineWindow = 32;
constexpr std::ptrdiff_t kCommonLineReach = kCommonLineWindow + 8;
// And the bytes before it (its 16-byte loads end at the commas).
constexpr std::ptrdiff_t kCommonLineBefore = 17;


#if defined(__GNUC__)
#define WGS84RD_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define WGS84RD_ALWAYS_INLINE inline
#endif

// The shape nearly every line of a coordinate file has, read in one pass:
// "D.D,D.D,D" then LF, CR LF or a lone CR, where each D is a run of digits
// (at most 15 in a decimal, at most 8 in the integer) and the line end
// lies within the first 32 bytes. Such a line holds nothing else, so its
// fields are exactly what ParseLine reads from it: two decimals whose
// digits give mantissas below 2^53, and an integer that cannot saturate,
// whose digits are, but for leading zeros, the text it is written as.
// Returns false for every other line, and when fewer than
// kCommonLineReach bytes are left from p: ParseLine decides those.
//
// SSE2 (which both targets have) marks the digits, commas and points of
// the window in three bit masks; the line end is the first byte that is
// none of them, and the masks below it must show the shape. Both
// decimals' digits are then read sixteen at a time (SixteenDigitValues).
// ReadCommonLine where the caller has made sure of the bytes it may read:
// kCommonLineBefore before p and kCommonLineReach from p.
WGS84RD_ALWAYS_INLINE bool ReadCommonLineWithin(const char* p, CommonLine& line) {
#if defined(__SSE2__)
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i digitZero = _mm_set1_epi8('0');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i point = _mm_set1_epi8('.');
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    // A byte is a digit when its distance above '0', saturated at 9, is 9:
    // min(distance, 9) == distance.
    auto digits = [&](__m128i v) {
        const __m128i distance = _mm_sub_epi8(v, digitZero);
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(distance, nine), distance)));
    };
    auto equal = [](__m128i v, __m128i c) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
    };
    const std::uint32_t commaMask = equal(low, comma) | (equal(high, comma) << 16);
    const std::uint32_t pointMask = equal(low, point) | (equal(high, point) << 16);
    const std::uint32_t other = ~(digits(low) | (digits(high) << 16) | commaMask | pointMask);
    if (other == 0) return false;
    const int end = __builtin_ctz(other);
    const char* next = p + end + 1;
    if (p[end] == '\r') {
        if (*next == '\n') ++next;
    } else if (p[end] != '\n') {
        return false;
    }
    const std::uint32_t below = (std::uint32_t{1} << end) - 1;
    // Exactly two commas and two points, in the order point, comma, point,
    // comma, with digits between any two and at both ends.
    std::uint32_t commas = commaMask & below;
    std::uint32_t points = pointMask & below;
    const int point1 = __builtin_ctz(points | (std::uint32_t{1} << 31));
    const int comma1 = __builtin_ctz(commas | (std::uint32_t{1} << 31));
    points &= points - 1;
    commas &= commas - 1;
    const int point2 = __builtin_ctz(points | (std::uint32_t{1} << 31));
    const int comma2 = __builtin_ctz(commas | (std::uint32_t{1} << 31));
    if (((points & (points - 1)) | (commas & (commas - 1))) != 0) return false;
    const int integer1 = point1, fraction1 = comma1 - point1 - 1;
    const int integer2 = point2 - comma1 - 1, fraction2 = comma2 - point2 - 1;
    const int zDigits = end - comma2 - 1;
    // Each difference is at least 1 exactly when the order holds, and a
    // missing mark (bit 31, past the end) leaves zDigits below 1; each
    // length within its limit. One test: none of the terms is negative.
    if (((integer1 - 1) | (fraction1 - 1) | (integer2 - 1) | (fraction2 - 1) | (zDigits - 1) | (16 - comma1) |
         (17 - (comma2 - comma1)) | (8 - zDigits)) < 0)
        return false;
    // Both decimals' digits, the points left out, right-aligned in 16 bytes each.
    using number_syntax::RightAlignedDigits;
    const __m128i digits1 = RightAlignedDigits(p + comma1, fraction1, integer1 + fraction1);
    const __m128i digits2 = RightAlignedDigits(p + comma2, fraction2, integer2 + fraction2);
    // Both forms; a caller's unused one is left out where this is inlined.
    number_syntax::SixteenDigitValues(digits1, digits2, line.mantissa);
    line.mantissaValues = number_syntax::SixteenDigitDoubles(digits1, digits2);
    line.fractionDigits[0] = fraction1;
    line.fractionDigits[1] = fraction2;
    const char* zFirst = p + comma2 + 1;
    std::memcpy(&line.zText, zFirst, 8);
    line.zLength = (*zFirst != '0' || zDigits == 1) ? zDigits : 0;
    line.z = line.zLength != 0 ? 0 : static_cast<std::int32_t>(number_syntax::DigitsValue(zFirst, zDigits));
    line.next = next;
    return true;
#else
    (void)p;
    (void)line;
    return false;
#endif
}

WGS84RD_ALWAYS_INLINE bool ReadCommonLine(const char* readable, const char* p, const char* last, CommonLine& line) {
    if (last - p < kCommonLineReach || p - readable < kCommonLineBefore) return false;
    return ReadCommonLineWithin(p, line);
}

// The fields of one line, as 32-bit reals (the dialog program's values) or
// as doubles.
template <typename Real>
struct LineFields {
    Real first;   // latitude, or RD x
    Real second;  // longitude, or RD y
    std::int32_t z;
    bool zSaturated;  // z was beyond the 32-bit range
};

// Reads one line: splits its text [first, textLast) at commas and converts
// the first three fields in the same pass; the whole line, up to lineLast,
// decides whether a line without a record is blank. A number that runs up
// to `cut` (the end of the part kept of an over-long line) does not
// convert, since its end is not known; nullptr for a whole line.
template <typename Real>
LineKind ParseLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                   LineFields<Real>& fields);

extern template LineKind ParseLine<float>(const char*, const char*, const char*, const char*, LineFields<float>&);
extern template LineKind ParseLine<double>(const char*, const char*, const char*, const char*, LineFields<double>&);
