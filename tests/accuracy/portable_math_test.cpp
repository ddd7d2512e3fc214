// The portable elementary functions against the C library's long double
// ones, which are accurate to well beyond a double, over the ranges the
// transformations use and beyond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "portable_math.h"

namespace {

// Error of `value` in units of the gap between the rounded truth and the next larger double. A
// correctly rounded value counts as 0, though the truth itself may lie up to half a unit away; the
// neighbouring double then counts as somewhere between about 0.5 and 1.5. The difference is taken
// in long double, since rounding the truth first would lose that fraction.
double UlpDistance(double value, long double truth) {
    const double t = static_cast<double>(truth);
    if (value == t) return 0.0;
    const double ulp = std::fabs(std::nextafter(t, std::numeric_limits<double>::infinity()) - t);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - truth) / ulp);
}

// One function with its reference and its allowed error. Both are plain function pointers, so a
// lambda in the table may not capture anything.
struct Case {
    const char* name;
    double low, high;  // arguments drawn uniformly from [low, high)
    double (*ours)(double);
    long double (*truth)(long double);
    double maxUlp;
};

double OurSin(double x) { return pmath::Sin(x); }
double OurCos(double x) { return pmath::Cos(x); }
// SinCos returns two results through references, which does not fit the table's function pointer;
// this wrapper and the next each keep one of them.
double OurSinCosSine(double x) {
    double sine, cosine;
    pmath::SinCos(x, sine, cosine);
    return sine;
}
double OurSinCosCosine(double x) {
    double sine, cosine;
    pmath::SinCos(x, sine, cosine);
    return cosine;
}
// Takes the logarithm of an exponential, whatever the name suggests. Drawing the exponent
// uniformly spreads the arguments of Log evenly over their orders of magnitude, where a direct
// uniform draw would hardly ever give a small one.
double OurExpOfLog(double x) { return pmath::Log(std::exp(x)); }  // Log over 1e-13 .. 1e13
// Rounds the exponential to double first, so that the reference takes the logarithm of the very
// number Log was given. With a long double exponential the rounding of the argument would be
// counted as an error of Log.
long double TruthLogOfExp(long double x) {
    return std::log(static_cast<long double>(std::exp(static_cast<double>(x))));
}

}  // namespace

TEST(PortableMath, WithinAFewUnitsInTheLastPlace) {
    const Case cases[] = {
        {"Sin", -7.0, 7.0, OurSin, [](long double x) { return std::sin(x); }, 2.0},
        {"Sin, large", -1e5, 1e5, OurSin, [](long double x) { return std::sin(x); }, 3.0},
        {"Cos", -7.0, 7.0, OurCos, [](long double x) { return std::cos(x); }, 2.0},
        // Each range SinCos takes its own way: short series, no reduction, reduced.
        {"SinCos sine, small", -0.15, 0.15, OurSinCosSine, [](long double x) { return std::sin(x); }, 2.0},
        {"SinCos cosine, small", -0.15, 0.15, OurSinCosCosine, [](long double x) { return std::cos(x); }, 2.0},
        {"SinCos sine", -7.0, 7.0, OurSinCosSine, [](long double x) { return std::sin(x); }, 2.0},
        {"SinCos cosine", -7.0, 7.0, OurSinCosCosine, [](long double x) { return std::cos(x); }, 2.0},
        {"Atan", -50.0, 50.0, pmath::Atan, [](long double x) { return std::atan(x); }, 2.0},
        {"Atan, small", -0.01, 0.01, pmath::Atan, [](long double x) { return std::atan(x); }, 2.0},
        // Latitudes 45 to 60 degrees: the short way near 52 and Atan's beyond.
        {"Atan of a latitude's tangent", 1.0, 1.73, pmath::AtanOfLatitudeTangent,
         [](long double x) { return std::atan(x); }, 2.0},
        {"Log", -30.0, 30.0, OurExpOfLog, TruthLogOfExp, 2.0},
        {"Exp", -40.0, 40.0, pmath::Exp, [](long double x) { return std::exp(x); }, 2.0},
        {"Atanh", -0.999, 0.999, pmath::Atanh, [](long double x) { return std::atanh(x); }, 6.0},
        {"Atanh, small", -0.1, 0.1, pmath::Atanh, [](long double x) { return std::atanh(x); }, 2.0},
        {"Tanh", 0.5, 3.0, pmath::Tanh, [](long double x) { return std::tanh(x); }, 3.0},
    };
    // A fixed seed makes a failure repeatable. The cases share one generator, so inserting a case
    // changes the draws of those after it.
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> draw(c.low, c.high);
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x = draw(random);
            // The condition below drops results under 1e-3, such as the sine close to pi. It
            // exempts two cases by their names, whose ranges are centred on the zero, so renaming
            // either in the table would quietly leave out its smallest arguments.
            const long double truth = c.truth(x);
            // Near a zero of the function the relative error is not the measure.
            if (std::fabs(static_cast<double>(truth)) < 1e-3 && std::string(c.name) != "Atan, small" &&
                std::string(c.name) != "Atanh, small")
                continue;
            const double ulps = UlpDistance(c.ours(x), truth);
            // Remembers the argument as well, so that a failure message says where to look.
            if (ulps > worst) {
                worst = ulps;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, c.maxUlp) << c.name << " at " << worstAt;
    }
}

