// The CSV rows' common case in batches: rows of at most 126 bytes without
// a quote, with every header cell present, whose latitude and longitude
// are plain numbers within ±90 and ±180, converted by the polynomial. One
// pass of SSE2 masks over a row's first 64 bytes finds its separators and
// line break, and a second over the next 64 where the row is longer (a
// spreadsheet export of a few text columns beside the numbers is); the
// batch's positions go through the polynomial together; each row is
// copied with 16-byte stores and its two cells appended, two rows' numbers
// made at once (csv_fixed3.h). The first row that is
// anything else ends the run, and ConvertPiece's general reading takes
// it, so each row's output is the same bytes whichever reads it.
#include "csv_format.h"

#include <cmath>
#include <cstring>

#include "csv_fixed3.h"
#include "csv_rows.h"
#include "double_format.h"
#include "exact_decimal.h"
#include "inlining.h"
#include "number_syntax.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the loader can pick a function's version by the processor
// (glibc's ifunc on x86-64), the rows get one for x86-64-v3 (AVX2, BMI)
// as well: the same SSE2 operations and IEEE double arithmetic in
// three-operand encodings, which spare the register copies, and bit
// clears in one instruction. The build contracts nothing into a fused
// multiply-add in either version, so the bytes out are the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define WGS84RD_ROWS_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WGS84RD_ROWS_CLONES
#endif

namespace {

constexpr int kHalf = 64;        // the bytes one pass of masks covers
constexpr int kWindow = 128;     // the bytes a row's masks may cover: two passes
constexpr int kColumns = 64;     // the cells a row's bounds are found for
constexpr int kBatchRows = 64;   // the rows that go through the polynomial together

#if defined(__SSE2__)
// Which of the 64 bytes at p are the separator, and which may end the
// row's plain part: every byte up to '"' (line breaks, the quote, and a
// few that are text: space, tab, '!', controls, and such a separator).
inline void RowMasks(const char* p, __m128i separator, std::uint64_t& separators, std::uint64_t& stops) {
    const __m128i quote = _mm_set1_epi8('"');
    std::uint64_t s = 0, e = 0;
    for (int k = 0; k < kHalf / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i upToQuote = _mm_cmpeq_epi8(_mm_min_epu8(v, quote), v);
        s |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, separator)))} << (16 * k);
        e |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(upToQuote))} << (16 * k);
    }
    separators = s;
    stops = e;
}

inline int LowestBit(std::uint64_t mask) {
#if defined(__GNUC__)
    return __builtin_ctzll(mask);
#else
    int n = 0;
    while ((mask & 1u) == 0) mask >>= 1, ++n;
    return n;
#endif
}

// A cell [first, last) of [-]digits[mark digits], at most 15 digits and
// nothing else (the 16 bytes from its start readable): its sign, digits
// and how many follow the mark (all of them when it has none).
inline bool PlainNumberShape(const char* first, const char* last, char mark, bool& negative, int& digits,
                             int& decimals) {
    negative = *first == '-';
    first += negative ? 1 : 0;
    const int length = static_cast<int>(last - first);
    if (static_cast<unsigned>(length - 1) >= 16u) return false;
    const __m128i distance = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)), _mm_set1_epi8('0'));
    const unsigned digitMask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(distance, _mm_set1_epi8(9)), distance)));
    const unsigned inCell = (1u << length) - 1;
    const unsigned others = ~digitMask & inCell;
    if (others == 0) {
        digits = decimals = length;
        return length <= 15;
    }
    // One mark, with digits on both sides: one bit, neither the first nor the last.
    const unsigned inside = (inCell >> 1) & ~1u;
    const int at = csv::LowestSetBit(others);
    digits = length - 1;
    decimals = length - 1 - at;
    return ((others & (others - 1)) | (others & ~inside)) == 0 && first[at] == mark;
}

// A long row's bytes after its first 64, kept out of the short rows' loop.
WGS84RD_NOINLINE void CopyRowTail(char* to, const char* from) {
    for (int k = kHalf / 16; k < kWindow / 16; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k)));
}

// The row's first 64 bytes, and its next 64 when it is longer.
inline void CopyRow(char* to, const char* from, int length) {
    for (int k = 0; k < kHalf / 16; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k)));
    if (length > kHalf) CopyRowTail(to, from);
}

// The row's end at or after byte 64 of p, by 16 bytes at a time until
// one holds it: -1 when the window's last 64 bytes hold none. Adds the
// separators up to it to `separators` (bit i for byte 64 + i).
inline int RowEndBeyondHalf(const char* p, __m128i separator, std::uint64_t& separators) {
    const __m128i quote = _mm_set1_epi8('"');
    for (int k = 0; k < kHalf / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kHalf + 16 * k));
        const __m128i upToQuote = _mm_cmpeq_epi8(_mm_min_epu8(v, quote), v);
        separators |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, separator)))}
                      << (16 * k);
        for (unsigned left = static_cast<unsigned>(_mm_movemask_epi8(upToQuote)); left != 0; left &= left - 1) {
            const int at = kHalf + 16 * k + LowestBit(left);
            if (p[at] == '\n' || p[at] == '\r' || p[at] == '"') return at;
        }
    }
    return -1;
}
#endif

}  // namespace

