#include "double_format.h"
#include "double_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "big_uint.h"
#include "fixed_pair.h"
#include "csv_reference.h"
#include "number_scan.h"

namespace {

std::uint64_t BitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The C library's reading (glibc's strtod is exact) of a complete number
// written with a point; the oracle for values.
double Strtod(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

struct ScanCase {
    const char* text;
    char mark;
    bool converted;
    double value;  // when converted (NaN compared as NaN)
    int consumed;  // characters taken, white space included
};

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

const ScanCase kScanCases[] = {
    {"52.1551744", '.', true, 52.1551744, 10},
    {" \t-5.38720621", '.', true, -5.38720621, 13},
    {"+7.25", '.', true, 7.25, 5},
    {"52,1551744", ',', true, 52.1551744, 10},
    {"52,1551744", '.', true, 52.0, 2},   // a comma is text after the number
    {"52.1551744", ',', true, 52.0, 2},   // and so is a point when the mark is a comma
    {"1,5,3", ',', true, 1.5, 3},
    {"5,", ',', true, 5.0, 2},
    {",5", ',', true, 0.5, 2},
    {"5,21e1", ',', true, 52.1, 6},
    {"0x1,8p1", ',', true, 3.0, 7},
    {"0x1.8p1", '.', true, 3.0, 7},
    {"-0X.8", '.', true, -0.5, 5},
    {"0.1", '.', true, 0.1, 3},
    {"9007199254740993", '.', true, 9007199254740992.0, 16},  // 2^53 + 1: a tie, to even
    {"9007199254740995", '.', true, 9007199254740996.0, 16},
    {"123456789012345678901234567890", '.', true, 1.2345678901234568e29, 30},
    {"1.7976931348623157e308", '.', true, 1.7976931348623157e308, 22},
    {"1.7976931348623159e308", '.', true, kInf, 22},  // past the halfway point to 2^1024
    {"1e309", '.', true, kInf, 5},
    {"-1e999999999999999999999", '.', true, -kInf, 24},
    {"4.9406564584124654e-324", '.', true, 4.9406564584124654e-324, 23},
    {"2.4703282292062328e-324", '.', true, 4.9406564584124654e-324, 23},  // just above half the smallest
    {"2.4703282292062327e-324", '.', true, 0.0, 23},                      // just below
    {"1e-400", '.', true, 0.0, 6},
    {"0x1p-1074", '.', true, 4.9406564584124654e-324, 9},
    {"0x1p-1076", '.', true, 0.0, 9},
    {"0x1p1024", '.', true, kInf, 8},
    {"0x1.fffffffffffff8p1023", '.', true, kInf, 23},  // the halfway point, to even: up
    {"0x1.fffffffffffff7ffp1023", '.', true, 1.7976931348623157e308, 25},
    {"inf", '.', true, kInf, 3},
    {"-Infinity", ',', true, -kInf, 9},
    {"nan(0x7)", '.', true, kNan, 8},
    {"5.0E", '.', false, 0, 4},
    {"5,0e+", ',', false, 0, 5},
    {"-", '.', false, 0, 1},
    {",", ',', false, 0, 1},
    {"0x", '.', false, 0, 2},
    {"0x1p", '.', false, 0, 4},
    {"infin", '.', false, 0, 5},
    {"", '.', false, 0, 0},
    {"\"52.0\"", '.', false, 0, 0},
};

TEST(ScanRealDouble, FollowsTheRulesOfTheFloatScanner) {
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(std::string(c.text) + " mark " + c.mark);
        double value = 123.0;
        const char* last = c.text + std::strlen(c.text);
        const ScanResult result = ScanReal(c.text, last, value, c.mark);
        EXPECT_EQ(result.converted, c.converted);
        EXPECT_EQ(result.ptr - c.text, c.consumed);
        if (!c.converted) {
            EXPECT_EQ(value, 123.0) << "a field that does not convert leaves the value alone";
        } else if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value));
        } else {
            EXPECT_EQ(BitsOf(value), BitsOf(c.value)) << value;
        }
    }
}

// Numbers far longer than any buffer, and exponents that only make sense
// together with them: nothing is capped where a file could reach.
TEST(ScanRealDouble, LongDigitRunsAndLargeExponentsStayExact) {
    struct Long {
        std::string text;
        double value;
    };
    const std::string zeros(200000, '0');
    const Long cases[] = {
        {"1" + zeros + "e-200000", 1.0},
        {"0." + zeros + "52e200002", 52.0},
        {"0." + zeros + "1e200001", 1.0},
        {"52." + zeros + "1", 52.0},
        // The tie 2^53 + 1 decided by a last digit 200,000 places down.
        {"9007199254740993." + zeros, 9007199254740992.0},
        {"9007199254740993." + zeros + "1", 9007199254740994.0},
        {"0x1" + std::string(100000, '0') + "p-400000", 1.0},
        {"0x1.00000000000008" + std::string(100000, '0') + "1p0", 1.0000000000000002},
    };
    for (const Long& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        double value = 0;
        const ScanResult result = ScanReal(c.text.data(), c.text.data() + c.text.size(), value);
        ASSERT_TRUE(result.converted);
        EXPECT_EQ(result.ptr, c.text.data() + c.text.size());
        EXPECT_EQ(BitsOf(value), BitsOf(c.value)) << value;
    }
}

