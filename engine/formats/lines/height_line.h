// The plain format with heights (--heights, with the rdnaptrans method):
// "latitude,longitude,h" lines in, "x, y, H \r\n" out; in reverse
// "x,y,H" in, "latitude, longitude, h \r\n" out. The third field is a
// decimal number here, not the integer of the plain format, so these lines
// have a reading and writing of their own beside the plain ones.
//
// A height is written with 4 decimals (0.1 mm), x and y with 6, degrees
// with 9. Where there is no height to write, the field is "*", as in
// NSGI's own files: outside the quasi-geoid (counted in
// report.outsideGeoid) or for a record given without one, or with one that
// is not a finite number (report.noHeight).
#pragma once

#include "point_transform.h"
#include "record_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "double_format.h"
#include "fixed_pair.h"

// The room one written line takes, with what the formatters may store past it.
constexpr std::size_t kHeightLineRoom = 3 * kMaxFixedDoubleLength + 4 + 4 + 3 + kFixedDoubleSlack;

// Converts one line as ConvertLine of the plain format does: counts it,
// notes what is worth a word, writes its record. false when no memory can
// be had for the output. (LineFormat converts its lines a batch at a time
// with the pieces below; this is for a line on its own.)
bool ConvertHeightLine(const PointTransform& transform, const char* first, const char* textLast,
                       const char* lineLast, const char* cut, TextBuffer& out, PieceReport& report);

// Notes what is worth a word of a converted record: `line` its number,
// `given` whether it had a height, `in` its latitude and longitude
// forward; `converted` whether the transform did its own work.
void NoteHeightRecord(const PointTransform& transform, std::int64_t line, double first, double second,
                      bool given, bool converted, double outFirst, double outSecond, double outHeight,
                      PieceReport& report);

namespace height_text {

constexpr int kHeightDecimals = 4;
constexpr std::uint64_t kCommaSpace = ',' | (' ' << 8);

// FormatFixed of a height, by FormatFixedPair's pieces where they take it
// (magnitudes from 8 m up: the fraction's bits times 10^4 within 64).
WGS84RD_ALWAYS_INLINE char* FormatHeight(double height, char* out) {
#if defined(__SSE2__)
    bool negative;
    std::uint32_t integerPart, fractionPart;
    if (fixed_pair::NarrowFixedParts(height, digit_text::kPowersOfTen32[kHeightDecimals],
                                     fixed_pair::MaxNarrowShift(kHeightDecimals), negative, integerPart,
                                     fractionPart)) {
        std::uint64_t text[4];
        digit_text::EightDigitsOfFour(
            _mm_setr_epi32(static_cast<int>(integerPart), static_cast<int>(fractionPart), 0, 0), text);
        return fixed_pair::WriteFixedParts(negative, text[0], text[1], kHeightDecimals, '.', out);
    }
#endif
    return FormatFixed(height, kHeightDecimals, out);
}

}  // namespace height_text

// "a, b, H \r\n" (x, y with 6 decimals forward, latitude and longitude
// with 9 in reverse; H with 4, or "*" where there is none) at out;
// returns its end. Stores up to kFixedDoubleSlack bytes past it. Inline:
// in a loop over a batch the pair writers' constants stay in registers.
WGS84RD_ALWAYS_INLINE char* WriteHeightLine(double first, double second, double height, bool reverse, char* out) {
    using height_text::kCommaSpace;
    char* text = nullptr;
#if defined(__SSE2__)
    text = reverse ? fixed_pair::FormatNineDecimalPair(first, second, '.', kCommaSpace, 2, out)
                   : fixed_pair::FormatSixDecimalPair(first, second, kCommaSpace, 2, out);
#endif
    if (text == nullptr) text = FormatFixedPair(first, second, reverse ? 9 : 6, '.', kCommaSpace, 2, out);
    std::memcpy(text, ", ", 2);
    text += 2;
    if (height == height) {
        text = height_text::FormatHeight(height, text);
    } else {
        *text++ = '*';
    }
    std::memcpy(text, " \r\n", 3);
    return text + 3;
}
