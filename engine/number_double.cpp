// TEMPORARY STUB
#include "number_double.h"
#include <charconv>
#include <cstdio>
#include <cstring>
ScanResult ScanReal(const char* first, const char* last, double& value, char) {
    float f; ScanResult r = ScanReal(first, last, f);
    if (!r.converted) return r;
    const char* p = first; while (p < r.ptr && IsInputSpace(*p)) ++p;
    bool neg = false; if (*p=='+'||*p=='-') neg = *p++=='-';
    double d = 0; auto res = std::from_chars(p, r.ptr, d);
    (void)res; value = neg ? -d : d; return r;
}
char* FormatFixed(double value, int decimals, char* out) {
    int n = std::snprintf(out, 400, "%.*f", decimals, value); return out + n;
}