// Random runs of number characters: the double scanner takes exactly what
// the float scanner takes, and with the comma as the mark exactly what it
// takes of the same text with the point and comma swapped.
TEST(ScanRealDouble, SyntaxMatchesTheFloatScannerOnRandomText) {
    const char alphabet[] = "0123456789..,,eE+-xXpP aAfFiInNtTyY()_";
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 14);
        for (int k = 0; k < length; ++k) text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        const char* first = text.data();
        const char* last = first + text.size();
        float single = 0;
        double value = 0;
        const ScanResult floatResult = ScanReal(first, last, single);
        const ScanResult doubleResult = ScanReal(first, last, value, '.');
        ASSERT_EQ(floatResult.ptr, doubleResult.ptr) << text;
        ASSERT_EQ(floatResult.converted, doubleResult.converted) << text;

        std::string swapped = text;
        for (char& c : swapped) c = c == '.' ? ',' : c == ',' ? '.' : c;
        double commaValue = 0;
        const ScanResult commaResult = ScanReal(swapped.data(), swapped.data() + swapped.size(), commaValue, ',');
        ASSERT_EQ(commaResult.ptr - swapped.data(), doubleResult.ptr - first) << swapped;
        ASSERT_EQ(commaResult.converted, doubleResult.converted) << swapped;
        if (doubleResult.converted && !std::isnan(value)) {
            ASSERT_EQ(BitsOf(commaValue), BitsOf(value)) << swapped;
        }
    }
}