bool CsvFormat::TakesPlainRows() const {
#if defined(__SSE2__)
    // A separator that is a line break or a quote (which the options
    // refuse) would read differently here.
    if (separator_ == '\n' || separator_ == '\r' || separator_ == '"') return false;
    return kind_ == csv::PositionKind::Geographic && transform_.options().batch != nullptr &&
           height_ < 0 && wkt_ < 0 && !options_.flagColumn && !quoteNumbers_ && latitude_ >= 0 && longitude_ >= 0 &&
           latitude_ < kColumns && longitude_ < kColumns && headerCells_ <= kColumns && maxHeldLine_ >= kWindow;
#else
    return false;
#endif
}

WGS84RD_ROWS_CLONES bool CsvFormat::ConvertPlainRows(const char*& row, const char* first, const char* last,
                                                     TextBuffer& out, std::int64_t& lines, PieceReport& piece) const {
#if defined(__SSE2__)
    const __m128i separator = _mm_set1_epi8(separator_);
    // Locals, which the output's stores cannot change.
    const char separatorByte = separator_;
    const char markByte = decimalMark_;
    const int latitudeColumn = static_cast<int>(latitude_);
    const int longitudeColumn = static_cast<int>(longitude_);
    // The cells up to the later of the two are read, and a row needs as
    // many as the header has.
    int lastColumn = latitudeColumn > longitudeColumn ? latitudeColumn : longitudeColumn;
    if (headerCells_ - 1 > lastColumn) lastColumn = static_cast<int>(headerCells_ - 1);
    const char* p = row;
    // The masks read up to 128 bytes from the row's start, the numbers 16
    // from a cell's start and 17 before its end.
    if (p - first < 17 || last - first < kWindow + 16) return true;
    const char* const lastWindow = last - (kWindow + 16);  // the last row start whose bytes can all be read
    for (;;) {
        const char* starts[kBatchRows + 1];  // and the next row's, after the last
        int textLengths[kBatchRows];
        double latitude[kBatchRows], longitude[kBatchRows], x[kBatchRows], y[kBatchRows];
        int n = 0;
        for (; n < kBatchRows && p <= lastWindow; ++n) {
            std::uint64_t separators, stops, separatorsHigh = 0;
            RowMasks(p, separator, separators, stops);
            // The row's end, a byte before the window's last so that a
            // CR LF is seen whole; not a quote; not a blank line. Its
            // first 64 bytes first; the next 64 only for a longer row.
            int end = -1;
            for (std::uint64_t left = stops; left != 0; left &= left - 1) {
                const int at = LowestBit(left);
                if (p[at] == '\n' || p[at] == '\r' || p[at] == '"') {
                    end = at;
                    break;
                }
            }
            if (end < 0) {
                end = RowEndBeyondHalf(p, separator, separatorsHigh);
                if (end < 0) goto batchEnd;
            }
            if (end == 0 || end >= kWindow - 1 || p[end] == '"') break;
            // bounds[k + 1]: where cell k ends, at its separator, or at the
            // row's end for the last cell, or 127 for a cell the row has
            // not; bounds[0] = -1, so that cell k starts at bounds[k] + 1.
            // Cells up to the header's count must be there: fewer get
            // padding, the general reading's.
            int bounds[kColumns + 1];
            bounds[0] = -1;
            if (end < kHalf) {
                std::uint64_t cellEnds = (separators & ((std::uint64_t{1} << end) - 1)) | (std::uint64_t{1} << end);
                for (int column = 0; column <= lastColumn; ++column) {
                    bounds[column + 1] = LowestBit(cellEnds | (std::uint64_t{1} << 63));
                    cellEnds &= cellEnds - 1;
                }
            } else {
                // The first 64 bytes' separators, then the rest's; each
                // step clears the lowest bit of the half it came from.
                std::uint64_t cellEnds = separators;
                std::uint64_t cellEndsHigh = (separatorsHigh & ((std::uint64_t{1} << (end - kHalf)) - 1)) |
                                             (std::uint64_t{1} << (end - kHalf));
                for (int column = 0; column <= lastColumn; ++column) {
                    const bool low = cellEnds != 0;
                    bounds[column + 1] =
                        low ? LowestBit(cellEnds) : kHalf + LowestBit(cellEndsHigh | (std::uint64_t{1} << 63));
                    cellEndsHigh &= cellEndsHigh - (low ? 0 : 1);
                    cellEnds &= cellEnds - 1;
                }
            }
            if (bounds[lastColumn + 1] > end) break;
            const char* latitudeFirst = p + bounds[latitudeColumn] + 1;
            const char* longitudeFirst = p + bounds[longitudeColumn] + 1;
            const char* latitudeLast = p + bounds[latitudeColumn + 1];
            const char* longitudeLast = p + bounds[longitudeColumn + 1];
            bool negativeLatitude, negativeLongitude;
            int digitsLatitude, decimalsLatitude, digitsLongitude, decimalsLongitude;
            if (!PlainNumberShape(latitudeFirst, latitudeLast, markByte, negativeLatitude, digitsLatitude,
                                  decimalsLatitude) ||
                !PlainNumberShape(longitudeFirst, longitudeLast, markByte, negativeLongitude,
                                  digitsLongitude, decimalsLongitude))
                break;
            std::uint64_t mantissas[2];
            number_syntax::SixteenDigitValues(
                number_syntax::RightAlignedDigits(latitudeLast, decimalsLatitude, digitsLatitude),
                number_syntax::RightAlignedDigits(longitudeLast, decimalsLongitude, digitsLongitude),
                mantissas);
            // Exact: at most 15 digits over a power of ten up to 10^15, one rounding.
            const double a = static_cast<double>(static_cast<std::int64_t>(mantissas[0])) /
                             exact_decimal::kPowersOfTen[decimalsLatitude == digitsLatitude ? 0 : decimalsLatitude];
            const double b = static_cast<double>(static_cast<std::int64_t>(mantissas[1])) /
                             exact_decimal::kPowersOfTen[decimalsLongitude == digitsLongitude ? 0 : decimalsLongitude];
            latitude[n] = negativeLatitude ? -a : a;
            longitude[n] = negativeLongitude ? -b : b;
            if (!(a <= 90.0 && b <= 180.0)) break;
            starts[n] = p;
            textLengths[n] = end;
            p += end + ((p[end] == '\r' && p[end + 1] == '\n') ? 2 : 1);
        }
    batchEnd:
        if (n == 0) break;
        starts[n] = p;
        transform_.options().batch->forward(latitude, longitude, x, y, n);
        for (int i = 0; i < n; ++i)
            if (!transform_.InArea(latitude[i], longitude[i])) piece.outsideArea.Note(lines + i + 1);
        constexpr std::size_t kRowRoom = kWindow + 2 * (kMaxFixedDoubleLength + 3) + kFixedDoubleSlack + 2;
        if (!out.Reserve(kRowRoom * static_cast<std::size_t>(n))) {
            row = starts[0];
            return false;
        }
        char* o = out.end();
        auto endRow = [&](int i) {
            const char* lineBreak = starts[i] + textLengths[i];
            std::memcpy(o, lineBreak, 2);
            o += starts[i + 1] - lineBreak;
        };
        for (int i = 0; i < n;) {
            csv::Fixed3Four four;
            if (i + 1 < n && csv::Fixed3OfFour(x[i], y[i], x[i + 1], y[i + 1], four)) {
                for (int k = 0; k < 2; ++k, ++i) {
                    CopyRow(o, starts[i], textLengths[i]);
                    o += textLengths[i];
                    if (four.negatives == 0) {
                        o = csv::WriteFixed3Cell<false>(four, 2 * k, separatorByte, markByte, o);
                        o = csv::WriteFixed3Cell<false>(four, 2 * k + 1, separatorByte, markByte, o);
                    } else {
                        o = csv::WriteFixed3Cell(four, 2 * k, separatorByte, markByte, o);
                        o = csv::WriteFixed3Cell(four, 2 * k + 1, separatorByte, markByte, o);
                    }
                    endRow(i);
                }
                continue;
            }
            CopyRow(o, starts[i], textLengths[i]);
            o += textLengths[i];
            bool negativeX, negativeY;
            std::uint32_t integerX, thousandthsX, integerY, thousandthsY;
            const bool xTaken = csv::Fixed3Parts(x[i], negativeX, integerX, thousandthsX);
            const bool yTaken = csv::Fixed3Parts(y[i], negativeY, integerY, thousandthsY);
            if (xTaken && yTaken) {
                o = csv::WriteFixed3Pair(negativeX, integerX, thousandthsX, negativeY, integerY, thousandthsY,
                                         separatorByte, markByte, o);
            } else {
                o = WriteCoordinates(x[i], y[i], o);
            }
            endRow(i);
            ++i;
        }
        out.size = static_cast<std::size_t>(o - out.data);
        lines += n;
        piece.records += n;
        if (n < kBatchRows) break;
    }
    row = p;
    return true;
#else
    (void)first;
    (void)last;
    (void)out;
    (void)lines;
    (void)piece;
    (void)row;
    return true;
#endif
}