// Random points in a square around the origin cover all four quadrants. The origin and points
// exactly on the axes will hardly ever be drawn, so they are checked separately.
TEST(PortableMath, Atan2CoversEveryQuadrant) {
    std::mt19937_64 random(8);
    std::uniform_real_distribution<double> draw(-3.0, 3.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double y = draw(random), x = draw(random);
        const long double truth = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
        worst = std::max(worst, UlpDistance(pmath::Atan2(y, x), truth));
    }
    EXPECT_LE(worst, 3.0);
    EXPECT_EQ(pmath::Atan2(0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(pmath::Atan2(1.0, 0.0), pmath::kHalfPi);
    EXPECT_DOUBLE_EQ(pmath::Atan2(-1.0, 0.0), -pmath::kHalfPi);
    // A positive zero for y gives plus pi on the negative x axis.
    EXPECT_DOUBLE_EQ(pmath::Atan2(0.0, -1.0), pmath::kPi);
}

// NaN equals nothing and needs std::isnan, while infinities do compare equal and can be checked
// exactly.
TEST(PortableMath, OutsideTheirRangeGiveNaNOrTheLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A finite argument can be out of range too: the accuracy test above goes up to 1e5, and at
    // 1e7 the answer has to be NaN.
    EXPECT_TRUE(std::isnan(pmath::Sin(1e7)));
    EXPECT_TRUE(std::isnan(pmath::Cos(inf)));
    EXPECT_TRUE(std::isnan(pmath::Sin(nan)));
    EXPECT_TRUE(std::isnan(pmath::Log(-1.0)));
    EXPECT_EQ(pmath::Log(0.0), -inf);
    EXPECT_EQ(pmath::Log(inf), inf);
    // e to the 1000 is beyond the largest double, and e to the -1000 is below the smallest
    // subnormal, so the limits have to be exact.
    EXPECT_EQ(pmath::Exp(1000.0), inf);
    EXPECT_EQ(pmath::Exp(-1000.0), 0.0);
    EXPECT_TRUE(std::isnan(pmath::Exp(nan)));
    // The function exists only between -1 and 1 and goes to infinity at both ends.
    EXPECT_TRUE(std::isnan(pmath::Atanh(1.5)));
    EXPECT_EQ(pmath::Atanh(1.0), inf);
    EXPECT_EQ(pmath::Atanh(-1.0), -inf);
    EXPECT_DOUBLE_EQ(pmath::Atan(inf), pmath::kHalfPi);
    EXPECT_DOUBLE_EQ(pmath::Atan(-inf), -pmath::kHalfPi);
    // Here the exponentials would overflow, and a quotient of two infinities would be NaN, so this
    // shows that the limit is reached another way.
    EXPECT_EQ(pmath::Tanh(1000.0), 1.0);
    EXPECT_EQ(pmath::Tanh(-1000.0), -1.0);
    EXPECT_TRUE(std::isnan(pmath::Atan2(nan, 1.0)));
}

TEST(PortableMath, NaNAndInfinitiesGiveNaNOrTheLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double pi = pmath::kPi;
    struct Binary {
        // In the order of Atan2's arguments, y first; a `want` of NaN selects the std::isnan check
        // in the loop.
        double y, x, want;
    };
    // std::atan2's answers for the infinite arguments, without its rounding.
    const Binary atan2Cases[] = {
        {inf, inf, pi / 4},       {inf, -inf, 3 * pi / 4}, {-inf, inf, -pi / 4}, {-inf, -inf, -3 * pi / 4},
        {inf, 1.0, pi / 2},       {-inf, 1e308, -pi / 2},  {1.0, inf, 0.0},      {1.0, -inf, pi},
        {-1e-320, -inf, -pi},     {nan, 1.0, nan},         {1.0, nan, nan},      {nan, inf, nan},
        {inf, nan, nan},          {1e308, 1e-320, pi / 2}, {1e-320, 1e308, 0.0},
    };
    // The table also holds finite pairs whose quotient cannot be represented: 1e308 / 1e-320
    // overflows and has to give pi / 2, and 1e-320 / 1e308 underflows and has to give 0.
    for (const Binary& c : atan2Cases) {
        const double got = pmath::Atan2(c.y, c.x);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << "Atan2(" << c.y << ", " << c.x << ")";
        } else {
            // An absolute tolerance, a little over two units in the last place for a result near
            // pi.
            EXPECT_NEAR(got, c.want, 1e-15) << "Atan2(" << c.y << ", " << c.x << ")";
        }
    }
    struct Unary {
        const char* name;
        double (*f)(double);
        double x, want;
    };
    // For a subnormal, Sin, Atan and Atanh have to return the argument itself. The logarithm
    // listed for 1e-320 is not 320 times ln 10, about 736.82723: so small a double has few bits
    // left and holds about 9.99989e-321, which moves the answer by 1.1e-5, far more than the
    // tolerance.
    const Unary cases[] = {
        {"Sin", pmath::Sin, inf, nan},        {"Sin", pmath::Sin, -inf, nan},    {"Sin", pmath::Sin, nan, nan},
        {"Sin", pmath::Sin, 1e308, nan},      {"Sin", pmath::Sin, 1e-320, 1e-320},
        {"Cos", pmath::Cos, -inf, nan},       {"Cos", pmath::Cos, 1e-320, 1.0},
        {"Atan", pmath::Atan, inf, pi / 2},   {"Atan", pmath::Atan, -inf, -pi / 2}, {"Atan", pmath::Atan, nan, nan},
        {"Atan", pmath::Atan, 1e308, pi / 2}, {"Atan", pmath::Atan, 1e-320, 1e-320},
        {"Log", pmath::Log, inf, inf},        {"Log", pmath::Log, -inf, nan},    {"Log", pmath::Log, nan, nan},
        {"Log", pmath::Log, 0.0, -inf},       {"Log", pmath::Log, 1e-320, -736.82724089097394},
        {"Exp", pmath::Exp, inf, inf},        {"Exp", pmath::Exp, -inf, 0.0},    {"Exp", pmath::Exp, nan, nan},
        {"Exp", pmath::Exp, 1e308, inf},      {"Exp", pmath::Exp, -1e308, 0.0},
        {"Atanh", pmath::Atanh, inf, nan},    {"Atanh", pmath::Atanh, nan, nan}, {"Atanh", pmath::Atanh, 1.0, inf},
        {"Atanh", pmath::Atanh, 1e-320, 1e-320},
        {"Tanh", pmath::Tanh, inf, 1.0},      {"Tanh", pmath::Tanh, -inf, -1.0}, {"Tanh", pmath::Tanh, nan, nan},
        {"Tanh", pmath::Tanh, 1e308, 1.0},
    };
    for (const Unary& c : cases) {
        const double got = c.f(c.x);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << "(" << c.x << ") gave " << got;
        } else if (std::isinf(c.want)) {
            // Infinity needs an exact comparison, as a tolerance scaled by `want` would be
            // infinite too.
            EXPECT_EQ(got, c.want) << c.name << "(" << c.x << ")";
        } else {
            // The tolerance is relative, so it becomes 0 where `want` is 0, and underflows to 0
            // for 1e-320: those answers have to be exact. For pi / 2 it is about 1.6e-12.
            EXPECT_NEAR(got, c.want, std::fabs(c.want) * 1e-12) << c.name << "(" << c.x << ")";
        }
    }
}
