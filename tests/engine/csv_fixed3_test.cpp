// RD x and y with three decimals as the CSV rows' common case writes them:
// the same text as FormatFixed, or a refusal that leaves the value to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "csv_fixed3.h"
#include "double_format.h"

namespace {

// The text, or "refused"; written as the first cell of a pair and as the
// second, beside 0.5, which must come out the same.
std::string Fixed3Text(double value, char mark) {
    bool negative;
    std::uint32_t integerPart, thousandths;
    if (!csv::Fixed3Parts(value, negative, integerPart, thousandths)) return "refused";
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    char* end = csv::WriteFixed3Pair(negative, integerPart, thousandths, false, 0, 500, ';', mark, buffer);
    const std::string first(buffer, end);
    end = csv::WriteFixed3Pair(false, 0, 500, negative, integerPart, thousandths, ';', mark, buffer);
    const std::string second(buffer, end);
    const std::string half = std::string(";0") + mark + "500";
    const std::string text = first.substr(1, first.size() - 1 - half.size());
    return first == ";" + text + half && second == half + ";" + text ? text : "cells differ: " + first + " " + second;
}

std::string FormatFixedText(double value) {
    char buffer[kMaxFixedDoubleLength + kFixedDoubleSlack];
    return std::string(buffer, FormatFixed(value, 3, buffer));
}

TEST(CsvFixed3, HardCases) {
    struct Case {
        double value;
        char mark;
        const char* text;
    };
    const Case cases[] = {
        {155000.0, '.', "155000.000"},
        {463000.5, ',', "463000,500"},
        {0.0625, '.', "0.063"},             // a half at the fourth decimal goes up
        {-0.0625, '.', "-0.063"},           // away from zero
        {1234.5625, '.', "1234.563"},
        {0.1875, '.', "0.188"},
        {999.9995, '.', "1000.000"},        // just above the half (999.9995 is not exact): the carry
        {9.9996, '.', "10.000"},
        {99999.9996, '.', "100000.000"},
        {999999.9995, '.', "1000000.000"},
        {12345678.5, ',', "12345678,500"},
        {-0.00049, '.', "-0.000"},          // the sign stays with a zero
        {0.00049, '.', "0.000"},
        {std::ldexp(1.0, -11), '.', "0.000"},
        {99999998.9994, '.', "99999998.999"},
        {99999998.9996, '.', "99999999.000"},
        {99999999.25, '.', "refused"},      // a carry could make it 10^8: left to FormatFixed
        {99999999.9996, '.', "refused"},
        {100000000.0, '.', "refused"},
        {std::ldexp(1.0, -12), '.', "0.000"},
        {-1e-300, '.', "-0.000"},
        {0.0, '.', "0.000"},
        {-0.0, '.', "-0.000"},
        {1048575.9995, '.', "1048576.000"},  // the last magnitude the double multiplication takes
        {1048576.0625, '.', "1048576.063"},  // the first beyond it, by the bits
        {std::ldexp(1.0, 53), '.', "refused"},
        {INFINITY, '.', "refused"},
        {NAN, '.', "refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(Fixed3Text(c.value, c.mark), c.text) << c.value;
}

// Every value taken is written as FormatFixed writes it; RD's range and
// well beyond it is taken whole.
TEST(CsvFixed3, SameTextAsFormatFixed) {
    std::mt19937_64 random(7);
    const double scales[] = {1e-3, 1.0, 1e3, 3e5, 7e5, 1e8};
    for (int i = 0; i < 400000; ++i) {
        const double scale = scales[i % (sizeof scales / sizeof scales[0])];
        double value = std::ldexp(static_cast<double>(random() >> 11), -53) * scale;
        // Next to a half, and a little over a millionth of a unit from one.
        if (i % 7 == 0) value = std::nextafter(std::round(value * 1000.0) / 1000.0 + 0.0005, i % 2 ? 0.0 : 1e9);
        if (i % 7 == 1) value = (std::round(value * 1000.0) + 0.5 + std::ldexp(i % 4 < 2 ? 1.0 : -1.0, -20 + i % 3)) / 1000.0;
        if (i % 2 != 0) value = -value;
        const std::string text = Fixed3Text(value, '.');
        if (std::fabs(value) >= 1e-3 && std::fabs(value) < 9e7) {
            ASSERT_NE(text, "refused") << value;
        }
        if (text != "refused") {
            ASSERT_EQ(text, FormatFixedText(value)) << value;
        }
    }
}

// Four values at once, as the rows are written two at a time: each cell
// FormatFixed's text, and every value of RD's range taken unless its
// scaled fraction lies next to a half.
TEST(CsvFixed3, FourAtOnceSameTextAsFormatFixed) {
    std::mt19937_64 random(11);
    const double scales[] = {1e-3, 1.0, 1e3, 3e5, 7e5, 1.1e6};
    for (int i = 0; i < 100000; ++i) {
        double values[4];
        for (int k = 0; k < 4; ++k) {
            const double scale = scales[(i + k) % (sizeof scales / sizeof scales[0])];
            values[k] = std::ldexp(static_cast<double>(random() >> 11), -53) * scale;
            if ((i + k) % 5 == 0) values[k] = -values[k];
            if ((i + k) % 11 == 0) values[k] = std::round(values[k] * 1000.0) / 1000.0 + 0.0005;
        }
        if (i % 17 == 0) values[i % 4] = i % 2 ? NAN : -0.0;
        csv::Fixed3Four four;
        const bool taken = csv::Fixed3OfFour(values[0], values[1], values[2], values[3], four);
        bool expected = true;
        for (double v : values) {
            const double scaled = std::fabs(v) * 1000.0;
            expected = expected && std::fabs(v) < 1e6 && std::fabs(scaled - std::floor(scaled) - 0.5) > 1e-5;
        }
        if (expected) {
            ASSERT_TRUE(taken) << values[0] << " " << values[1] << " " << values[2] << " " << values[3];
        }
        if (!taken) continue;
        for (int k = 0; k < 4; ++k) {
            char buffer[64];
            const std::string cell(buffer, csv::WriteFixed3Cell(four, k, ';', '.', buffer));
            ASSERT_EQ(cell, ";" + FormatFixedText(values[k])) << values[k];
            if (four.negatives == 0) {
                ASSERT_EQ(std::string(buffer, csv::WriteFixed3Cell<false>(four, k, ';', '.', buffer)), cell);
            }
        }
    }
}

}  // namespace
