#include "line_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "common_line_wide.h"
#include "coordinate_writer.h"
#include "record_lines_wide.h"
#include "height_line.h"
#include "line_parser.h"
#include "utf16_start.h"
#include "double_format.h"
#include "dialog_polynomial.h"
#include "line_problems.h"
#include "rd_polynomial_inverse.h"
#include "exact_decimal.h"
#include "fixed_pair.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Room for the longest line of the double-precision shape, with what the
// formatters may store past their end.
constexpr std::size_t kMaxDoubleLineLength = 2 * kMaxFixedDoubleLength + 4 + kMaxIntegerLength + 3;
constexpr std::size_t kLineRoom = kMaxDoubleLineLength + (kFixedDoubleSlack > kFormatSlack ? kFixedDoubleSlack : kFormatSlack);

constexpr std::uint64_t kCommaSpace = ',' | (' ' << 8);

// The integer and the line end after "a, b": with zLength above 0, the
// integer is written as the first zLength bytes of zText.
inline char* FinishDoubleLine(std::int32_t z, std::uint64_t zText, int zLength, char* out) {
    std::memcpy(out, ", ", 2);
    return FinishRecordLine(z, zText, zLength, out + 2);
}

char* FormatDoubleLine(double first, double second, int decimals, std::int32_t z, std::uint64_t zText, int zLength,
                       char* out) {
    out = FormatFixedPair(first, second, decimals, '.', kCommaSpace, 2, out);
    return FinishDoubleLine(z, zText, zLength, out);
}

// A batch's lines, "a, b, z \r\n" each, with `decimals` a constant: the
// common pair inlined, so that its constants stay in registers across the
// batch; with six decimals, two lines at a time by the wide writer where
// the processor has it and the values let it.
template <int decimals>
char* FormatDoubleLines(const double* firsts, const double* seconds, const std::int32_t* zs,
                        const std::uint64_t* zTexts, const int* zLengths, int count, char* text) {
    int i = 0;
#if defined(WGS84RD_WIDE_CODE)
    const bool wide = decimals == 6 && wide_target::HasWideCode();
#endif
    while (i < count) {
#if defined(WGS84RD_WIDE_CODE)
        if (wide) {
            i += FormatSixDecimalLinesWide(firsts + i, seconds + i, zs + i, zTexts + i, zLengths + i, count - i, text);
            if (i == count) break;
        }
#endif
        char* end = nullptr;
#if defined(__SSE2__)
        if (decimals == 6) end = fixed_pair::FormatSixDecimalPair(firsts[i], seconds[i], kCommaSpace, 2, text);
        if (decimals == 9) end = fixed_pair::FormatNineDecimalPair(firsts[i], seconds[i], '.', kCommaSpace, 2, text);
#endif
        if (end == nullptr) end = FormatFixedPair(firsts[i], seconds[i], decimals, '.', kCommaSpace, 2, text);
        text = FinishDoubleLine(zs[i], zTexts[i], zLengths[i], end);
        ++i;
    }
    return text;
}

// One line of the dialog program's conversion: counts it, notes what is
// worth a word, and adds its record (as read, before the transform) to
// `records`.
void ReadFloatLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                   bool longitudeFirst, PieceReport& report, CoordinateRecord* records, int& count) {
    const std::int64_t number = ++report.lines;
    LineFields<float> fields;
    const LineKind kind = ParseLine(first, textLast, lineLast, cut, fields);
    if (kind == LineKind::Record) {
        if (longitudeFirst) std::swap(fields.first, fields.second);
        if (!InConversionArea(fields.first, fields.second)) report.outsideArea.Note(number);
        if (fields.zSaturated) report.saturated.Note(number);
        records[count++] = {fields.first, fields.second, fields.z};
    } else if (kind == LineKind::Skipped) {
        report.skipped.Note(number);
    }
}

#if defined(__SSE2__)
// CommonLineFloats' constants: the bits below a float's in each double's
// low 32 bits; 2^31 less three below the middle pattern; 2^31 plus 7.
constexpr std::uint32_t kBelowFloatLow = static_cast<std::uint32_t>(exact_decimal::kBelowFloat);
static_assert(exact_decimal::kBelowFloat == kBelowFloatLow, "the bits below a float fit in 32");
constexpr vector_constant::FourIntegers kBelowFloatBits{{kBelowFloatLow, 0, kBelowFloatLow, 0}};
constexpr std::uint32_t kOffsetFromDoubtLane = 0x80000000u - (exact_decimal::kFloatMidpoint - 3);
constexpr vector_constant::FourIntegers kOffsetFromDoubt{
    {kOffsetFromDoubtLane, kOffsetFromDoubtLane, kOffsetFromDoubtLane, kOffsetFromDoubtLane}};
constexpr vector_constant::FourIntegers kOffsetDoubtEnd{{0x80000007u, 0x80000007u, 0x80000007u, 0x80000007u}};
#endif

