// Elementary functions built from +, -, *, / and sqrt alone, so that a
// result has the same bits on every platform we build for. The C
// libraries' sin, atan, log and exp are accurate too, but glibc and the
// Windows runtime round differently in the last bit, and the datum
// transformation chains dozens of them.
//
// Each function is within a few units in the last place of the true
// value over the range stated; outside it the result is NaN rather than a
// number that looks right. NaN and infinite arguments give NaN or the
// function's limit, never anything undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pmath {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kRadiansPerDegree = 0x1.1df46a2529d39p-6;  // pi / 180
constexpr double kDegreesPerRadian = 0x1.ca5dc1a63c1f8p+5;  // 180 / pi

// |x| up to 1e6 (radians); NaN beyond.
inline void SinCos(double x, double& sine, double& cosine);
inline double Sin(double x);
inline double Cos(double x);

// Any x; atan(±inf) is ±pi/2.
inline double Atan(double x);
// Atan for the tangent of a latitude: within 4.5 degrees of 52 (47.4 to
// 56.6, the Netherlands and well around) by one quotient and a short
// series, elsewhere Atan's way; as close as Atan either way.
inline double AtanOfLatitudeTangent(double x);
// Its first way alone, without a branch: false where the latitude is
// farther off, and the result then means nothing.
inline bool AtanOfLatitudeTangentNear(double x, double& result);
// Quadrants as std::atan2, infinite arguments included (atan2(inf, inf)
// is pi/4); atan2(0, 0) is 0; NaN for a NaN argument.
inline double Atan2(double y, double x);

// x > 0; Log(0) is -inf, negative x or NaN give NaN.
inline double Log(double x);
// Overflows to inf above about 709, underflows to 0 below about -745.
inline double Exp(double x);
// |x| < 1; ±1 give ±inf.
inline double Atanh(double x);
// Any x; for |x| below about 0.5 the error is a few 1e-17 absolute rather
// than relative.
inline double Tanh(double x);

// floor(y) for |y| < 2^31 (the caller makes sure), as std::floor gives it:
// without SSE4.1 the library's floor takes a few dozen instructions, a
// truncation to int one.
inline int FloorToInt(double y) {
    const int t = static_cast<int>(y);
    return static_cast<double>(t) > y ? t - 1 : t;
}

// The definitions are inline: a point of the rigorous methods calls about
// ten of these, and a call costs about as much as a short series. What
// they share, and no caller needs, is in `detail`.
namespace detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// pi/2 in three pieces, the first two of 33 significant bits, so that
// k * piece is exact for |k| < 2^20 and x - k * pi/2 keeps its low bits.
constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// What the double kHalfPi leaves out of pi/2, and kPi of pi.
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kPiLow = 0x1.1a62633145c07p-53;

// ln 2 with a first piece of 32 bits: k * piece is exact for every
// exponent k of a double.
constexpr double kLn2High = 0x1.62e42ff000000p-1;
constexpr double kLn2Low = -0x1.718432a1b0e26p-35;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;

// atan(i / 8) for i = 0..8, each as a double and what it leaves out.
constexpr double kAtanEighths[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
};
constexpr double kAtanEighthsLow[9] = {
    0.0,
    -0x1.cd37686760c17p-59,
    0x1.8ab6e3cf7afbdp-57,
    -0x1.c63aae6f6e918p-56,
    0x1.a2b7f222f65e2p-56,
    -0x1.928df287a668fp-58,
    0x1.2419a87f2a458p-56,
    -0x1.8c34d25aadef6p-56,
    0x1.1a62633145c07p-55,
};

// Taylor series on the reduced ranges: each stops where the next term is
// below 2^-56 of the result. Coefficients run from the lowest power up.

template <int N>
inline double Horner(const double (&c)[N], double x) {
    double p = c[N - 1];
    for (int i = N - 2; i >= 0; --i) p = c[i] + x * p;
    return p;
}

// The same series cut after its first `Used` terms, for a narrower range.
template <int Used, int N>
inline double HornerFirst(const double (&c)[N], double x) {
    static_assert(Used >= 1 && Used <= N, "a series cut within its terms");
    double p = c[Used - 1];
    for (int i = Used - 2; i >= 0; --i) p = c[i] + x * p;
    return p;
}

