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

#include <cstdint>
#include <cstring>

#include "number_scan.h"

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
