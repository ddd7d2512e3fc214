// How CSV text divides into rows and cells, shared by the CSV format's
// block splitting, its conversion and its start.
//
// The reading is RFC 4180 with the lenient rules spreadsheet programs
// follow for text that breaks it:
// - A row ends at a line break (LF, CR LF or a lone CR) outside quotes.
// - A cell ends at the separator. A quote opens a quoted cell only as the
//   first byte of a cell; inside, "" is a quote and separators and line
//   breaks are text; the next lone quote closes it.
// - Text after the closing quote, up to the separator, belongs to the
//   cell; a quote anywhere but at the start of a cell is text.
// So the state at any byte follows from the bytes before it back to the
// start of its row, which is what splitting a block needs: a quote
// outside quoted cells opens one exactly when the byte before it is the
// separator or a line break (or it starts the text scanned).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "double_scan.h"
#include "exact_decimal.h"
#include "number_syntax.h"

namespace csv {

inline bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// The end of the line break at p: CR LF is one line break.
inline const char* SkipLineBreak(const char* p, const char* last) {
    return (*p == '\r' && p + 1 < last && p[1] == '\n') ? p + 2 : p + 1;
}

inline int LowestSetBit(unsigned mask) {
#if defined(__GNUC__)
    return __builtin_ctz(mask);
#else
    int n = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++n;
    }
    return n;
#endif
}

inline int HighestSetBit(unsigned mask) {
#if defined(__GNUC__)
    return 31 - __builtin_clz(mask);
#else
    int n = 31;
    while ((mask & 0x80000000u) == 0) {
        mask <<= 1;
        --n;
    }
    return n;
#endif
}

// Up to three bytes searched for together, sixteen bytes a step with SSE2
// (which both targets have) and one at a time in the last few. Build one
// on the stack per call of a hot function: the vectors want 16-byte
// alignment, which heap objects on 32-bit Windows do not get by default.
class ByteSet {
public:
    ByteSet(char a, char b, char c)
        : a_(a), b_(b), c_(c)
#if defined(__SSE2__)
          , va_(_mm_set1_epi8(a)), vb_(_mm_set1_epi8(b)), vc_(_mm_set1_epi8(c))
#endif
    {
    }

    bool Has(char x) const { return x == a_ || x == b_ || x == c_; }

    // The first byte of the set in [p, last); last when none.
    const char* FindFirst(const char* p, const char* last) const {
#if defined(__SSE2__)
        while (last - p >= 16) {
            const unsigned mask = Mask(p);
            if (mask != 0) return p + LowestSetBit(mask);
            p += 16;
        }
#endif
        while (p < last && !Has(*p)) ++p;
        return p;
    }

    // The last byte of the set in [first, last); nullptr when none.
    const char* FindLast(const char* first, const char* last) const {
        const char* p = last;
#if defined(__SSE2__)
        while (p - first >= 16) {
            p -= 16;
            const unsigned mask = Mask(p);
            if (mask != 0) return p + HighestSetBit(mask);
        }
#endif
        while (p > first) {
            --p;
            if (Has(*p)) return p;
        }
        return nullptr;
    }

private:
#if defined(__SSE2__)
    unsigned Mask(const char* p) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va_), _mm_cmpeq_epi8(v, vb_)),
                                          _mm_cmpeq_epi8(v, vc_));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }
#endif
    char a_, b_, c_;
#if defined(__SSE2__)
    __m128i va_, vb_, vc_;
#endif
};

// What reading one row found.
struct RowEnd {
    const char* textEnd;             // its line break, or `last` when it has none
    const char* next;                // the start of the next row
    std::ptrdiff_t cells;            // how many cells it has (an empty row has one)
    std::int64_t lineBreaksInside;   // line breaks inside quoted cells
    bool unclosedQuote;              // a quoted cell still open at `last`
};