// A common line's latitude and longitude (field 1 and 2 as read, or the
// other way round) as the dialog program's floats, and whether they lie
// in its area: DecimalToFloat and InConversionArea, the same bits and
// answers. Under SSE2 both values go through the lanes together, and only
// a value that DecimalToFloat's first step leaves in doubt goes to
// DecimalToFloat itself. false when one of them does not convert there.
WGS84RD_ALWAYS_INLINE bool CommonLineFloats(const CommonLine& line, bool longitudeFirst, CoordinateRecord& record,
                                            bool& inArea) {
    const int latitudeField = longitudeFirst ? 1 : 0;
#if defined(__SSE2__)
    using exact_decimal::kNegativePowersOfTen;
    const __m128d products = _mm_mul_pd(line.mantissaValues, _mm_setr_pd(kNegativePowersOfTen[line.fractionDigits[0]],
                                                                         kNegativePowersOfTen[line.fractionDigits[1]]));
    // In doubt where the bits below a float's lie within three of the
    // middle pattern: distance to three below it, unsigned, at most 6
    // (compared signed, both sides offset by 2^31).
    const __m128i offsetDistance = _mm_add_epi32(_mm_and_si128(_mm_castpd_si128(products), kBelowFloatBits.Load()),
                                                 kOffsetFromDoubt.Load());
    const __m128i inDoubt = _mm_cmplt_epi32(offsetDistance, kOffsetDoubtEnd.Load());
    if ((_mm_movemask_ps(_mm_castsi128_ps(inDoubt)) & 5) == 0) {  // the low 32 bits of each double
        __m128 floats = _mm_cvtpd_ps(products);
        if (longitudeFirst) floats = _mm_shuffle_ps(floats, floats, _MM_SHUFFLE(3, 2, 0, 1));
        inArea = InConversionArea(floats);
        _mm_storel_pi(reinterpret_cast<__m64*>(&record), floats);
        record.z = line.z;
        return true;
    }
    // The integers from their exact doubles: the vector form is the one
    // made on this path.
    const std::uint64_t mantissas[2] = {static_cast<std::uint64_t>(_mm_cvtsd_f64(line.mantissaValues)),
                                        static_cast<std::uint64_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(line.mantissaValues,
                                                                                                 line.mantissaValues)))};
#else
    const std::uint64_t* mantissas = line.mantissa;
#endif
    float latitude, longitude;
    if (!exact_decimal::DecimalToFloat(mantissas[latitudeField], line.fractionDigits[latitudeField], latitude) ||
        !exact_decimal::DecimalToFloat(mantissas[1 - latitudeField], line.fractionDigits[1 - latitudeField],
                                       longitude))
        return false;
    inArea = InConversionArea(latitude, longitude);
    record = {latitude, longitude, line.z};
    return true;
}

// Transforms the records read and writes their lines; false when no
// memory can be had for them. A record's integer is written from its text
// where zLengths has a length above 0 for it.
bool WriteFloatRecords(CoordinateRecord* records, int count, TextBuffer& out, PieceReport& report,
                       const std::uint64_t* zTexts, const int* zLengths) {
    TransformToRd(records, count);
    if (!out.Reserve(static_cast<std::size_t>(count) * kMaxLineLength + kFormatSlack)) return false;
    char* text = FormatRecordLines(records, zTexts, zLengths, count, out.end());
    out.size = static_cast<std::size_t>(text - out.data);
    report.records += count;
    return true;
}

constexpr int kBatch = 64;

// A batch of the dialog program's records, as read: a record's integer is
// written from its text where zLengths has a length above 0 for it.
struct FloatBatch {
    CoordinateRecord records[kBatch];
    std::uint64_t zTexts[kBatch];
    int zLengths[kBatch];
    int count = 0;
};

// A batch of records with doubles; `general` marks the ones for Apply.
struct DoubleBatch {
    double firsts[kBatch], seconds[kBatch], outFirsts[kBatch], outSeconds[kBatch];
    std::int32_t zs[kBatch];
    std::uint64_t zTexts[kBatch];
    int zLengths[kBatch];
    std::int64_t numbers[kBatch];
    bool general[kBatch];
    int count = 0;
    bool anyGeneral = false;
};

// A batch of records with heights: the third field as a decimal, NaN where
// a record has none (given false).
struct HeightBatch {
    DoubleBatch records;
    double heights[kBatch], outHeights[kBatch];
    bool given[kBatch], outsideGrid[kBatch];
};

// How a double batch's common lines are taken: which field is the
// latitude, and whether they go through the batch polynomial.
struct DoubleLineRule {
    bool longitudeFirst, reverse, batchPolynomial;
    ConversionArea area;
};

// The readers of a common line (common_line_wide.h).
struct NarrowReader {
    bool operator()(const char* p, CommonLine& line) const { return ReadCommonLineWithin(p, line); }
};
#if defined(WGS84RD_WIDE_CODE)
struct WideReader {
    WGS84RD_WIDE bool operator()(const char* p, CommonLine& line) const {
        return common_line_wide::ReadCommonLineWide(p, line);
    }
};
#endif

// A run of lines of the common shape from p, each read in one pass (and
// its next line's start at most 33 bytes on, before `last`), while the
// batch has room and the lines start at or before commonLast. Returns
// where the run stopped.
template <typename Reader>
WGS84RD_ALWAYS_INLINE const char* TakeCommonFloatLines(Reader read, const char* p, const char* commonLast,
                                                       bool longitudeFirst, PieceReport& report, FloatBatch& batch) {
    CommonLine fields;
    bool inArea;
    int count = batch.count;
    while (count < kBatch && p <= commonLast && read(p, fields) &&
           CommonLineFloats(fields, longitudeFirst, batch.records[count], inArea)) {
        const std::int64_t number = ++report.lines;
        if (!inArea) report.outsideArea.Note(number);
        batch.zTexts[count] = fields.zText;
        batch.zLengths[count++] = fields.zLength;
        p = fields.next;
    }
    batch.count = count;
    return p;
}

