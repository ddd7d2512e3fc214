#include "line_parser.h"

#include <algorithm>
#include <cmath>

#include "double_scan.h"

namespace {

// The fields of a line, the third read by `third` from its start (not
// called when the line has none).
template <typename Real, typename Third>
LineKind ParseFields(const char* first, const char* textLast, const char* lineLast, const char* cut, Real& a,
                     Real& b, Third third) {
    // The scanners walk the fields in place: a number never holds a comma,
    // so scanning on to the end of the text stops where the field would.
    // What a field holds after its number is skipped up to the next comma.
    auto nextField = [textLast](const char* p) {
        while (p < textLast && *p != ',') ++p;
        while (p < textLast && *p == ',') ++p;
        return p;
    };
    const char* p = first;
    while (p < textLast && *p == ',') ++p;
    if (p < textLast) {
        ScanResult scanned = ScanReal(p, textLast, a);
        p = nextField(scanned.ptr);
        if (scanned.converted && scanned.ptr != cut && p < textLast) {
            scanned = ScanReal(p, textLast, b);
            if (scanned.converted && scanned.ptr != cut) {
                p = nextField(scanned.ptr);
                if (p != textLast) third(p);
                return LineKind::Record;
            }
        }
    }
    return std::all_of(first, lineLast, IsBlankByte) ? LineKind::Blank : LineKind::Skipped;
}

}  // namespace

template <typename Real>
LineKind ParseLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                   LineFields<Real>& fields) {
    std::int32_t z = 0;
    bool saturated = false;
    Real a, b;
    const LineKind kind = ParseFields(first, textLast, lineLast, cut, a, b, [&](const char* p) {
        const ScanResult integer = ScanInteger(p, textLast, z, saturated);
        if (!integer.converted || integer.ptr == cut) {
            z = 0;
            saturated = false;
        }
    });
    if (kind == LineKind::Record) fields = {a, b, z, saturated};
    return kind;
}

template LineKind ParseLine<float>(const char*, const char*, const char*, const char*, LineFields<float>&);
template LineKind ParseLine<double>(const char*, const char*, const char*, const char*, LineFields<double>&);

LineKind ParseHeightLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                         HeightLineFields& fields) {
    double a, b, h = 0.0;
    bool hasHeight = false;
    const LineKind kind = ParseFields(first, textLast, lineLast, cut, a, b, [&](const char* p) {
        const ScanResult height = ScanReal(p, textLast, h);
        hasHeight = height.converted && height.ptr != cut && std::isfinite(h);
    });
    if (kind == LineKind::Record) fields = {a, b, h, hasHeight};
    return kind;
}