// The searches a row needs, for one separator.
class RowScanner {
public:
    explicit RowScanner(char separator)
        : separator_(separator), cellEnds_(separator, '\r', '\n'), quotedEnds_('"', '\r', '\n') {}

    char separator() const { return separator_; }

    // Reads the row that starts at p, calling onCell(index, first, last)
    // for each cell (index from 0; the cell's bytes, quotes included).
    // An unclosed quote makes the rest of [p, last) the row's last cell.
    template <typename OnCell>
    RowEnd Read(const char* p, const char* last, OnCell&& onCell) const {
        RowEnd row{last, last, 0, 0, false};
        const char* cellFirst = p;
        for (;;) {
            if (p < last && *p == '"') {
                ++p;
                for (;;) {
                    const char* q = quotedEnds_.FindFirst(p, last);
                    if (q == last) {
                        onCell(row.cells++, cellFirst, last);
                        row.unclosedQuote = true;
                        return row;
                    }
                    if (*q == '"') {
                        if (q + 1 < last && q[1] == '"') {
                            p = q + 2;
                            continue;
                        }
                        p = q + 1;
                        break;
                    }
                    ++row.lineBreaksInside;
                    p = SkipLineBreak(q, last);
                }
            }
            const char* q = cellEnds_.FindFirst(p, last);
            onCell(row.cells++, cellFirst, q);
            if (q == last) return row;
            if (*q == separator_) {
                p = q + 1;
                cellFirst = p;
                continue;
            }
            row.textEnd = q;
            row.next = SkipLineBreak(q, last);
            return row;
        }
    }

    // Read for the common row, which holds no quote, giving the bounds of
    // two of its cells (index from 0) in cells[0], cells[1] and cells[2],
    // cells[3], nullptr for one it does not have. One pass of SSE2 masks
    // over sixteen bytes at a time gives every separator and the line
    // break. false when a quote comes before the line break, the row has
    // more than kMaxUnquotedCells cells or reaches into the last 16 bytes
    // of [p, last); Read takes those.
    static constexpr int kMaxUnquotedCells = 64;
    bool ReadUnquoted(const char* p, const char* last, std::ptrdiff_t first, std::ptrdiff_t second,
                      const char* cells[4], RowEnd& row) const {
#if defined(__SSE2__)
        const __m128i separator = _mm_set1_epi8(separator_);
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i quote = _mm_set1_epi8('"');
        const char* ends[kMaxUnquotedCells];  // each cell's end but the last's
        int count = 0;
        for (const char* q = p; last - q >= 16; q += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            unsigned separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, separator)));
            const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
            const unsigned breaks = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
            const unsigned stops = quotes | breaks;
            const unsigned firstStop = stops & (0u - stops);  // 0 when none
            if ((quotes & firstStop) != 0) return false;
            if (firstStop != 0) separators &= firstStop - 1;
            for (; separators != 0; separators &= separators - 1) {
                if (count == kMaxUnquotedCells - 1) return false;
                ends[count++] = q + LowestSetBit(separators);
            }
            if (firstStop != 0) {
                const char* end = q + LowestSetBit(firstStop);
                ends[count] = end;
                auto bounds = [&](std::ptrdiff_t index, const char*& a, const char*& b) {
                    if (index < 0 || index > count) return;
                    a = index == 0 ? p : ends[index - 1] + 1;
                    b = ends[index];
                };
                cells[0] = cells[1] = cells[2] = cells[3] = nullptr;
                bounds(first, cells[0], cells[1]);
                bounds(second, cells[2], cells[3]);
                row = RowEnd{end, SkipLineBreak(end, last), count + 1, 0, false};
                return true;
            }
        }
#else
        (void)p;
        (void)last;
        (void)first;
        (void)second;
        (void)cells;
        (void)row;
#endif
        return false;
    }

private:
    char separator_;
    ByteSet cellEnds_;    // separator, CR, LF
    ByteSet quotedEnds_;  // quote, CR, LF
};