// A latitude beyond a pole or a longitude beyond the date line is no
// position, which the computed methods do not pretend to convert (the
// dialog program's own 32-bit values, read elsewhere, keep their numbers).
// Asked only of records outside the area, which every such record is. NaN
// stays what it is: no position in, no position out.
inline bool IsPosition(double latitude, double longitude) {
    return !(std::fabs(latitude) > 90.0 || std::fabs(longitude) > 180.0);
}

template <typename Reader>
WGS84RD_ALWAYS_INLINE const char* TakeCommonDoubleLines(Reader read, const char* p, const char* commonLast,
                                                        const DoubleLineRule& rule, PieceReport& report,
                                                        DoubleBatch& batch) {
#if !defined(__SSE2__)
    const int firstField = rule.longitudeFirst ? 1 : 0;
#endif
    CommonLine fields;
    int count = batch.count;
    while (count < kBatch && p <= commonLast && read(p, fields)) {
        double a, b;
        const std::int64_t number = ++report.lines;
#if defined(__SSE2__)
        // DecimalToDouble of both, one division for the two lanes (each
        // correctly rounded, as the scalar one is).
        __m128d values = _mm_div_pd(fields.mantissaValues, _mm_setr_pd(exact_decimal::kPowersOfTen[fields.fractionDigits[0]],
                                                                       exact_decimal::kPowersOfTen[fields.fractionDigits[1]]));
        if (rule.longitudeFirst) values = _mm_shuffle_pd(values, values, 1);
        a = _mm_cvtsd_f64(values);
        b = _mm_cvtsd_f64(_mm_unpackhi_pd(values, values));
        if (!rule.reverse && !rule.area.Holds(values)) {
#else
        a = exact_decimal::DecimalToDouble(fields.mantissa[firstField], fields.fractionDigits[firstField]);
        b = exact_decimal::DecimalToDouble(fields.mantissa[1 - firstField], fields.fractionDigits[1 - firstField]);
        if (!rule.reverse && !rule.area.Holds(a, b)) {
#endif
            if (!IsPosition(a, b)) {
                report.skipped.Note(number);
                p = fields.next;
                continue;
            }
            report.outsideArea.Note(number);
        }
        batch.firsts[count] = a;
        batch.seconds[count] = b;
        batch.zs[count] = fields.z;
        batch.zTexts[count] = fields.zText;
        batch.zLengths[count] = fields.zLength;
        batch.numbers[count] = number;
        batch.general[count] = !rule.batchPolynomial;
        batch.anyGeneral |= !rule.batchPolynomial;
        ++count;
        p = fields.next;
    }
    batch.count = count;
    return p;
}

// A line as this program writes its double-precision lines, the
// reverse's usual input: "D.D, D.D, D", perhaps a space, then LF, CR LF or
// a lone CR (each D a run of digits: at most 15 in a decimal, at most 9 in
// the integer), not longer than `maxHeld`. Such a line holds nothing
// else, so its fields are exactly what ParseLine reads from it (the
// decimals made doubles as the common line's are, in one correctly
// rounded division); false for every other line, which ParseLine reads.
struct WrittenLine {
    double first, second;
    std::int32_t z;
    std::uint64_t zText;  // as CommonLine's: the integer's text where zLength is above 0
    int zLength;
    const char* next;
};

// A decimal at p (before `last`) up to a byte that is no digit: its
// mantissa and decimals, and where it ends.
WGS84RD_ALWAYS_INLINE bool WrittenDecimal(const char*& p, const char* last, double& value) {
    std::uint64_t mantissa = 0;
    const char* start = p;
    while (p < last && static_cast<unsigned>(*p - '0') < 10u) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    if (p == start || p >= last || *p != '.') return false;
    const char* point = p++;
    while (p < last && static_cast<unsigned>(*p - '0') < 10u) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    const int decimals = static_cast<int>(p - point - 1);
    if (decimals == 0 || (point - start) + decimals > 15) return false;
    value = exact_decimal::DecimalToDouble(mantissa, decimals);
    return true;
}

#if defined(__SSE2__)
// The bytes ReadWrittenLineWithin may read: 17 before the line, 72 from its start.
constexpr std::ptrdiff_t kWrittenLineBefore = 17;
constexpr std::ptrdiff_t kWrittenLineReach = 72;

// ReadWrittenLine where those bytes may be read: SSE2 marks the digits of
// the line's first 64 bytes, the marks between the runs are found from the
// mask, and both decimals' digits are read sixteen at a time, as the
// common line's are.
WGS84RD_ALWAYS_INLINE bool ReadWrittenLineWithin(const char* p, std::size_t maxHeld, WrittenLine& line) {
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i digitZero = _mm_set1_epi8('0');
    std::uint64_t digits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i distance =
            _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), digitZero);
        digits |= std::uint64_t{static_cast<unsigned>(
                      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(distance, nine), distance)))}
                  << (16 * k);
    }
    // The first byte that is no digit from `from` on (63 at most: a line
    // that long is not this shape). A mark past the mask says 63 too, which
    // no later check takes for a mark of this shape.
    const std::uint64_t others = ~digits | (std::uint64_t{1} << 63);
    auto nextOther = [others](int from) { return from > 63 ? 63 : from + __builtin_ctzll(others >> from); };
    const int point1 = nextOther(0);
    if (point1 == 0 || p[point1] != '.') return false;
    const int comma1 = nextOther(point1 + 1);
    if (comma1 == point1 + 1 || p[comma1] != ',' || p[comma1 + 1] != ' ') return false;
    const int start2 = comma1 + 2;
    const int point2 = nextOther(start2);
    if (point2 == start2 || p[point2] != '.') return false;
    const int comma2 = nextOther(point2 + 1);
    if (comma2 == point2 + 1 || p[comma2] != ',' || p[comma2 + 1] != ' ') return false;
    const int zStart = comma2 + 2;
    const int zEnd = nextOther(zStart);
    const int zDigits = zEnd - zStart;
    if (zDigits <= 0 || zDigits > 8 || comma1 > 16 || comma2 - start2 > 16) return false;
    const int at = zEnd + (p[zEnd] == ' ' ? 1 : 0);
    if (static_cast<std::size_t>(at) > maxHeld) return false;
    if (p[at] == '\n') {
        line.next = p + at + 1;
    } else if (p[at] == '\r') {
        line.next = p + at + (p[at + 1] == '\n' ? 2 : 1);
    } else {
        return false;
    }
    using number_syntax::RightAlignedDigits;
    const int fraction1 = comma1 - point1 - 1, fraction2 = comma2 - point2 - 1;
    const __m128d mantissas = number_syntax::SixteenDigitDoubles(
        RightAlignedDigits(p + comma1, fraction1, comma1 - 1), RightAlignedDigits(p + comma2, fraction2, comma2 - start2 - 1));
    // DecimalToDouble of both, one division for the two lanes (each
    // correctly rounded, as the scalar one is).
    const __m128d values = _mm_div_pd(mantissas, _mm_setr_pd(exact_decimal::kPowersOfTen[fraction1],
                                                             exact_decimal::kPowersOfTen[fraction2]));
    line.first = _mm_cvtsd_f64(values);
    line.second = _mm_cvtsd_f64(_mm_unpackhi_pd(values, values));
    const char* zFirst = p + zStart;
    std::memcpy(&line.zText, zFirst, 8);
    line.zLength = (*zFirst != '0' || zDigits == 1) ? zDigits : 0;
    line.z = line.zLength != 0 ? 0 : static_cast<std::int32_t>(number_syntax::DigitsValue(zFirst, zDigits));
    return true;
}
#endif

