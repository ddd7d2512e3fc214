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

#include "number_double.h"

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
        : separator_(separator), cellEnds_(separator, '\r', '\n'), quotedEnds_('"', '\r', '\n'), quotes_('"', '"', '"') {}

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

    // The next quoted cell that opens in [from, last), where `from` lies
    // outside quoted cells and `first` is the start of a row at or before
    // it. Sets `open` to its opening quote and `close` to just after its
    // closing quote, or to nullptr when it is still open at `last` (a
    // quote as the last byte counts as closing). false when there is none.
    bool NextQuotedCell(const char* from, const char* first, const char* last, const char*& open,
                        const char*& close) const {
        const char* q = from;
        for (;;) {
            q = quotes_.FindFirst(q, last);
            if (q == last) return false;
            if (q == first || q[-1] == separator_ || IsLineBreak(q[-1])) break;
            ++q;  // a quote inside a cell is text
        }
        open = q;
        const char* r = q + 1;
        for (;;) {
            r = FindQuote(r, last);
            if (r == last) {
                close = nullptr;
                return true;
            }
            if (r + 1 < last && r[1] == '"') {
                r += 2;
                continue;
            }
            close = r + 1;
            return true;
        }
    }

    const char* FindQuote(const char* p, const char* last) const { return quotes_.FindFirst(p, last); }

private:
    char separator_;
    ByteSet cellEnds_;    // separator, CR, LF
    ByteSet quotedEnds_;  // quote, CR, LF
    ByteSet quotes_;
};

// Whether the cell [first, last) holds a number and nothing else but
// white space around it; quotes around it are fine, a quote in it is not.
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
    if (!result.converted) return false;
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