// The quoted cells of [first, last), where `first` starts a row, one after
// the other: what splitting a block needs to know of it. The quotes are
// taken from bit masks of 64 bytes at a time, so that a block with many
// quoted cells costs a few instructions a quote, and one without them
// little more than a pass over its bytes.
class QuotedCells {
public:
    QuotedCells(const char* first, const char* last, char separator)
        : first_(first), last_(last), separator_(separator), block_(first), mask_(Mask(first)) {}

    // The next quoted cell: `open` at its opening quote, `close` just after
    // its closing quote, or nullptr when it is still open at `last` (a
    // quote as the last byte counts as closing). false when there is none.
    bool Next(const char*& open, const char*& close) {
        const char* q;
        for (;;) {
            q = NextQuote();
            if (q == last_) return false;
            // Outside quoted cells a quote opens one only at a cell's start.
            if (q == first_ || q[-1] == separator_ || IsLineBreak(q[-1])) break;
        }
        open = q;
        for (;;) {
            const char* r = NextQuote();
            if (r == last_) {
                close = nullptr;
                return true;
            }
            if (r + 1 < last_ && r[1] == '"') {
                NextQuote();  // "" is a quote inside the cell
                continue;
            }
            close = r + 1;
            return true;
        }
    }

private:
    static constexpr int kBlock = 64;

    const char* NextQuote() {
        for (;;) {
            if (mask_ != 0) {
#if defined(__GNUC__)
                const int bit = __builtin_ctzll(mask_);
#else
                int bit = 0;
                while (((mask_ >> bit) & 1u) == 0) ++bit;
#endif
                mask_ &= mask_ - 1;
                return block_ + bit;
            }
            if (last_ - block_ <= kBlock) return last_;
            block_ += kBlock;
            // Most text holds no quote: 128 bytes a test until one does.
            while (last_ - block_ >= 2 * kBlock && !HasQuote(block_)) block_ += 2 * kBlock;
            if (block_ >= last_) return last_;
            mask_ = Mask(block_);
        }
    }

    // Whether the 128 bytes at p hold a quote.
    static bool HasQuote(const char* p) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i* v = reinterpret_cast<const __m128i*>(p);
        __m128i any = _mm_cmpeq_epi8(_mm_loadu_si128(v), quote);
        for (int k = 1; k < 2 * kBlock / 16; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi8(_mm_loadu_si128(v + k), quote));
        return _mm_movemask_epi8(any) != 0;
#else
        for (int i = 0; i < 2 * kBlock; ++i)
            if (p[i] == '"') return true;
        return false;
#endif
    }

    // Which of the 64 bytes at p (fewer near the end) are quotes.
    std::uint64_t Mask(const char* p) const {
#if defined(__SSE2__)
        if (last_ - p >= kBlock) {
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i* v = reinterpret_cast<const __m128i*>(p);
            const unsigned m0 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v), quote)));
            const unsigned m1 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 1), quote)));
            const unsigned m2 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 2), quote)));
            const unsigned m3 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 3), quote)));
            return (std::uint64_t{m0 | (m1 << 16)}) | (std::uint64_t{m2 | (m3 << 16)} << 32);
        }
#endif
        std::uint64_t mask = 0;
        for (int i = 0; i < kBlock && p + i < last_; ++i)
            if (p[i] == '"') mask |= std::uint64_t{1} << i;
        return mask;
    }

    const char* first_;
    const char* last_;
    char separator_;
    const char* block_;   // the 64 bytes `mask_` is of
    std::uint64_t mask_;  // their quotes not yet taken
};