WGS84RD_ALWAYS_INLINE bool ReadWrittenLine(const char* p, const char* last, std::size_t maxHeld, WrittenLine& line) {
    const char* start = p;
    if (!WrittenDecimal(p, last, line.first) || last - p < 2 || p[0] != ',' || p[1] != ' ') return false;
    p += 2;
    if (!WrittenDecimal(p, last, line.second) || last - p < 2 || p[0] != ',' || p[1] != ' ') return false;
    p += 2;
    const char* zFirst = p;
    std::uint32_t z = 0;
    while (p < last && static_cast<unsigned>(*p - '0') < 10u && p - zFirst < 10) z = z * 10 + static_cast<unsigned>(*p++ - '0');
    const int zDigits = static_cast<int>(p - zFirst);
    if (zDigits == 0 || zDigits > 9) return false;
    if (p < last && *p == ' ') ++p;
    if (p >= last || static_cast<std::size_t>(p - start) > maxHeld) return false;
    if (*p == '\n') {
        line.next = p + 1;
    } else if (*p == '\r') {
        line.next = p + 1 < last && p[1] == '\n' ? p + 2 : p + 1;
    } else {
        return false;
    }
    line.z = static_cast<std::int32_t>(z);
    // The integer written from its text when it is what FormatInteger writes.
    line.zLength = zDigits <= 8 && (*zFirst != '0' || zDigits == 1) ? zDigits : 0;
    line.zText = 0;
    if (line.zLength != 0) std::memcpy(&line.zText, zFirst, static_cast<std::size_t>(zDigits));
    return true;
}

// Each run once with each reader: the wide one where the processor has it.
const char* TakeCommonFloatLinesNarrow(const char* p, const char* commonLast, bool longitudeFirst,
                                       PieceReport& report, FloatBatch& batch) {
    return TakeCommonFloatLines(NarrowReader{}, p, commonLast, longitudeFirst, report, batch);
}
const char* TakeCommonDoubleLinesNarrow(const char* p, const char* commonLast, DoubleLineRule rule,
                                        PieceReport& report, DoubleBatch& batch) {
    return TakeCommonDoubleLines(NarrowReader{}, p, commonLast, rule, report, batch);
}
#if defined(WGS84RD_WIDE_CODE)
WGS84RD_WIDE __attribute__((flatten)) const char* TakeCommonFloatLinesWide(const char* p, const char* commonLast,
                                                                           bool longitudeFirst, PieceReport& report,
                                                                           FloatBatch& batch) {
    return TakeCommonFloatLines(WideReader{}, p, commonLast, longitudeFirst, report, batch);
}
WGS84RD_WIDE __attribute__((flatten)) const char* TakeCommonDoubleLinesWide(const char* p, const char* commonLast,
                                                                            DoubleLineRule rule,
                                                                            PieceReport& report, DoubleBatch& batch) {
    return TakeCommonDoubleLines(WideReader{}, p, commonLast, rule, report, batch);
}
#endif

