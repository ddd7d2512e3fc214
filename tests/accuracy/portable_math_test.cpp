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

double UlpDistance(double value, long double truth) {
    const double t = static_cast<double>(truth);
    if (value == t) return 0.0;
    const double ulp = std::fabs(std::nextafter(t, std::numeric_limits<double>::infinity()) - t);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - truth) / ulp);
}

struct Case {
    const char* name;
    double low, high;  // arguments drawn uniformly from [low, high)
    double (*ours)(double);
    long double (*truth)(long double);
    double maxUlp;
};

double OurSin(double x) { return pmath::Sin(x); }
double OurCos(double x) { return pmath::Cos(x); }
double OurExpOfLog(double x) { return pmath::Log(std::exp(x)); }  // Log over 1e-13 .. 1e13
long double TruthLogOfExp(long double x) {
    return std::log(static_cast<long double>(std::exp(static_cast<double>(x))));
}

}  // namespace

TEST(PortableMath, WithinAFewUnitsInTheLastPlace) {
    const Case cases[] = {
        {"Sin", -7.0, 7.0, OurSin, [](long double x) { return std::sin(x); }, 2.0},
        {"Sin, large", -1e5, 1e5, OurSin, [](long double x) { return std::sin(x); }, 3.0},
        {"Cos", -7.0, 7.0, OurCos, [](long double x) { return std::cos(x); }, 2.0},
        {"Atan", -50.0, 50.0, pmath::Atan, [](long double x) { return std::atan(x); }, 2.0},
        {"Atan, small", -0.01, 0.01, pmath::Atan, [](long double x) { return std::atan(x); }, 2.0},
        {"Log", -30.0, 30.0, OurExpOfLog, TruthLogOfExp, 2.0},
        {"Exp", -40.0, 40.0, pmath::Exp, [](long double x) { return std::exp(x); }, 2.0},
        {"Atanh", -0.999, 0.999, pmath::Atanh, [](long double x) { return std::atanh(x); }, 6.0},
        {"Atanh, small", -0.1, 0.1, pmath::Atanh, [](long double x) { return std::atanh(x); }, 2.0},
        {"Tanh", 0.5, 3.0, pmath::Tanh, [](long double x) { return std::tanh(x); }, 3.0},
    };
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> draw(c.low, c.high);
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x = draw(random);
            const long double truth = c.truth(x);
            // Near a zero of the function the relative error is not the measure.
            if (std::fabs(static_cast<double>(truth)) < 1e-3 && std::string(c.name) != "Atan, small" &&
                std::string(c.name) != "Atanh, small")
                continue;
            const double ulps = UlpDistance(c.ours(x), truth);
            if (ulps > worst) {
                worst = ulps;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, c.maxUlp) << c.name << " at " << worstAt;
    }
}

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
    EXPECT_DOUBLE_EQ(pmath::Atan2(0.0, -1.0), pmath::kPi);
}

TEST(PortableMath, OutsideTheirRangeGiveNaNOrTheLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(pmath::Sin(1e7)));
    EXPECT_TRUE(std::isnan(pmath::Cos(inf)));
    EXPECT_TRUE(std::isnan(pmath::Sin(nan)));
    EXPECT_TRUE(std::isnan(pmath::Log(-1.0)));
    EXPECT_EQ(pmath::Log(0.0), -inf);
    EXPECT_EQ(pmath::Log(inf), inf);
    EXPECT_EQ(pmath::Exp(1000.0), inf);
    EXPECT_EQ(pmath::Exp(-1000.0), 0.0);
    EXPECT_TRUE(std::isnan(pmath::Exp(nan)));
    EXPECT_TRUE(std::isnan(pmath::Atanh(1.5)));
    EXPECT_EQ(pmath::Atanh(1.0), inf);
    EXPECT_EQ(pmath::Atanh(-1.0), -inf);
    EXPECT_DOUBLE_EQ(pmath::Atan(inf), pmath::kHalfPi);
    EXPECT_DOUBLE_EQ(pmath::Atan(-inf), -pmath::kHalfPi);
    EXPECT_EQ(pmath::Tanh(1000.0), 1.0);
    EXPECT_EQ(pmath::Tanh(-1000.0), -1.0);
    EXPECT_TRUE(std::isnan(pmath::Atan2(nan, 1.0)));
}
