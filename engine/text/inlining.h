// Inlining markers. Rare paths are kept out of line, so that the common
// path they branch from needs no stack frame of its own; hot helpers are
// inlined where their size would otherwise talk the compiler out of it.
#pragma once

#if defined(__GNUC__)
#define WGS84RD_NOINLINE __attribute__((noinline))
#define WGS84RD_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define WGS84RD_NOINLINE
#define WGS84RD_ALWAYS_INLINE inline
#endif