// The run readers this processor takes: chosen once per conversion of a
// piece, so that the batch loops call one of them without asking again.
using FloatLinesTaker = const char* (*)(const char*, const char*, bool, PieceReport&, FloatBatch&);
using DoubleLinesTaker = const char* (*)(const char*, const char*, DoubleLineRule, PieceReport&, DoubleBatch&);

FloatLinesTaker FloatLinesTakerHere() {
#if defined(WGS84RD_WIDE_CODE)
    if (wide_target::HasWideCode()) return TakeCommonFloatLinesWide;
#endif
    return TakeCommonFloatLinesNarrow;
}

DoubleLinesTaker DoubleLinesTakerHere() {
#if defined(WGS84RD_WIDE_CODE)
    if (wide_target::HasWideCode()) return TakeCommonDoubleLinesWide;
#endif
    return TakeCommonDoubleLinesNarrow;
}

}  // namespace

std::ptrdiff_t LineFormat::Start(const char* first, const char* last, bool atEnd, TextBuffer&, PieceReport&,
                                 FormatProblem& problem, std::size_t maxHeldLine) {
    maxHeldLine_ = maxHeldLine;
    const std::size_t have = static_cast<std::size_t>(last - first);
    if (have < 2 && !atEnd) return kNeedMoreInput;
    // Read as bytes, UTF-16 text would be lines of nothing: an empty output
    // reported as a success.
    if (StartsAsUtf16(first, last)) {
        SetLineProblem(problem, LineProblem::Utf16);
        return kFailed;
    }
    // A UTF-8 byte-order mark (as "CSV UTF-8" exports write) is no text.
    const std::size_t compared = std::min<std::size_t>(have, 3);
    if (std::memcmp(first, kByteOrderMark, compared) != 0) return 0;
    if (have >= 3) return 3;
    return atEnd ? 0 : kNeedMoreInput;
}

// After the last LF, or after the last CR that is not the final byte (a
// final CR may be the first half of a CR LF).
const char* LineFormat::CompleteRecordsEnd(const char* first, const char* last) const {
    for (const char* p = last; p > first;) {
        --p;
        if (*p == '\n') return p + 1;
        if (*p == '\r' && p + 1 < last) return p + 1;
    }
    return nullptr;
}

void LineFormat::SplitPieces(const char* first, const char* last, int count, const char** bounds) const {
    const char* pieceFirst = first;
    for (int i = 1; i < count; ++i) {
        const char* target = first + (last - first) * i / count;
        // The line start at or after the target.
        const char* start = target <= pieceFirst ? pieceFirst : FindLineEnd(target - 1, last).next;
        // FindLineEnd from target - 1 lands after the line end that holds
        // or follows it; a line end just before target is found at once.
        bounds[i] = start;
        pieceFirst = start;
    }
    bounds[count] = last;
}

bool LineFormat::ConvertLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                             TextBuffer& out, PieceReport& report) const {
    if (transform_ == nullptr) {
        CoordinateRecord record;
        int count = 0;
        ReadFloatLine(first, textLast, lineLast, cut, longitudeFirst_, report, &record, count);
        const std::uint64_t zText = 0;
        const int zLength = 0;  // the integer written from its value
        return WriteFloatRecords(&record, count, out, report, &zText, &zLength);
    }

    if (transform_->options().heights)
        return ConvertHeightLine(*transform_, first, textLast, lineLast, cut, out, report);
    const std::int64_t line = ++report.lines;
    if (!out.Reserve(kLineRoom)) return false;
    LineFields<double> fields;
    const LineKind kind = ParseLine(first, textLast, lineLast, cut, fields);
    if (kind != LineKind::Record) {
        if (kind == LineKind::Skipped) report.skipped.Note(line);
        return true;
    }
    if (longitudeFirst_) std::swap(fields.first, fields.second);
    const bool reverse = transform_->options().reverse;
    if (!reverse && !IsPosition(fields.first, fields.second)) {
        report.skipped.Note(line);
        return true;
    }
    double a, b;
    if (!transform_->Apply(fields.first, fields.second, a, b)) report.outsideGrid.Note(line);
    const bool inArea = reverse ? transform_->InArea(a, b) : transform_->InArea(fields.first, fields.second);
    if (!inArea) report.outsideArea.Note(line);
    if (fields.zSaturated) report.saturated.Note(line);
    out.size = static_cast<std::size_t>(FormatDoubleLine(a, b, reverse ? 9 : 6, fields.z, 0, 0, out.end()) - out.data);
    ++report.records;
    return true;
}

bool LineFormat::ConvertPiece(const char* first, const char* last, TextBuffer& sharedOut,
                              PieceReport& sharedReport) const {
    // The buffers and reports of the pieces lie side by side: working on
    // copies keeps the workers off each other's cache lines.
    TextBuffer out;
    out.Swap(sharedOut);
    PieceReport report = sharedReport;
    const bool converted = ConvertLines(first, last, out, report);
    out.Swap(sharedOut);
    sharedReport = report;
    return converted;
}

