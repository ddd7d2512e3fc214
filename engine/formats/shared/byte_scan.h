#pragma once

// Scans over bytes sixteen at a time where SSE2 is there (every x86-64,
// the 32-bit build's -msse2, the web build's emulation), one at a time
// elsewhere. A JSON document is passed over three times before it is
// parsed (its lines, its parts, a part's line), and byte by byte those
// passes cost more than the parse.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How many bytes of [p, p + size) are '\n'.
inline std::size_t CountNewlines(const char* p, std::size_t size) {
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    // Each lane counts its line ends (a match is -1) for up to 255 blocks,
    // then the lanes are summed; no popcount instruction is assumed.
    const __m128i newline = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        __m128i lanes = _mm_setzero_si128();
        for (int blocks = 0; blocks < 255 && i + 16 <= size; ++blocks, i += 16)
            lanes = _mm_sub_epi8(lanes,
                                 _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), newline));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < size; ++i) count += p[i] == '\n';
    return count;
}

// Whether [p, p + size) holds a '\r'.
inline bool HasCarriageReturn(const char* p, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16)
        any = _mm_or_si128(any, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), cr));
    if (_mm_movemask_epi8(any) != 0) return true;
#endif
    for (; i < size; ++i)
        if (p[i] == '\r') return true;
    return false;
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 at `p` may change a JSON scan's state:
// '"', '\\', a bracket or a brace.
inline unsigned JsonMarkBits(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // '[' and ']' are '{' and '}' with bit 5 cleared: no other byte is.
    const __m128i lowered = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_or_si128(_mm_cmpeq_epi8(lowered, _mm_set1_epi8('{')), _mm_cmpeq_epi8(lowered, _mm_set1_epi8('}'))));
    return static_cast<unsigned>(_mm_movemask_epi8(marks));
}
#endif

#if defined(__SSE2__)
// Bit i set where byte i of the 16 at `p` is a control byte other than
// tab, the line ends, vertical tab and form feed (0x00-0x08, 0x0E-0x1F).
inline unsigned ControlByteBits(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned b <= n where min(b, n) == b.
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(0x09));
    const __m128i spaces = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(0x04)), shifted);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(spaces, below)));
}
#endif
