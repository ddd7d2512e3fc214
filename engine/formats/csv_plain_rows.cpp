// The CSV rows' common case in batches: rows of at most 62 bytes without a
// quote, with every header cell present, whose latitude and longitude are
// plain numbers within ±90 and ±180, converted by the polynomial. One
// pass of SSE2 masks over a row's 64 bytes finds its separators and line
// break; the batch's positions go through the polynomial together; each
// row is copied with four 16-byte stores and its two cells appended. The
// first row that is anything else ends the run, and ConvertPiece's
// general reading takes it, so each row's output is the same bytes
// whichever reads it.
#include "csv_format.h"

#include <cmath>

#include "csv_fixed3.h"
#include "csv_rows.h"
#include "dialog_polynomial.h"
#include "double_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kWindow = 64;      // the bytes one row's masks cover
constexpr int kBatchRows = 32;   // the rows that go through the polynomial together

#if defined(__SSE2__)
// Which of the 64 bytes at p are the separator, and which a quote, CR or LF.
inline void RowMasks(const char* p, __m128i separator, std::uint64_t& separators, std::uint64_t& stops) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t s = 0, e = 0;
    for (int k = 0; k < kWindow / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        s |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, separator)))} << (16 * k);
        e |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(stop))} << (16 * k);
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

inline void Copy64(char* to, const char* from) {
    for (int k = 0; k < kWindow / 16; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k)));
}
#endif

}  // namespace

bool CsvFormat::TakesPlainRows() const {
#if defined(__SSE2__)
    return kind_ == csv::PositionKind::Geographic && transform_.options().method == TransformMethod::Polynomial &&
           height_ < 0 && wkt_ < 0 && !options_.flagColumn && !quoteNumbers_ && latitude_ >= 0 && longitude_ >= 0 &&
           latitude_ < kWindow && longitude_ < kWindow && headerCells_ <= kWindow && maxHeldLine_ >= kWindow;
#else
    return false;
#endif
}

bool CsvFormat::ConvertPlainRows(const char*& row, const char* first, const char* last, TextBuffer& out,
                                 std::int64_t& lines, PieceReport& piece) const {
#if defined(__SSE2__)
    const __m128i separator = _mm_set1_epi8(separator_);
    const int latitudeColumn = static_cast<int>(latitude_);
    const int longitudeColumn = static_cast<int>(longitude_);
    // The cells up to the last one read or padded; each needs the separator after the one before.
    int lastColumn = latitudeColumn > longitudeColumn ? latitudeColumn : longitudeColumn;
    if (headerCells_ - 1 > lastColumn) lastColumn = static_cast<int>(headerCells_ - 1);
    const char* p = row;
    for (;;) {
        const char* starts[kBatchRows];
        int textLengths[kBatchRows];
        double latitude[kBatchRows], longitude[kBatchRows], x[kBatchRows], y[kBatchRows];
        int n = 0;
        for (; n < kBatchRows && last - p >= kWindow; ++n) {
            std::uint64_t separators, stops;
            RowMasks(p, separator, separators, stops);
            // The row's end within the window, a byte before its last so
            // that a CR LF is seen whole; not a quote; not a blank line.
            if (stops == 0) break;
            const int end = LowestBit(stops);
            if (end == 0 || end >= kWindow - 1 || p[end] == '"') break;
            separators &= (std::uint64_t{1} << end) - 1;
            int cellFirst = 0, latitudeFirst = 0, latitudeLast = 0, longitudeFirst = 0, longitudeLast = 0;
            bool complete = true;
            for (int column = 0; column <= lastColumn; ++column) {
                const int cellLast = separators != 0 ? LowestBit(separators) : end;
                if (column == latitudeColumn) latitudeFirst = cellFirst, latitudeLast = cellLast;
                if (column == longitudeColumn) longitudeFirst = cellFirst, longitudeLast = cellLast;
                if (separators == 0) {
                    complete = column == lastColumn;
                    break;
                }
                cellFirst = cellLast + 1;
                separators &= separators - 1;
            }
            if (!complete ||
                !csv::PlainCellNumbers(p + latitudeFirst, p + latitudeLast, p + longitudeFirst, p + longitudeLast,
                                       first, last, decimalMark_, latitude[n], longitude[n]) ||
                !(std::fabs(latitude[n]) <= 90.0 && std::fabs(longitude[n]) <= 180.0))
                break;
            starts[n] = p;
            textLengths[n] = end;
            p += end + ((p[end] == '\r' && p[end + 1] == '\n') ? 2 : 1);
        }
        if (n == 0) break;
        PolynomialToRd(latitude, longitude, x, y, n);
        constexpr std::size_t kRowRoom = kWindow + 2 * (kMaxFixedDoubleLength + 3) + kFixedDoubleSlack + 2;
        if (!out.Reserve(kRowRoom * static_cast<std::size_t>(n))) {
            row = starts[0];
            return false;
        }
        char* o = out.end();
        for (int i = 0; i < n; ++i) {
            const char* text = starts[i];
            Copy64(o, text);
            o += textLengths[i];
            bool negativeX, negativeY;
            std::uint32_t integerX, thousandthsX, integerY, thousandthsY;
            if (csv::Fixed3Parts(x[i], negativeX, integerX, thousandthsX) &&
                csv::Fixed3Parts(y[i], negativeY, integerY, thousandthsY)) {
                *o++ = separator_;
                o = csv::WriteFixed3(negativeX, integerX, thousandthsX, decimalMark_, o);
                *o++ = separator_;
                o = csv::WriteFixed3(negativeY, integerY, thousandthsY, decimalMark_, o);
            } else {
                o = WriteCoordinates(x[i], y[i], o);
            }
            const char* lineBreak = text + textLengths[i];
            o[0] = lineBreak[0];
            o[1] = lineBreak[1];
            o += (lineBreak[0] == '\r' && lineBreak[1] == '\n') ? 2 : 1;
            if (!transform_.InArea(latitude[i], longitude[i])) piece.outsideArea.Note(lines + i + 1);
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