bool LineFormat::ConvertLines(const char* first, const char* last, TextBuffer& out, PieceReport& report) const {
    auto convertLongLine = [&](const char* p, const LineBounds& line) {
        const char* held = p + maxHeldLine_;
        const bool restHasText = !std::all_of(held, line.lineLast, IsBlankByte);
        return ConvertLongLine(p, held, restHasText, out, report);
    };
    // Lines of the common shape are read in one pass (ReadCommonLine) at
    // the line starts where it may read all it needs; the rest, and every
    // line when lines are held to fewer bytes than it looks at, are found
    // and read by the general rules.
    const bool common = maxHeldLine_ >= static_cast<std::size_t>(kCommonLineWindow) &&
                        last - first >= kCommonLineBefore + kCommonLineReach;
    const char* commonFirst = common ? first + kCommonLineBefore : last;
    const char* commonLast = common ? last - kCommonLineReach : first;
    if (transform_ != nullptr && transform_->options().heights)
        return ConvertHeightLines(first, last, commonFirst, commonLast, out, report);
    if (transform_ != nullptr) return ConvertDoubleLines(first, last, commonFirst, commonLast, out, report);

    // The dialog program's conversion a batch of lines at a time: read,
    // then transform the batch's records together (the same operations on
    // each, so the same bits), then write them, each step in a tight loop.
    const FloatLinesTaker takeCommonLines = FloatLinesTakerHere();
    FloatBatch batch;
    for (const char* p = first; p < last;) {
        batch.count = 0;
        bool longLine = false;
        LineBounds line{};
        while (batch.count < kBatch && p < last) {
            if (p >= commonFirst) {
                p = takeCommonLines(p, commonLast, longitudeFirst_, report, batch);
                if (batch.count == kBatch) break;
            }
            line = FindLineEnd(p, last);
            if (static_cast<std::size_t>(line.lineLast - p) > maxHeldLine_) {
                longLine = true;
                break;
            }
            batch.zLengths[batch.count] = 0;
            ReadFloatLine(p, line.textLast, line.lineLast, nullptr, longitudeFirst_, report, batch.records,
                          batch.count);
            p = line.next;
        }
        if (!WriteFloatRecords(batch.records, batch.count, out, report, batch.zTexts, batch.zLengths)) return false;
        if (longLine) {
            if (!convertLongLine(p, line)) return false;
            p = line.next;
        }
    }
    return true;
}

bool LineFormat::ConvertDoubleLines(const char* first, const char* last, const char* commonFirst,
                                    const char* commonLast, TextBuffer& out, PieceReport& report) const {
    const TransformOptions& options = transform_->options();
    const bool reverse = options.reverse;
    const ConversionArea area = transform_->area();  // a copy: the calls in the loop cannot change it
    // By a method with formulas for many at once (the polynomial's), the
    // lines read in one pass go through them as a batch (forward as Apply
    // does for finite values); in reverse every record does (the batch
    // inverse gives Apply's bits, and NaN for what is no number, as Apply
    // does). Every other record goes through Apply.
    const PointBatch* const batchFormulas = options.batch;
    const bool polynomial = batchFormulas != nullptr;
    const DoubleLineRule rule{longitudeFirst_, reverse, polynomial, area};
    const DoubleLinesTaker takeCommonLines = DoubleLinesTakerHere();
    DoubleBatch batch;
    bool writtenRun = false;
    // A written line in one pass where its bytes around it may be read.
    auto readWritten = [&](const char* at, WrittenLine& written) {
#if defined(__SSE2__)
        if (at - first >= kWrittenLineBefore && last - at >= kWrittenLineReach)
            return ReadWrittenLineWithin(at, maxHeldLine_, written);
#endif
        return ReadWrittenLine(at, last, maxHeldLine_, written);
    };
    for (const char* p = first; p < last;) {
        batch.count = 0;
        batch.anyGeneral = false;
        bool longLine = false;
        LineBounds line{};
        while (batch.count < kBatch && p < last) {
            // After a line of the written shape the next is most likely
            // one too: the common shape is asked for only when it is not.
            WrittenLine written;
            bool isWritten = false;
            if (writtenRun) {
                isWritten = readWritten(p, written);
                writtenRun = isWritten;
            }
            // A run of lines of the common shape, as in ConvertLines.
            if (!isWritten && p >= commonFirst) {
                p = takeCommonLines(p, commonLast, rule, report, batch);
                if (batch.count == kBatch) break;
            }
            if (isWritten || readWritten(p, written)) {
                writtenRun = true;
                const std::int64_t number = ++report.lines;
                if (longitudeFirst_) std::swap(written.first, written.second);
                if (!reverse && !area.Holds(written.first, written.second)) {
                    if (!IsPosition(written.first, written.second)) {
                        report.skipped.Note(number);
                        p = written.next;
                        continue;
                    }
                    report.outsideArea.Note(number);
                }
                const int i = batch.count++;
                batch.firsts[i] = written.first;
                batch.seconds[i] = written.second;
                batch.zs[i] = written.z;
                batch.zTexts[i] = written.zText;
                batch.zLengths[i] = written.zLength;
                batch.numbers[i] = number;
                const bool general = !polynomial;  // finite: the batch gives Apply's bits
                batch.general[i] = general;
                batch.anyGeneral |= general;
                p = written.next;
                continue;
            }
            line = FindLineEnd(p, last);
            if (static_cast<std::size_t>(line.lineLast - p) > maxHeldLine_) {
                longLine = true;
                break;
            }
            const std::int64_t number = ++report.lines;
            LineFields<double> parsed;
            const LineKind kind = ParseLine(p, line.textLast, line.lineLast, nullptr, parsed);
            p = line.next;
            if (kind != LineKind::Record) {
                if (kind == LineKind::Skipped) report.skipped.Note(number);
                continue;
            }
            if (longitudeFirst_) std::swap(parsed.first, parsed.second);
            if (!reverse && !area.Holds(parsed.first, parsed.second)) {
                if (!IsPosition(parsed.first, parsed.second)) {
                    report.skipped.Note(number);
                    continue;
                }
                report.outsideArea.Note(number);
            }
            if (parsed.zSaturated) report.saturated.Note(number);
            const int i = batch.count++;
            batch.firsts[i] = parsed.first;
            batch.seconds[i] = parsed.second;
            batch.zs[i] = parsed.z;
            batch.zLengths[i] = 0;
            batch.numbers[i] = number;
            const bool general = !(polynomial && reverse);
            batch.general[i] = general;
            batch.anyGeneral |= general;
        }
        const int count = batch.count;
        if (rule.batchPolynomial) {
            if (reverse)
                batchFormulas->inverse(batch.firsts, batch.seconds, batch.outFirsts, batch.outSeconds, count);
            else
                batchFormulas->forward(batch.firsts, batch.seconds, batch.outFirsts, batch.outSeconds, count);
        }
        if (batch.anyGeneral && transform_->HasBatch()) {
            // Every record of the batch is general here: the method's own batch.
            transform_->ApplyBatch(batch.firsts, batch.seconds, nullptr, batch.outFirsts, batch.outSeconds, nullptr,
                                   nullptr, count);
            batch.anyGeneral = false;
        }
        for (int i = 0; batch.anyGeneral && i < count; ++i) {
            if (!batch.general[i]) continue;
            if (!transform_->Apply(batch.firsts[i], batch.seconds[i], batch.outFirsts[i], batch.outSeconds[i]))
                report.outsideGrid.Note(batch.numbers[i]);
        }
        for (int i = 0; reverse && i < count; ++i)
            if (!area.Holds(batch.outFirsts[i], batch.outSeconds[i])) report.outsideArea.Note(batch.numbers[i]);
        if (!out.Reserve(static_cast<std::size_t>(count) * kLineRoom)) return false;
        char* text = out.end();
        text = reverse ? FormatDoubleLines<9>(batch.outFirsts, batch.outSeconds, batch.zs, batch.zTexts,
                                              batch.zLengths, count, text)
                       : FormatDoubleLines<6>(batch.outFirsts, batch.outSeconds, batch.zs, batch.zTexts,
                                              batch.zLengths, count, text);
        out.size = static_cast<std::size_t>(text - out.data);
        report.records += count;
        if (longLine) {
            const char* held = p + maxHeldLine_;
            const bool restHasText = !std::all_of(held, line.lineLast, IsBlankByte);
            if (!ConvertLongLine(p, held, restHasText, out, report)) return false;
            p = line.next;
        }
    }
    return true;
}