#if defined(__SSE2__)
// The shape of the common cell, [-]digits[mark digits] with at most 15
// digits and nothing else, from one SSE2 load at its start (16 bytes up
// to `readable` needed): whether the cell has it, its sign, its digits
// and how many follow the mark (all of them when it has none).
inline bool PlainCellShape(const char* first, const char* last, const char* readable, char decimalMark,
                           bool& negative, int& digits, int& decimals) {
    negative = first < last && *first == '-';
    const char* p = first + (negative ? 1 : 0);
    const std::ptrdiff_t length = last - p;
    if (length < 1 || length > 16 || readable - p < 16) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i distance = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const unsigned digitMask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(distance, _mm_set1_epi8(9)), distance)));
    const unsigned others = ~digitMask & ((1u << length) - 1);
    const int count = static_cast<int>(length);
    if (others == 0) {
        digits = decimals = count;
        return count <= 15;
    }
    // One mark, with digits on both sides.
    const int mark = LowestSetBit(others);
    if ((others & (others - 1)) != 0 || p[mark] != decimalMark || mark == 0 || mark == count - 1) return false;
    digits = count - 1;
    decimals = count - mark - 1;
    return true;
}
#endif

// Two common cells at once (PlainCellShape), as ScanReal gets their values
// on its exact fast path: the digits as one integer over a power of ten,
// both cells' digits made integers together (number_syntax::SixteenDigitValues).
// [readableFirst, readableLast) are the bytes that may be read: 17 before
// each cell's end and 16 from its start. false (nothing stored) unless
// both cells have the shape.
inline bool PlainCellNumbers(const char* firstA, const char* lastA, const char* firstB, const char* lastB,
                             const char* readableFirst, const char* readableLast, char decimalMark, double& a,
                             double& b) {
#if defined(__SSE2__)
    bool negativeA, negativeB;
    int digitsA, decimalsA, digitsB, decimalsB;
    if (lastA - readableFirst < 17 || lastB - readableFirst < 17 ||
        !PlainCellShape(firstA, lastA, readableLast, decimalMark, negativeA, digitsA, decimalsA) ||
        !PlainCellShape(firstB, lastB, readableLast, decimalMark, negativeB, digitsB, decimalsB))
        return false;
    std::uint64_t mantissas[2];
    number_syntax::SixteenDigitValues(number_syntax::RightAlignedDigits(lastA, decimalsA, digitsA),
                                      number_syntax::RightAlignedDigits(lastB, decimalsB, digitsB), mantissas);
    // An integer is its mantissa (decimals = digits stands for no mark).
    auto value = [](std::uint64_t mantissa, int digits, int decimals, bool negative) {
        const double magnitude = decimals == digits ? static_cast<double>(static_cast<std::int64_t>(mantissa))
                                                    : exact_decimal::DecimalToDouble(mantissa, decimals);
        return negative ? -magnitude : magnitude;
    };
    a = value(mantissas[0], digitsA, decimalsA, negativeA);
    b = value(mantissas[1], digitsB, decimalsB, negativeB);
    return true;
#else
    (void)firstA;
    (void)lastA;
    (void)firstB;
    (void)lastB;
    (void)readableFirst;
    (void)readableLast;
    (void)decimalMark;
    (void)a;
    (void)b;
    return false;
#endif
}

// Whether the cell [first, last) holds a decimal number and nothing else
// but white space around it; quotes around it are fine, a quote in it is
// not.
inline bool CellNumber(const char* first, const char* last, char decimalMark, double& value) {
    if (first < last && *first == '"') {
        ++first;
        const char* close = first;
        while (close < last && *close != '"') ++close;
        if (close == last || (close + 1 < last && close[1] == '"')) return false;
        for (const char* p = close + 1; p < last; ++p)
            if (!IsInputSpace(*p)) return false;
        last = close;
    }
    const ScanResult result = ScanReal(first, last, value, decimalMark);
    if (!result.converted || HexadecimalReal(first, result.ptr)) return false;
    for (const char* p = result.ptr; p < last; ++p)
        if (!IsInputSpace(*p)) return false;
    return true;
}

// A row with nothing but separators, spaces and tabs.
inline bool IsBlankRow(const char* first, const char* last, char separator) {
    for (; first < last; ++first)
        if (*first != separator && *first != ' ' && *first != '\t') return false;
    return true;
}

}  // namespace csv
