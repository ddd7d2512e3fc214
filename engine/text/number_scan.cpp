#include "number_scan.h"

#include "number_syntax.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

using namespace number_syntax;

// The magnitude of an out-of-range result: overflow gives an infinity,
// underflow a zero. `place` is the position of the leading digit relative
// to the point (positive: large).
float OutOfRange(std::int64_t place) {
    return place > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

const double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The doubles nearest to 10^-k; each is within half an ulp of the power.
const double kNegativePowersOfTen[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                       1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                       1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// 29 low bits of a double's 52-bit fraction fall below a float's 23; the
// float rounding of a double is only in doubt near the middle pattern.
constexpr std::uint64_t kBelowFloat = 0x1FFFFFFFu;
constexpr std::uint64_t kFloatMidpoint = 0x10000000u;

std::uint64_t LowBits(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits & kBelowFloat;
}

// The float nearest to mantissa * 10^exponent, when that is quick to get
// exactly; false sends the number to std::from_chars.
//
// The double nearest to the number is exact to compute when the mantissa
// and the power of ten are both exact doubles (Clinger's fast path), and
// its rounding to float is the float nearest to the number unless the
// double lies exactly halfway between two floats.
//
// Dividing is slow, so the common case multiplies by the double nearest to
// 10^-k instead: two roundings, each within half an ulp, put the product
// within two ulps of the number. Float midpoints sit 2^28 ulps apart, so
// unless the product lies within three ulps of one, the number and the
// product round to the same float; near one, the exact division decides.
bool FastDecimal(std::uint64_t mantissa, std::int64_t exponent, float& value) {
    constexpr std::uint64_t kMaxExact = std::uint64_t{1} << 53;
    if (mantissa > kMaxExact || exponent < -22 || exponent > 22) return false;
    double d = static_cast<double>(mantissa);
    if (exponent < 0) {
        const double product = d * kNegativePowersOfTen[-exponent];
        if (LowBits(product) - (kFloatMidpoint - 3) > 6) {
            value = static_cast<float>(product);
            return true;
        }
        d /= kExactPowersOfTen[-exponent];
    } else {
        d *= kExactPowersOfTen[exponent];
        if (d > static_cast<double>(kMaxExact)) return false;
    }
    if (LowBits(d) == kFloatMidpoint) return false;
    value = static_cast<float>(d);
    return true;
}



// The common shape of a coordinate, [-]digits[.digits] with at most 19
// digits and no exponent, in one tight pass. Returns false (and nothing
// stored) for anything else, which the general scanner then takes from the start.
inline bool ScanPlainDecimal(const char* p, const char* last, bool negative, float& value, const char*& end) {
    std::uint64_t mantissa = 0;
    const char* digitsFirst = p;
    // Degrees have one to three integer digits: byte by byte is quicker
    // than a word for those; the decimals go by words.
    // More than 19 digits wrap the mantissa around; the count below sends
    // such numbers to the general scanner all the same.
    unsigned d;
    while (p < last && (d = static_cast<unsigned char>(*p - '0')) < 10) {
        mantissa = mantissa * 10 + d;
        ++p;
    }
    const char* integerLast = p;
    std::int64_t fractionDigits = 0;
    if (p < last && *p == '.') p = TakeDigits(p + 1, last, mantissa, fractionDigits);
    const std::int64_t digits = (integerLast - digitsFirst) + fractionDigits;
    if (digits == 0 || digits > 19) return false;
    if (p < last) {
        const char c = Lower(*p);
        if (c == 'e' || c == '.' || (c == 'x' && integerLast - digitsFirst == 1 && *digitsFirst == '0' && fractionDigits == 0 && p == integerLast))
            return false;
    }
    float magnitude;
    if (mantissa == 0) {
        magnitude = 0.0f;
    } else if (!FastDecimal(mantissa, -fractionDigits, magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    end = p;
    return true;
}

// The digits of a decimal mantissa as one integer, the point left out.
std::uint64_t DecimalMantissa(const char* p, const char* last) {
    std::uint64_t mantissa = 0;
    for (; p < last && (IsDigit(*p) || *p == '.'); ++p)
        if (*p != '.') mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    return mantissa;
}

// Every other decimal or hexadecimal number, digits first found, then
// converted by std::from_chars (always right, slower). p is just after the
// sign and, for hexadecimal, after the "0x".
ScanResult ScanGeneralNumber(const char* p, const char* last, bool negative, bool hex, float& value) {
    const char* digitsFirst = p;
    std::int64_t digits = 0, fractionDigits = 0, leadingZeros = 0;
    bool seenPoint = false, seenNonZero = false;
    for (; p < last; ++p) {
        if (hex ? IsHexDigit(*p) : IsDigit(*p)) {
            ++digits;
            if (seenPoint) ++fractionDigits;
            if (*p != '0') seenNonZero = true;
            if (!seenNonZero) ++leadingZeros;
        } else if (*p == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits == 0) return {p, false};
    std::int64_t exponent = 0;
    if (p < last && Lower(*p) == (hex ? 'p' : 'e')) {
        const char* stop = nullptr;
        const char* end = ScanExponent(p, last, exponent, stop);
        if (end == nullptr) return {stop, false};
        p = end;
    }
    float magnitude = 0.0f;
    // With an exponent, few enough digits still make the exact fast path.
    const bool done = !seenNonZero || (!hex && digits - leadingZeros <= 19 &&
                                       FastDecimal(DecimalMantissa(digitsFirst, p), exponent - fractionDigits, magnitude));
    if (!done) {
        auto [ptr, ec] = std::from_chars(digitsFirst, p, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
        if (ec == std::errc::result_out_of_range) {
            // The leading digit's place decides: beyond the largest float or below the smallest.
            const std::int64_t integerDigits = (digits - fractionDigits) - leadingZeros;  // may be negative
            magnitude = OutOfRange(integerDigits * (hex ? 4 : 1) + exponent);
        } else if (ec != std::errc() || ptr != p) {
            return {p, false};
        }
    }
    value = negative ? -magnitude : magnitude;
    return {p, true};
}

}  // namespace

ScanResult ScanReal(const char* first, const char* last, float& value) {
    const char* p = first;
    while (p < last && IsInputSpace(*p)) ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    if (p == last) return {p, false};
    const char* plainEnd;
    if (ScanPlainDecimal(p, last, negative, value, plainEnd)) return {plainEnd, true};
    if (Lower(*p) == 'i' || Lower(*p) == 'n') return ScanInfinityOrNan(p, last, negative, value);
    if (*p == '0' && p + 1 < last && Lower(p[1]) == 'x') return ScanGeneralNumber(p + 2, last, negative, true, value);
    return ScanGeneralNumber(p, last, negative, false, value);
}

ScanResult ScanInteger(const char* first, const char* last, std::int32_t& value, bool& saturated) {
    const char* p = first;
    while (p < last && IsInputSpace(*p)) ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    if (p == last || !IsDigit(*p)) return {p, false};
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; p < last && IsDigit(*p); ++p)
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (*p - '0');
    if (negative) {
        saturated = magnitude > kLimit;
        value = magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                    : static_cast<std::int32_t>(-magnitude);
    } else {
        saturated = magnitude >= kLimit;
        value = saturated ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(magnitude);
    }
    return {p, true};
}

ScanResult ScanInteger(const char* first, const char* last, std::int32_t& value) {
    bool saturated;
    return ScanInteger(first, last, value, saturated);
}