// The exact decimal expansion of the point halfway between a positive
// finite double and the next one up.
std::string Midpoint(double value) {
    const std::uint64_t bits = BitsOf(value);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t mantissa = biased == 0 ? bits : (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int exponent = (biased == 0 ? -1074 : biased - 1075) - 1;  // (2m + 1) * 2^(e - 1)
    ref::BigUint exact(2 * mantissa + 1);
    if (exponent >= 0) {
        exact.ShiftLeft(static_cast<std::uint64_t>(exponent));
        return exact.ToDecimal();
    }
    ref::BigUint power(1);
    for (int i = 0; i < -exponent; ++i) power.MulAdd(5, 0);
    return (exact * power).ToDecimal() + "e-" + std::to_string(-exponent);
}

// Decimal and hexadecimal numbers of every length and exponent, and the
// hardest ones there are, the halfway points between doubles and their
// neighbours one digit away: the nearest double, as the C library reads them.
TEST(ScanRealDouble, NearestDoubleOnRandomNumbers) {
    std::mt19937_64 random(7);
    auto digits = [&](int count, bool hex) {
        static const char kDigits[] = "0123456789abcdef";
        const std::uint64_t base = hex ? 16 : 10;
        std::string text(static_cast<std::size_t>(count), '0');
        for (char& c : text) c = kDigits[random() % base];
        return text;
    };
    for (int i = 0; i < 60000; ++i) {
        std::string text;
        switch (i % 6) {
            case 0:  // coordinates and RD values as files hold them
                text = digits(1 + static_cast<int>(random() % 6), false) + "." + digits(static_cast<int>(random() % 18), false);
                break;
            case 1:  // up to a few hundred digits and any exponent that keeps the value near the range
                text = digits(1 + static_cast<int>(random() % 40), false) + "." + digits(static_cast<int>(random() % 300), false) +
                       "e" + std::to_string(static_cast<int>(random() % 700) - 400);
                break;
            case 2:
                text = "0x" + digits(1 + static_cast<int>(random() % 20), true) + "." + digits(static_cast<int>(random() % 20), true) +
                       "p" + std::to_string(static_cast<int>(random() % 2200) - 1100);
                break;
            case 3: {  // halfway points, just below and just above them
                const double d = std::abs(FromBits(random() & 0x7FEFFFFFFFFFFFFFu));
                text = Midpoint(d);
                const std::size_t e = text.find('e');
                std::string mantissa = text.substr(0, e), rest = e == std::string::npos ? "" : text.substr(e);
                if (random() % 3 == 0) mantissa += "000001";
                else if (random() % 2 == 0 && mantissa.back() > '0') --mantissa.back();
                text = mantissa + rest;
                break;
            }
            case 4:  // 15 to 20 significant digits: around the fast path's end
                text = digits(1 + static_cast<int>(random() % 3), false) + "." + digits(14 + static_cast<int>(random() % 6), false);
                break;
            default:  // near the ends of the range
                text = "1." + digits(static_cast<int>(random() % 25), false) + "e" +
                       std::to_string((random() % 2 ? 300 : -340) + static_cast<int>(random() % 30));
                break;
        }
        double value = 0;
        const ScanResult result = ScanReal(text.data(), text.data() + text.size(), value);
        ASSERT_TRUE(result.converted) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(BitsOf(value), BitsOf(Strtod(text))) << text;

        std::string comma = text;
        for (char& c : comma) c = c == '.' ? ',' : c;
        double commaValue = 0;
        ASSERT_TRUE(ScanReal(comma.data(), comma.data() + comma.size(), commaValue, ',').converted) << comma;
        ASSERT_EQ(BitsOf(commaValue), BitsOf(value)) << comma;
    }
}

std::string Fixed(double value, int decimals) {
    char buffer[kMaxFixedDoubleLength + kFixedDoubleSlack];
    char* end = FormatFixed(value, decimals, buffer);
    EXPECT_LE(end - buffer, kMaxFixedDoubleLength);
    return std::string(buffer, end);
}

TEST(FormatFixedDouble, PrintsLikePrintfInTheCLocale) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {155000.0, 3, "155000.000"},
        {121490.2578125, 3, "121490.258"},
        {0.0078125, 6, "0.007813"},  // 2^-7: an exact half at the sixth decimal, away from zero
        {-0.0078125, 6, "-0.007813"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {0.4999999999999999, 0, "0"},
        {0.0, 3, "0.000"},
        {-0.0, 3, "-0.000"},
        {-0.0001, 3, "-0.000"},
        {0.0005, 3, "0.001"},  // the double nearest 0.0005 lies just above it
        {1.0005, 3, "1.000"},  // and that nearest 1.0005 just below it
        {155000.0005, 3, "155000.000"},
        {999.9995, 3, "1000.000"},
        {9.9999999995, 9, "9.999999999"},
        {0.9999999999, 9, "1.000000000"},
        {4294967295.9999, 3, "4294967296.000"},
        {9007199254740991.0, 2, "9007199254740991.00"},
        {18446744073709551616.0, 1, "18446744073709551616.0"},
        {1e23, 0, "99999999999999991611392"},
        {std::numeric_limits<double>::denorm_min(), 9, "0.000000000"},
        {-std::numeric_limits<double>::denorm_min(), 3, "-0.000"},
        {kInf, 3, "inf"},
        {-kInf, 3, "-inf"},
        {kNan, 3, "nan"},
        {-kNan, 3, "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fixed(c.value, c.decimals), c.text);
    }
    const std::string largest = Fixed(std::numeric_limits<double>::max(), 9);
    EXPECT_EQ(largest.size(), 309u + 10u);
    EXPECT_EQ(largest.substr(0, 20), "17976931348623157081");
    EXPECT_EQ(Fixed(-std::numeric_limits<double>::max(), 9).size(), static_cast<std::size_t>(kMaxFixedDoubleLength));
}

// Two values written together, as FormatFixed writes each: the point
// given, the bytes between them given, the rare values on their own path.
TEST(FormatFixedPair, WritesEachAsFormatFixedDoes) {
    struct Case {
        double first, second;
        int decimals;
        char point;
        const char* text;
    };
    const Case cases[] = {
        {121490.2578125, 487012.5, 3, '.', "121490.258;487012.500"},
        {121490.2578125, -487012.5, 3, ',', "121490,258;-487012,500"},
        {0.0078125, -0.0078125, 6, '.', "0.007813;-0.007813"},  // halves away from zero
        {999.9995, 0.0005, 3, '.', "1000.000;0.001"},
        {99999999.5, 1.0, 1, '.', "99999999.5;1.0"},
        {100000000.25, 1.0, 2, '.', "100000000.25;1.00"},       // an integer part of nine digits
        {99999999.9999996, -99999999.9996, 6, '.', "100000000.000000;-99999999.999600"},  // rounds up to nine
        {9999999.9999996, 512.0000004, 6, '.', "10000000.000000;512.000000"},
        {511.9999999999999, -4503599627370495.5, 6, '.', "512.000000;-4503599627370495.500000"},
        {52.123456789, 5.5, 9, '.', "52.123456789;5.500000000"},  // nine decimals
        {1.5, 2.5, 0, ',', "2;3"},
        {kInf, kNan, 3, ',', "inf;nan"},
        {-0.0, 1e-300, 3, '.', "-0.000;0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[2 * kMaxFixedDoubleLength + 1 + kFixedDoubleSlack];
        EXPECT_EQ(std::string(buffer, FormatFixedPair(c.first, c.second, c.decimals, c.point, ';', 1, buffer)), c.text);
    }
}

#if defined(__SSE2__)
// The six-decimal pair the plain format's --precise lines are written
// with: FormatFixedPair's bytes for every pair of values of magnitude 512
// to below 10^7 (halves at the sixth decimal, carries into the integer
// and both signs among them), and nothing written for any other pair.
TEST(FormatSixDecimalPair, WritesWhatFormatFixedPairWrites) {
    std::vector<double> values = {512.0,     511.9999999999999, 512.0000005, 9999999.9999995, 9999999.999999998,
                                  1e7,       155000.0,          299999.9999995, -7000.0000005, 463000.5,
                                  -0.0,      0.0,               1e-300,         kInf,          kNan};
    std::mt19937_64 random(47);
    for (int i = 0; i < 30000; ++i) {
        double value;
        switch (i % 3) {
            case 0:  // spread over the range and past both ends
                value = (static_cast<double>(random() % 24000000001u) - 1.2e10) / 1000.0 +
                        std::ldexp(static_cast<double>(random() % 1000), -40);
                break;
            case 1:  // k + odd / 2^7: a half at the sixth decimal
                value = static_cast<double>(random() % 10000000) + static_cast<double>(2 * (random() % 64) + 1) / 128.0;
                break;
            default:  // any bits with an exponent from 2^-9 to 2^25
                value = FromBits((random() & 0x800FFFFFFFFFFFFFu) | ((1014 + random() % 35) << 52));
                break;
        }
        values.push_back(value);
    }
    auto narrow = [](double v) { return std::fabs(v) >= 512.0 && std::fabs(v) < 1e7; };
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const double first = values[i], second = values[values.size() - 1 - i];
        char expected[2 * kMaxFixedDoubleLength + 1 + kFixedDoubleSlack];
        char actual[sizeof expected];
        const std::string written(expected, FormatFixedPair(first, second, 6, '.', ';', 1, expected));
        const char* end = fixed_pair::FormatSixDecimalPair(first, second, ';', 1, actual);
        if (narrow(first) && narrow(second)) {
            ASSERT_NE(end, nullptr) << written;
            ASSERT_EQ(std::string(static_cast<const char*>(actual), end), written);
        } else {
            ASSERT_EQ(end, nullptr) << written;
        }
    }
}
#endif

// Every decimal count on random bit patterns (all exponents), on values
// in the RD range, and on exact halves, against the big-integer expansion.
TEST(FormatFixedDouble, MatchesTheExactExpansion) {
    std::mt19937_64 random(31);
    for (int i = 0; i < 40000; ++i) {
        double value;
        switch (i % 4) {
            case 0:
                value = FromBits(random());
                break;
            case 1:
                value = (static_cast<double>(random() % 2000000001) - 1e9) / 1024.0 + std::ldexp(static_cast<double>(random() % 1000), -40);
                break;
            case 2: {  // k + odd / 2^(d+1): a half at decimal d when d < bits
                const int d = static_cast<int>(random() % 10);
                const double k = static_cast<double>(random() % 1000000);
                const std::uint64_t odd = 2 * (random() % (std::uint64_t{1} << d)) + 1;
                value = k + std::ldexp(static_cast<double>(odd), -(d + 1));
                if (random() % 2) value = -value;
                break;
            }
            default:
                value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 90);
                break;
        }
        const int decimals = static_cast<int>(random() % 10);
        ASSERT_EQ(Fixed(value, decimals), ref::FormatFixedDouble(value, decimals)) << value << " to " << decimals;
    }
}

TEST(FormatFixedDouble, HalvesAtEachDecimalGoAwayFromZero) {
    std::uint64_t powerOfFive = 5;  // 2^-(d+1) = 5^(d+1) / 10^(d+1): a 5 just past decimal d
    for (int d = 0; d <= 9; ++d, powerOfFive *= 5) {
        SCOPED_TRACE(d);
        const std::string up = std::to_string(powerOfFive / 10 + 1);
        std::string expected = d == 0 ? up : "0." + std::string(static_cast<std::size_t>(d) - up.size(), '0') + up;
        const double half = std::ldexp(1.0, -(d + 1));
        EXPECT_EQ(Fixed(half, d), expected);
        EXPECT_EQ(Fixed(-half, d), "-" + expected);
        EXPECT_EQ(Fixed(std::nextafter(half, 0.0), d), d == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(d) - up.size(), '0') + std::to_string(powerOfFive / 10));
    }
}

}  // namespace