// sin r = r + r^3 (-1/3! + r^2/5! - ...) for |r| <= pi/4, to r^17.
constexpr double kSinTerms[] = {-1.0 / 6.0,           1.0 / 120.0,           -1.0 / 5040.0,
                                1.0 / 362880.0,       -1.0 / 39916800.0,     1.0 / 6227020800.0,
                                -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
inline double SinKernel(double r) {
    const double r2 = r * r;
    return r + r * r2 * Horner(kSinTerms, r2);
}

// cos r = 1 - r^2/2 + r^4 (1/4! - r^2/6! + ...) for |r| <= pi/4, to r^18.
constexpr double kCosTerms[] = {1.0 / 24.0,          -1.0 / 720.0,           1.0 / 40320.0,
                                -1.0 / 3628800.0,    1.0 / 479001600.0,      -1.0 / 87178291200.0,
                                1.0 / 20922789888000.0, -1.0 / 6402373705728000.0};
inline double CosKernel(double r) {
    const double r2 = r * r;
    return (1.0 - 0.5 * r2) + r2 * r2 * Horner(kCosTerms, r2);
}

// The same series for |r| <= 0.15 (longitudes within 8.6 degrees of
// Greenwich, angles from RD's central meridian): sin to r^13, cos to r^12,
// where the next terms are below 2^-64 of the result.
constexpr double kSmallAngle = 0.15;
inline double SinKernelSmall(double r) {
    const double r2 = r * r;
    return r + r * r2 * HornerFirst<6>(kSinTerms, r2);
}
inline double CosKernelSmall(double r) {
    const double r2 = r * r;
    return (1.0 - 0.5 * r2) + r2 * r2 * HornerFirst<5>(kCosTerms, r2);
}

// atan t - t = t^3 (-1/3 + t^2/5 - ...) for |t| <= 1/16, to t^13.
constexpr double kAtanTerms[] = {-1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 1.0 / 9.0, -1.0 / 11.0, 1.0 / 13.0};
inline double AtanKernel(double t) {
    const double t2 = t * t;
    return t * t2 * Horner(kAtanTerms, t2);
}

// atanh t = t + t^3 (1/3 + t^2/5 + ...) for |t| <= 1/8, to t^19.
constexpr double kAtanhTerms[] = {1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0, 1.0 / 11.0,
                                  1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0};
inline double AtanhKernel(double t) {
    const double t2 = t * t;
    return t + t * t2 * Horner(kAtanhTerms, t2);
}

// log m = 2 atanh s = 2s + s^3 (2/3 + s^2 2/5 + ...) for |s| <= 0.172, to s^21.
constexpr double kLogTerms[] = {2.0 / 3.0,  2.0 / 5.0,  2.0 / 7.0,  2.0 / 9.0,  2.0 / 11.0,
                                2.0 / 13.0, 2.0 / 15.0, 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0};

// e^r = 1 + r + r^2/2! + ... for |r| <= 0.347, to r^14.
constexpr double kExpTerms[] = {1.0,
                                1.0,
                                1.0 / 2.0,
                                1.0 / 6.0,
                                1.0 / 24.0,
                                1.0 / 120.0,
                                1.0 / 720.0,
                                1.0 / 5040.0,
                                1.0 / 40320.0,
                                1.0 / 362880.0,
                                1.0 / 3628800.0,
                                1.0 / 39916800.0,
                                1.0 / 479001600.0,
                                1.0 / 6227020800.0,
                                1.0 / 87178291200.0};

// atan a for 0 <= a <= 1: from the nearest eighth, atan a = atan c + atan((a - c) / (1 + a c)).
// The table index comes from a, so anything else (NaN above all, whose
// conversion to int is undefined) must not get this far.
inline double AtanUnit(double a) {
    if (!(a >= 0.0 && a <= 1.0)) return kNaN;
    const int i = static_cast<int>(a * 8.0 + 0.5);
    const double c = i * 0.125;
    const double t = (a - c) / (1.0 + a * c);
    return kAtanEighths[i] + (t + (AtanKernel(t) + kAtanEighthsLow[i]));
}

// x = m 2^exponent with m in [1/2, 1), for x > 0 finite, as std::frexp
// gives it: read from the bits where x is normal.
inline double Frexp(double x, int& exponent) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0) return std::frexp(x, &exponent);  // subnormal
    exponent = biased - 1022;
    bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (std::uint64_t{1022} << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    return m;
}