// A line of heights as they are usually written, "D.D,D.D,H" (each comma
// perhaps followed by a space, H a decimal or an integer, perhaps negative,
// perhaps followed by a space) then LF, CR LF or a lone CR, not longer
// than `maxHeld`, each number of at most 15 digits. Such a line holds
// nothing else, so its fields are exactly what ParseHeightLine reads from
// it (each decimal one correctly rounded division of its exact mantissa,
// as the scanner's value); false for every other line, which
// ParseHeightLine reads.
struct HeightShapeLine {
    double first, second, height;
    const char* next;
    // Whether the common shape would take it too (no space, an integer
    // height): a run of such lines is for the common shape's reader.
    bool common;
};

WGS84RD_ALWAYS_INLINE bool ShapeDigits(const char*& p, const char* last, std::uint64_t& mantissa, int& digits) {
    const char* start = p;
    while (p < last && static_cast<unsigned>(*p - '0') < 10u) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    digits += static_cast<int>(p - start);
    return p != start && digits <= 15;
}

// [-]D[.D] up to the byte after it; `point` whether the point is required,
// `integer` whether it was an integer without a sign.
WGS84RD_ALWAYS_INLINE bool ShapeNumber(const char*& p, const char* last, bool point, double& value, bool& integer) {
    const bool negative = !point && p < last && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    int digits = 0;
    if (!ShapeDigits(p, last, mantissa, digits)) return false;
    int decimals = 0;
    if (p < last && *p == '.') {
        ++p;
        const int before = digits;
        if (!ShapeDigits(p, last, mantissa, digits)) return false;
        decimals = digits - before;
    } else if (point) {
        return false;
    }
    value = exact_decimal::DecimalToDouble(mantissa, decimals);
    if (negative) value = -value;
    integer = !negative && decimals == 0;
    return true;
}

WGS84RD_ALWAYS_INLINE bool ShapeSeparator(const char*& p, const char* last, bool& spaced) {
    if (p >= last || *p != ',') return false;
    ++p;
    if (p < last && *p == ' ') {
        ++p;
        spaced = true;
    }
    return true;
}

WGS84RD_ALWAYS_INLINE bool ReadHeightShapeLine(const char* p, const char* last, std::size_t maxHeld,
                                               HeightShapeLine& line) {
    const char* start = p;
    bool spaced = false, unused, integer;
    if (!ShapeNumber(p, last, true, line.first, unused) || !ShapeSeparator(p, last, spaced) ||
        !ShapeNumber(p, last, true, line.second, unused) || !ShapeSeparator(p, last, spaced) ||
        !ShapeNumber(p, last, false, line.height, integer))
        return false;
    if (p < last && *p == ' ') {
        ++p;
        spaced = true;
    }
    line.common = integer && !spaced;
    if (p >= last || static_cast<std::size_t>(p - start) > maxHeld) return false;
    if (*p == '\n') {
        line.next = p + 1;
    } else if (*p == '\r') {
        line.next = p + 1 < last && p[1] == '\n' ? p + 2 : p + 1;
    } else {
        return false;
    }
    return true;
}

