#include "height_line.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "line_parser.h"
#include "fixed_pair.h"

namespace {

constexpr int kHeightDecimals = 4;
constexpr std::uint64_t kCommaSpace = ',' | (' ' << 8);

// FormatFixed of a height, by FormatFixedPair's pieces where they take it
// (magnitudes from 8 m up: the fraction's bits times 10^4 within 64).
inline char* FormatHeight(double height, char* out) {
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

}  // namespace

char* WriteHeightLine(double first, double second, double height, bool reverse, char* out) {
    char* text = nullptr;
#if defined(__SSE2__)
    text = reverse ? fixed_pair::FormatNineDecimalPair(first, second, '.', kCommaSpace, 2, out)
                   : fixed_pair::FormatSixDecimalPair(first, second, kCommaSpace, 2, out);
#endif
    if (text == nullptr) text = FormatFixedPair(first, second, reverse ? 9 : 6, '.', kCommaSpace, 2, out);
    std::memcpy(text, ", ", 2);
    text += 2;
    if (height == height) {
        text = FormatHeight(height, text);
    } else {
        *text++ = '*';
    }
    std::memcpy(text, " \r\n", 3);
    return text + 3;
}

void NoteHeightRecord(const PointTransform& transform, std::int64_t line, double first, double second, bool given,
                      bool converted, double outFirst, double outSecond, double outHeight, PieceReport& report) {
    if (!converted) report.outsideGrid.Note(line);
    if (!(transform.options().reverse ? transform.InArea(outFirst, outSecond) : transform.InArea(first, second)))
        report.outsideArea.Note(line);
    if (!given) {
        report.noHeight.Note(line);
    } else if (outHeight != outHeight) {
        report.outsideGeoid.Note(line);
    }
}

bool ConvertHeightLine(const PointTransform& transform, const char* first, const char* textLast,
                       const char* lineLast, const char* cut, TextBuffer& out, PieceReport& report) {
    const std::int64_t line = ++report.lines;
    if (!out.Reserve(kHeightLineRoom)) return false;
    HeightLineFields fields;
    const LineKind kind = ParseHeightLine(first, textLast, lineLast, cut, fields);
    if (kind != LineKind::Record) {
        if (kind == LineKind::Skipped) report.skipped.Note(line);
        return true;
    }
    const bool reverse = transform.options().reverse;
    // Beyond a pole or the date line is no position.
    if (!reverse && (std::fabs(fields.first) > 90.0 || std::fabs(fields.second) > 180.0)) {
        report.skipped.Note(line);
        return true;
    }
    double a, b, height;
    const double given = fields.hasHeight ? fields.height : std::numeric_limits<double>::quiet_NaN();
    const bool converted = transform.Apply(fields.first, fields.second, given, a, b, height);
    NoteHeightRecord(transform, line, fields.first, fields.second, fields.hasHeight, converted, a, b, height, report);
    out.size = static_cast<std::size_t>(WriteHeightLine(a, b, height, reverse, out.end()) - out.data);
    ++report.records;
    return true;
}
