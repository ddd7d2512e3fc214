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
#include "inlining.h"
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



// Where the marks of a line of the common shape lie, from its window's
// masks (bit i for byte i): commas, points, and the bytes that are none of
// them and no digit. false when the masks show another shape.
struct CommonLineMarks {
    int point1, comma1, point2, comma2, end;  // end: the line end's byte
    const char* next;                         // the start of the next line
};

WGS84RD_ALWAYS_INLINE bool FindCommonLineMarks(const char* p, std::uint32_t commaMask, std::uint32_t pointMask,
                                               std::uint32_t other, CommonLineMarks& marks) {
    if (other == 0) return false;
    const int end = __builtin_ctz(other);
    const char* next = p + end + 1;
    if (p[end] == '\r') {
        if (*next == '\n') ++next;
    } else if (p[end] != '\n') {
        return false;
    }
    const std::uint32_t below = (std::uint32_t{1} << end) - 1;
    // Four marks, the first and the third of them points (so the second
    // and the fourth commas): each one's bit taken off in turn, the
    // second mark is the lowest bit of `second`, and so on.
    const std::uint32_t points = pointMask & below;
    const std::uint32_t all = (commaMask & below) | points;
    const std::uint32_t second = all & (all - 1), third = second & (second - 1), fourth = third & (third - 1);
    if (fourth == 0 || (fourth & (fourth - 1)) != 0 || (all ^ second ^ third ^ fourth) != points) return false;
    // Digits between any two marks and at both ends: no mark at the start,
    // none right after another, none right before the line end.
    if ((((all << 1) | 1) & (all | (below + 1))) != 0) return false;
    const int point1 = __builtin_ctz(all), comma1 = __builtin_ctz(second);
    const int point2 = __builtin_ctz(third), comma2 = __builtin_ctz(fourth);
    // At most 15 digits in a decimal, at most 8 in the integer.
    if (((16 - comma1) | (17 - (comma2 - comma1)) | (9 - (end - comma2))) < 0) return false;
    marks = {point1, comma1, point2, comma2, end, next};
    return true;
}

// The decimals' lengths, the integer and the next line's start, once the
// marks are known.
WGS84RD_ALWAYS_INLINE void FinishCommonLine(const char* p, const CommonLineMarks& marks, CommonLine& line) {
    line.fractionDigits[0] = marks.comma1 - marks.point1 - 1;
    line.fractionDigits[1] = marks.comma2 - marks.point2 - 1;
    const int zDigits = marks.end - marks.comma2 - 1;
    const char* zFirst = p + marks.comma2 + 1;
    std::memcpy(&line.zText, zFirst, 8);
    line.zLength = (*zFirst != '0' || zDigits == 1) ? zDigits : 0;
    line.z = line.zLength != 0 ? 0 : static_cast<std::int32_t>(number_syntax::DigitsValue(zFirst, zDigits));
    line.next = marks.next;
}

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
    CommonLineMarks marks;
    if (!FindCommonLineMarks(p, commaMask, pointMask, other, marks)) return false;
    // Both decimals' digits, the points left out, right-aligned in 16 bytes each.
    using number_syntax::RightAlignedDigits;
    const int integer1 = marks.point1, fraction1 = marks.comma1 - marks.point1 - 1;
    const int integer2 = marks.point2 - marks.comma1 - 1, fraction2 = marks.comma2 - marks.point2 - 1;
    const __m128i digits1 = RightAlignedDigits(p + marks.comma1, fraction1, integer1 + fraction1);
    const __m128i digits2 = RightAlignedDigits(p + marks.comma2, fraction2, integer2 + fraction2);
    // Both forms; a caller's unused one is left out where this is inlined.
    number_syntax::SixteenDigitValues(digits1, digits2, line.mantissa);
    line.mantissaValues = number_syntax::SixteenDigitDoubles(digits1, digits2);
    FinishCommonLine(p, marks, line);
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

// The fields of a line whose third field is a decimal number, the
// height of --heights: the same lines and fields as ParseLine's, the third
// read as a real (hasHeight false where it is missing, does not convert,
// runs up to `cut` or is not a finite number).
struct HeightLineFields {
    double first, second, height;
    bool hasHeight;
};
LineKind ParseHeightLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                         HeightLineFields& fields);