// p 2^k as std::ldexp gives it for p in [1/2, 2): a product with a power
// of two is exact while it stays a normal number.
inline double Ldexp(double p, int k) {
    if (k < -1021 || k > 1022) return std::ldexp(p, k);
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// x less the nearest multiple k of pi/2, |x| <= 1e6; k's last two bits say the quadrant.
inline double ReduceQuarter(double x, int& k) {
    k = FloorToInt(x * kTwoOverPi + 0.5);
    const double kd = static_cast<double>(k);
    return ((x - kd * kHalfPi1) - kd * kHalfPi2) - kd * kHalfPi3;
}

}  // namespace detail
using namespace detail;

inline void SinCos(double x, double& sine, double& cosine) {
    // Longitudes in and around the Netherlands and the projection's angle
    // from its central meridian need no reduction: k would be 0 and r
    // exactly x, so this is the general path's value without its work
    // (0.75 stays clear of pi/4, where the rounded quotient may pick k = 1).
    if (std::fabs(x) <= kSmallAngle) {
        sine = SinKernelSmall(x);
        cosine = CosKernelSmall(x);
        return;
    }
    if (std::fabs(x) <= 0.75) {
        sine = SinKernel(x);
        cosine = CosKernel(x);
        return;
    }
    if (!(std::fabs(x) <= 1e6)) {
        sine = cosine = kNaN;
        return;
    }
    int k;
    const double r = ReduceQuarter(x, k);
    const double s = SinKernel(r);
    const double c = CosKernel(r);
    switch (k & 3) {
        case 0: sine = s; cosine = c; break;
        case 1: sine = c; cosine = -s; break;
        case 2: sine = -s; cosine = -c; break;
        default: sine = -c; cosine = s; break;
    }
}

// SinCos of an x that its general way takes a quarter turn from (|x|
// above 0.75 with pi/2 the nearest multiple of pi/2: latitudes of about 43
// to 135 degrees), by the same operations, without a branch, so that a
// loop over many points can run it in vector lanes; false for every
// other x, whose values here mean nothing.
inline bool SinCosNearQuarterTurn(double x, double& sine, double& cosine) {
    const double quarters = x * kTwoOverPi + 0.5;
    const bool taken = (std::fabs(x) > 0.75) & (quarters >= 1.0) & (quarters < 2.0);
    // ReduceQuarter's sum with k = 1, whose products with the pieces are exact.
    const double r = ((x - kHalfPi1) - kHalfPi2) - kHalfPi3;
    sine = CosKernel(r);
    cosine = -SinKernel(r);
    return taken;
}

// SinCos of |x| <= kSmallAngle the same way, false for every other x.
inline bool SinCosSmall(double x, double& sine, double& cosine) {
    sine = SinKernelSmall(x);
    cosine = CosKernelSmall(x);
    return std::fabs(x) <= kSmallAngle;
}

// 1.0 where b holds, else 0.0, made from a mask's bits: a choice between
// the two would let the compiler specialise the arithmetic after it for
// each, and a loop of such branches stays scalar.
inline double OneIf(bool b) {
    const std::uint64_t bits = std::uint64_t{0x3ff0000000000000} & (std::uint64_t{0} - static_cast<std::uint64_t>(b));
    double one;
    std::memcpy(&one, &bits, sizeof one);
    return one;
}

// Atan of x from 0 to below 3/16 (the quotient of a longitude up to about
// 10 degrees east of Greenwich) by Atan's operations, without a branch or
// a table lookup; false for every other x.
inline bool AtanSmall(double x, double& result) {
    const double a = std::fabs(x);
    const double scaled = a * 8.0 + 0.5;
    // AtanUnit's eighth, 0 or 1 here, and its table's entries for it as
    // products (+ 0.0 makes the product of the negative entry and 0 the
    // table's +0.0).
    const double i = OneIf(scaled >= 1.0);
    const double c = i * 0.125;
    const double t = (a - c) / (1.0 + a * c);
    result = kAtanEighths[1] * i + (t + (AtanKernel(t) + (kAtanEighthsLow[1] * i + 0.0)));
    return (x >= 0.0) & (scaled < 2.0);
}

// Sin and Cos alone evaluate only the kernel their quadrant needs; the
// values are SinCos's.
inline double Sin(double x) {
    if (std::fabs(x) <= kSmallAngle) return SinKernelSmall(x);
    if (!(std::fabs(x) <= 1e6)) return kNaN;
    int k;
    const double r = ReduceQuarter(x, k);
    switch (k & 3) {
        case 0: return SinKernel(r);
        case 1: return CosKernel(r);
        case 2: return -SinKernel(r);
        default: return -CosKernel(r);
    }
}

