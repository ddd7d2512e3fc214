// A decimal mantissa and a power of ten to the nearest float or double,
// on the paths that need no big arithmetic: where the result is certain
// they return it, otherwise false, and the caller takes the exact slow
// path (std::from_chars). Both scanners and the one-pass line reader use
// these, so a number gets the same bits whichever of them read it.
#pragma once

#include <cstdint>
#include <cstring>

namespace exact_decimal {

inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The doubles nearest to 10^-k; each is within half an ulp of the power.
inline constexpr double kNegativePowersOfTen[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                                  1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

inline constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;

// 29 low bits of a double's 52-bit fraction fall below a float's 23; the
// float rounding of a double is only in doubt near the middle pattern.
inline constexpr std::uint64_t kBelowFloat = 0x1FFFFFFFu;
inline constexpr std::uint64_t kFloatMidpoint = 0x10000000u;

inline std::uint64_t LowBits(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits & kBelowFloat;
}

// The float nearest to mantissa * 10^exponent.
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
inline bool ToFloat(std::uint64_t mantissa, std::int64_t exponent, float& value) {
    if (mantissa > kMaxExactMantissa || exponent < -22 || exponent > 22) return false;
    double d = static_cast<double>(mantissa);
    if (exponent < 0) {
        const double product = d * kNegativePowersOfTen[-exponent];
        if (LowBits(product) - (kFloatMidpoint - 3) > 6) {
            value = static_cast<float>(product);
            return true;
        }
        d /= kPowersOfTen[-exponent];
    } else {
        d *= kPowersOfTen[exponent];
        if (d > static_cast<double>(kMaxExactMantissa)) return false;
    }
    if (LowBits(d) == kFloatMidpoint) return false;
    value = static_cast<float>(d);
    return true;
}

// ToFloat for a number already known to have a mantissa below 2^53 and
// 1 to 22 decimals, as the one-pass line reader gives them: the same
// steps without the checks those facts settle.
inline bool DecimalToFloat(std::uint64_t mantissa, int decimals, float& value) {
    double d = static_cast<double>(static_cast<std::int64_t>(mantissa));
    const double product = d * kNegativePowersOfTen[decimals];
    if (LowBits(product) - (kFloatMidpoint - 3) > 6) {
        value = static_cast<float>(product);
        return true;
    }
    return ToFloat(mantissa, -decimals, value);
}

// ToDouble for the same numbers.
inline double DecimalToDouble(std::uint64_t mantissa, int decimals) {
    return static_cast<double>(static_cast<std::int64_t>(mantissa)) / kPowersOfTen[decimals];
}

// The double nearest to mantissa * 10^exponent when both are exact
// doubles: one correctly rounded multiplication or division (Clinger).
inline bool ToDouble(std::uint64_t mantissa, std::int64_t exponent, double& value) {
    if (mantissa > kMaxExactMantissa || exponent < -22 || exponent > 22) return false;
    const double d = static_cast<double>(mantissa);
    value = exponent < 0 ? d / kPowersOfTen[-exponent] : d * kPowersOfTen[exponent];
    return true;
}

}  // namespace exact_decimal
