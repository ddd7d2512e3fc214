// Rare paths kept out of line, so that the common path they branch from
// needs no stack frame of its own.
#pragma once

#if defined(__GNUC__)
#define WGS84RD_NOINLINE __attribute__((noinline))
#else
#define WGS84RD_NOINLINE
#endif