inline double Cos(double x) {
    if (std::fabs(x) <= kSmallAngle) return CosKernelSmall(x);
    if (!(std::fabs(x) <= 1e6)) return kNaN;
    int k;
    const double r = ReduceQuarter(x, k);
    switch (k & 3) {
        case 0: return CosKernel(r);
        case 1: return -SinKernel(r);
        case 2: return -CosKernel(r);
        default: return SinKernel(r);
    }
}

inline double Atan(double x) {
    if (x != x) return x;
    const double a = std::fabs(x);
    double r;
    if (a <= 1.0) {
        r = AtanUnit(a);
    } else {
        // atan a = pi/2 - atan(1/a); 1/inf is 0, so atan(inf) is pi/2.
        r = (kHalfPi - AtanUnit(1.0 / a)) + kHalfPiLow;
    }
    return x < 0.0 ? -r : r;
}

inline bool AtanOfLatitudeTangentNear(double x, double& result) {
    // atan x = atan t0 + atan u, u = (x - t0) / (1 + x t0), with t0 = tan 52
    // degrees and atan t0 to twice a double's digits. For |u| <= 0.08 the
    // kernel's first left-out term is below 3e-18, 1/40 of the result's
    // last place; x - t0 is exact this close.
    constexpr double t0 = 0x1.47aa413b0ee1ep+0;
    constexpr double atanT0 = 0x1.d0ad2c7c63f7dp-1;
    constexpr double atanT0Low = -0x1.1324cf669b25fp-55;
    const double u = (x - t0) / (1.0 + x * t0);
    result = atanT0 + (u + (AtanKernel(u) + atanT0Low));
    return std::fabs(u) <= 0.08;
}

inline double AtanOfLatitudeTangent(double x) {
    double taken;
    return AtanOfLatitudeTangentNear(x, taken) ? taken : Atan(x);
}

inline double Atan2(double y, double x) {
    if (x != x || y != y) return kNaN;
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    if (ay == 0.0 && ax == 0.0) return 0.0;
    double r;  // the angle in the first quadrant
    if (ay == kInfinity && ax == kInfinity) {
        r = kQuarterPi;  // the limit along the diagonal, as std::atan2 gives it; inf / inf would be NaN
    } else if (ay <= ax) {
        r = AtanUnit(ay / ax);
    } else {
        r = (kHalfPi - AtanUnit(ax / ay)) + kHalfPiLow;
    }
    if (x < 0.0) r = (kPi - r) + kPiLow;
    return y < 0.0 ? -r : r;
}

inline double Log(double x) {
    if (x != x || x < 0.0) return kNaN;
    if (x == 0.0) return -kInfinity;
    if (x == kInfinity) return x;
    int exponent;
    double m = Frexp(x, exponent);  // exact: x = m 2^exponent, m in [1/2, 1)
    if (m < kSqrtHalf) {
        m *= 2.0;
        --exponent;
    }
    // m in [sqrt(1/2), sqrt 2): log m = 2 atanh s with s = (m - 1) / (m + 1); m - 1 is exact.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double tail = s * s2 * Horner(kLogTerms, s2);
    const double e = static_cast<double>(exponent);
    return e * kLn2High + (2.0 * s + (tail + e * kLn2Low));
}

inline double Exp(double x) {
    if (x != x) return x;
    if (x > 709.8) return kInfinity;
    if (x < -745.2) return 0.0;
    const int ki = FloorToInt(x * kInvLn2 + 0.5);
    const double k = static_cast<double>(ki);
    const double r = (x - k * kLn2High) - k * kLn2Low;  // |r| <= 0.347
    const double p = Horner(kExpTerms, r);
    return Ldexp(p, ki);
}

inline double Atanh(double x) {
    if (x != x) return x;
    const double a = std::fabs(x);
    double r;
    if (a <= 0.125) {
        r = AtanhKernel(a);
    } else if (a < 1.0) {
        r = 0.5 * Log((1.0 + a) / (1.0 - a));
    } else if (a == 1.0) {
        r = kInfinity;
    } else {
        return kNaN;
    }
    return x < 0.0 ? -r : r;
}

inline double Tanh(double x) {
    if (x != x) return x;
    // (1 - e^-2a) / (1 + e^-2a) for a = |x| >= 0 cannot overflow.
    const double w = Exp(-2.0 * std::fabs(x));
    const double r = (1.0 - w) / (1.0 + w);
    return x < 0.0 ? -r : r;
}

}  // namespace pmath
