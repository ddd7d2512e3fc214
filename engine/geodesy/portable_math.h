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

namespace pmath {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kRadiansPerDegree = 0x1.1df46a2529d39p-6;  // pi / 180
constexpr double kDegreesPerRadian = 0x1.ca5dc1a63c1f8p+5;  // 180 / pi

// |x| up to 1e6 (radians); NaN beyond.
void SinCos(double x, double& sine, double& cosine);
double Sin(double x);
double Cos(double x);

// Any x; atan(±inf) is ±pi/2.
double Atan(double x);
// Quadrants as std::atan2, infinite arguments included (atan2(inf, inf)
// is pi/4); atan2(0, 0) is 0; NaN for a NaN argument.
double Atan2(double y, double x);

// x > 0; Log(0) is -inf, negative x or NaN give NaN.
double Log(double x);
// Overflows to inf above about 709, underflows to 0 below about -745.
double Exp(double x);
// |x| < 1; ±1 give ±inf.
double Atanh(double x);
// Any x; for |x| below about 0.5 the error is a few 1e-17 absolute rather
// than relative.
double Tanh(double x);

// floor(y) for |y| < 2^31 (the caller makes sure), as std::floor gives it:
// without SSE4.1 the library's floor takes a few dozen instructions, a
// truncation to int one.
inline int FloorToInt(double y) {
    const int t = static_cast<int>(y);
    return static_cast<double>(t) > y ? t - 1 : t;
}

}  // namespace pmath
