/*
 * Scans texts from two tables with ScanReal and ScanInteger and compares whether the field
 * converted and which value was stored; for reals it also compares how many characters were taken.
 * Both loops preset the result variable to a number that none of their rows expects, so a failed
 * scan that still stores something shows up. The scanners are given a first and an end pointer,
 * and two further tests cut that range short and look at the sign of a zero.
 */
#include "number_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct RealCase {
    const char* text;
    bool converted;
    float value;        // when converted (NaN compared as NaN)
    // Counted for failed fields too, and it shows how far a scan goes before it gives up: "5.0E"
    // takes all 4 characters, whereas "0xg" stops after 2, in front of the g.
    int consumed;       // characters taken, white space included
};

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

const RealCase kRealCases[] = {
    {"52.0", true, 52.0f, 4},
    {"  \t52.5", true, 52.5f, 7},
    {"-7.25", true, -7.25f, 5},
    {"+7.25", true, 7.25f, 5},
    {"5.", true, 5.0f, 2},
    {".5", true, 0.5f, 2},
    {"52.0N", true, 52.0f, 4},
    {"52.0 5.0", true, 52.0f, 4},
    {"1.5.3", true, 1.5f, 3},
    {"5.21e1", true, 52.1f, 6},
    {"5E+1x", true, 50.0f, 4},
    {"52.1551744", true, 52.15517425537109375f, 10},
    {"5.38720621", true, 5.38720607757568359375f, 10},
    {"0x10", true, 16.0f, 4},
    {"-0X1.8p1", true, -3.0f, 8},
    {"0x.8", true, 0.5f, 4},
    {"inf", true, kInf, 3},
    {"-Infinity", true, -kInf, 9},
    {"INFx", true, kInf, 3},
    {"nan", true, kNan, 3},
    {"NaN(123_abc)", true, kNan, 12},
    {"1e39", true, kInf, 4},
    {"-1e39", true, -kInf, 5},
    {"1e-50", true, 0.0f, 5},
    {"1e-45", true, 1.40129846e-45f, 5},
    {"1e99999999999", true, kInf, 13},
    // Exactly halfway between two floats: ties go to the even one.
    {"1.000000059604644775390625", true, 1.0f, 26},
    {"1.000000059604644775390626", true, 1.00000012f, 26},
    {"16777217", true, 16777216.0f, 8},
    {"16777219", true, 16777220.0f, 8},
    // Longer than any buffer a line was once cut into: the field counts whole.
    {"52.00000000000000000000000000000000000000000000000000000000000001", true, 52.0f, 65},
    {"0.000000000000000000000000000000000000000000000000000000000052e60", true, 52.0f, 65},
    // Incomplete numbers do not convert.
    {"5.0E", false, 0, 4},
    {"5.0E+", false, 0, 5},
    {"5.0e-x", false, 0, 5},
    {"-", false, 0, 1},
    {"+-5", false, 0, 1},
    {".", false, 0, 1},
    {"-.e5", false, 0, 2},
    {"0x", false, 0, 2},
    {"0xg", false, 0, 2},
    {"0x1p", false, 0, 4},
    {"in", false, 0, 2},
    {"infin", false, 0, 5},
    {"nan(12", false, 0, 6},
    {"", false, 0, 0},
    {"   ", false, 0, 3},
    {"\"52.0\"", false, 0, 0},
    {"abc", false, 0, 0},
    {"\xC3\xA9", false, 0, 0},
};

TEST(ScanReal, FollowsTheRulesOfFormattedInput) {
    for (const RealCase& c : kRealCases) {
        SCOPED_TRACE(c.text);
        float value = 123.0f;
        const char* last = c.text + std::strlen(c.text);
        ScanResult result = ScanReal(c.text, last, value);
        EXPECT_EQ(result.converted, c.converted);
        EXPECT_EQ(result.ptr - c.text, c.consumed);
        if (!c.converted) {
            // NaN is unequal even to itself, so the expected value is asked for NaN before any
            // comparison by EXPECT_EQ.
            EXPECT_EQ(value, 123.0f) << "a field that does not convert leaves the value alone";
        } else if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value));
        } else {
            EXPECT_EQ(value, c.value);
            // -0.0f == 0.0f holds, so equality alone would accept a zero of the wrong sign.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        }
    }
}

TEST(ScanReal, StopsAtTheEndOfItsRange) {
    const std::string text = "52.75,8";
    float value = 0;
    // The range ends between the point and the 7. A result of 52 rather than 52.75 shows that the
    // scan did not read on into the characters behind it.
    ScanResult result = ScanReal(text.data(), text.data() + 3, value);  // "52."
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(value, 52.0f);
    // An empty range must fail although a digit stands at its address.
    EXPECT_FALSE(ScanReal(text.data(), text.data() + 0, value).converted);
}

TEST(ScanReal, NegativeZeroKeepsItsSign) {
    float value = 1;
    const char text[] = "-0.000";
    ASSERT_TRUE(ScanReal(text, text + 6, value).converted);
    EXPECT_TRUE(std::signbit(value));
    EXPECT_EQ(value, 0.0f);
}

struct IntegerCase {
    const char* text;
    bool converted;
    std::int32_t value;
};

// "0x10" gives 0 because the scan ends at the x, and "7.9" gives 7 because it ends at the point.
// Values beyond 32 bits stick at the nearest limit. The lowest value is written as -2147483647 - 1
// because 2147483648 itself does not fit an int.
const IntegerCase kIntegerCases[] = {
    {"7", true, 7},
    {" -7", true, -7},
    {"+12", true, 12},
    {"7.9", true, 7},
    {"0x10", true, 0},
    {"007", true, 7},
    {"7\r", true, 7},
    {"2147483647", true, 2147483647},
    {"2147483648", true, 2147483647},
    {"99999999999999999999999", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"-2147483649", true, -2147483647 - 1},
    {"-", false, 0},
    {"", false, 0},
    {" ", false, 0},
    {"x7", false, 0},
    {".5", false, 0},
};

TEST(ScanInteger, DecimalOnlyAndSaturating) {
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = 99;
        ScanResult result = ScanInteger(c.text, c.text + std::strlen(c.text), value);
        EXPECT_EQ(result.converted, c.converted);
        EXPECT_EQ(value, c.converted ? c.value : 99);
    }
}

}  // namespace