bool LineFormat::ConvertHeightLines(const char* first, const char* last, const char* commonFirst,
                                    const char* commonLast, TextBuffer& out, PieceReport& report) const {
    const bool reverse = transform_->options().reverse;
    // The lines of the common shape hold an integer height (its digits
    // its value, as the scanner reads it); longitude first has never
    // applied to heights' lines.
    const DoubleLineRule rule{false, reverse, false, transform_->area()};
    const DoubleLinesTaker takeCommonLines = DoubleLinesTakerHere();
    HeightBatch batch;
    DoubleBatch& records = batch.records;
    bool shapeRun = false;
    for (const char* p = first; p < last;) {
        records.count = 0;
        bool longLine = false;
        LineBounds line{};
        while (records.count < kBatch && p < last) {
            // After a line of heights with decimals the next is most likely
            // one too: the common shape is asked for only when it is not.
            HeightShapeLine shaped;
            bool isShaped = false;
            if (shapeRun) {
                isShaped = ReadHeightShapeLine(p, last, maxHeldLine_, shaped);
                shapeRun = isShaped;
            }
            if (!isShaped && p >= commonFirst) {
                const int before = records.count;
                p = takeCommonLines(p, commonLast, rule, report, records);
                for (int i = before; i < records.count; ++i) {
                    const int digits = records.zLengths[i];
                    batch.heights[i] = digits != 0 ? static_cast<double>(number_syntax::DigitsValue(
                                                         reinterpret_cast<const char*>(&records.zTexts[i]), digits))
                                                   : static_cast<double>(records.zs[i]);
                    batch.given[i] = true;
                }
                if (records.count == kBatch) break;
            }
            HeightLineFields parsed;
            std::int64_t number;
            if (isShaped || ReadHeightShapeLine(p, last, maxHeldLine_, shaped)) {
                shapeRun = !shaped.common;
                number = ++report.lines;
                parsed = {shaped.first, shaped.second, shaped.height, true};
                p = shaped.next;
            } else {
                line = FindLineEnd(p, last);
                if (static_cast<std::size_t>(line.lineLast - p) > maxHeldLine_) {
                    longLine = true;
                    break;
                }
                number = ++report.lines;
                const LineKind kind = ParseHeightLine(p, line.textLast, line.lineLast, nullptr, parsed);
                p = line.next;
                if (kind != LineKind::Record) {
                    if (kind == LineKind::Skipped) report.skipped.Note(number);
                    continue;
                }
            }
            // Beyond a pole or the date line is no position.
            if (!reverse && !IsPosition(parsed.first, parsed.second)) {
                report.skipped.Note(number);
                continue;
            }
            if (!reverse && !rule.area.Holds(parsed.first, parsed.second)) report.outsideArea.Note(number);
            const int i = records.count++;
            records.firsts[i] = parsed.first;
            records.seconds[i] = parsed.second;
            records.numbers[i] = number;
            batch.heights[i] = parsed.hasHeight ? parsed.height : std::numeric_limits<double>::quiet_NaN();
            batch.given[i] = parsed.hasHeight;
        }
        const int count = records.count;
        transform_->ApplyBatch(records.firsts, records.seconds, batch.heights, records.outFirsts, records.outSeconds,
                               batch.outHeights, batch.outsideGrid, count);
        if (!out.Reserve(static_cast<std::size_t>(count) * kHeightLineRoom)) return false;
        char* text = out.end();
        for (int i = 0; i < count; ++i) {
            const std::int64_t number = records.numbers[i];
            if (batch.outsideGrid[i]) report.outsideGrid.Note(number);
            if (reverse && !rule.area.Holds(records.outFirsts[i], records.outSeconds[i]))
                report.outsideArea.Note(number);
            if (!batch.given[i]) {
                report.noHeight.Note(number);
            } else if (batch.outHeights[i] != batch.outHeights[i]) {
                report.outsideGeoid.Note(number);
            }
            text = WriteHeightLine(records.outFirsts[i], records.outSeconds[i], batch.outHeights[i], reverse, text);
        }
        out.size = static_cast<std::size_t>(text - out.data);
        report.records += count;
        if (longLine) {
            const char* held = p + maxHeldLine_;
            const bool restHasText = !std::all_of(held, line.lineLast, IsBlankByte);
            if (!ConvertLongLine(p, held, restHasText, out, report)) return false;
            p = line.next;
        }
    }
    return true;
}

bool LineFormat::ConvertLongLine(const char* first, const char* last, bool restHasText, TextBuffer& out,
                                 PieceReport& report) const {
    // The kept part holds no line end; a zero byte in it ends the text
    // there, and a number that runs to its end is cut.
    const char* zero = static_cast<const char*>(std::memchr(first, '\0', static_cast<std::size_t>(last - first)));
    const char* textLast = zero == nullptr ? last : zero;
    const PieceReport before = report;
    if (!ConvertLine(first, textLast, last, zero == nullptr ? last : nullptr, out, report)) return false;
    // A line whose kept part is blank but whose rest is not is skipped.
    if (restHasText && report.records == before.records && report.skipped.count == before.skipped.count)
        report.skipped.Note(report.lines);
    return true;
}
