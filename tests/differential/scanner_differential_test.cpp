// The field scanners against the reference recognizer and its exact
// big-integer conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "harness.h"
#include "input_generator.h"
#include "number_scan.h"
#include "reference.h"

namespace {

// Bit patterns are compared because == is too loose for zeros: -0.0f == 0.0f holds, yet the bits
// differ, so the "-0" row below also pins the sign. The memcpy reads the bytes without breaking
// the aliasing rules.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The field is handed over in a block of its own exact size, so that the
// address sanitizer sees any read past its end.
struct ExactCopy {
    // No terminating zero is copied: "52.0" becomes a block of four bytes, so a scanner that leans
    // on a terminator reads outside it. An empty text gives a block of size zero, with first()
    // equal to last() and nothing that may be read.
    explicit ExactCopy(const std::string& text) : bytes(new char[text.size()]), size(text.size()) {
        std::memcpy(bytes.get(), text.data(), text.size());
    }
    // Both pointers are borrowed from the block and die with this object, so the copy has to be a
    // named variable that outlives the scan.
    const char* first() const { return bytes.get(); }
    const char* last() const { return bytes.get() + size; }
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

// An empty difference means that both sides agree; otherwise the string itself becomes the failure
// message. ASSERT_TRUE returns from this helper alone, not from the test that called it, which is
// why the long loops ask HasFatalFailure() themselves.
void ExpectSameReal(const std::string& text) {
    const ExactCopy copy(text);
    const std::string difference = harness::RealScanDifference(copy.first(), copy.last());
    ASSERT_TRUE(difference.empty()) << difference;
}

// The integer counterpart, with the same contract: a fatal failure ends this call and the caller
// has to stop its own loop.
void ExpectSameInteger(const std::string& text) {
    const ExactCopy copy(text);
    const std::string difference = harness::IntegerScanDifference(copy.first(), copy.last());
    ASSERT_TRUE(difference.empty()) << difference;
}

// Answers worked out by hand, binding the reference as much as the engine.
struct RealAnswer {
    const char* text;
    bool converted;
    // Counted from the start of the text, leading white space included: six white-space characters
    // and "52" end at 8. Rows that do not convert carry 0 here and in value, and neither is
    // compared.
    std::size_t end;
    float value;
};

// An exponent that is begun but has no digits rejects the whole field ("5.0E", "0x1p") instead of
// falling back to the number before it, while other trailing text merely ends the scan ("52.0N"
// ends at 4). Likewise "infx" ends after "inf", but "infin", a broken "infinity", is rejected.
// Hexadecimal rows scale by two: 0x1.8p3 is 1.5 * 8 = 12.
const RealAnswer kRealAnswers[] = {
    {"52.0", true, 4, 52.0f},
    {"52.0N", true, 4, 52.0f},
    {"52.0 5.0", true, 4, 52.0f},
    {" \t\v\f\r\n52", true, 8, 52.0f},
    {"5.0E", false, 0, 0},
    {"5.0Ex", false, 0, 0},
    {"5.0E+", false, 0, 0},
    {"5.0E1", true, 5, 50.0f},
    {"0x10", true, 4, 16.0f},
    {"0x1.8p3", true, 7, 12.0f},
    {"0x", false, 0, 0},
    {"0x1p", false, 0, 0},
    {"0xg", false, 0, 0},
    {"inf", true, 3, std::numeric_limits<float>::infinity()},
    {"infx", true, 3, std::numeric_limits<float>::infinity()},
    {"-Infinity", true, 9, -std::numeric_limits<float>::infinity()},
    {"infin", false, 0, 0},
    {"nan(abc_1)", true, 10, std::numeric_limits<float>::quiet_NaN()},
    {"nan(abc", false, 0, 0},
    {"nanx", true, 3, std::numeric_limits<float>::quiet_NaN()},
    {"+", false, 0, 0},
    {".", false, 0, 0},
    {"-.5", true, 3, -0.5f},
    {"5.", true, 2, 5.0f},
    {"-0", true, 2, -0.0f},
    // 1 + 2^-24 is halfway between 1 and the next float: ties to even, 1.
    {"1.000000059604644775390625", true, 26, 1.0f},
    {"1.000000059604644775390626", true, 26, 1.00000011920928955078125f},
    // 1 + 3 * 2^-24 is halfway between two floats whose even one is above.
    {"1.000000178813934326171875", true, 26, 1.0000002384185791015625f},
    // Halfway between the largest float and 2^128 rounds to infinity.
    {"340282356779733661637539395458142568448", true, 39, std::numeric_limits<float>::infinity()},
    {"340282356779733661637539395458142568447", true, 39, std::numeric_limits<float>::max()},
    // Half the least subnormal is a tie to even: zero; just above, the subnormal.
    {"0x1p-150", true, 8, 0.0f},
    {"0x1.000002p-150", true, 15, std::numeric_limits<float>::denorm_min()},
    {"1e-99999999999999999999", true, 23, 0.0f},
    {"-1e99999999999999999999", true, 23, -std::numeric_limits<float>::infinity()},
};

// The table is held against the reference first, and then the engine against the reference, so an
// engine that passes both steps also matches the hand-worked rows.
TEST(ScannersAgainstReference, WorkedAnswers) {
    for (const RealAnswer& answer : kRealAnswers) {
        SCOPED_TRACE(answer.text);
        const std::string text = answer.text;
        ref::RealScan scan = ref::ScanReal(text.data(), text.data() + text.size());
        EXPECT_EQ(scan.converted, answer.converted);
        if (answer.converted) {
            EXPECT_EQ(scan.end, answer.end);
            // NaN has many bit patterns and is unequal to itself, so being NaN is the whole demand
            // here; sign and payload are left open. Other values, infinities included, must match
            // bit for bit.
            if (std::isnan(answer.value)) {
                EXPECT_TRUE(std::isnan(scan.value));
            } else {
                EXPECT_EQ(Bits(scan.value), Bits(answer.value));
            }
        }
        // Run for rejected rows too, so that the engine has to agree on the refusal. A fatal
        // failure in here does not end the loop, and the trace above tells which row it was.
        ExpectSameReal(text);
    }
}

TEST(ScannersAgainstReference, RandomShortStrings) {
    InputGenerator gen(31337);
    for (int i = 0; i < 600000; ++i) {
        // The same string goes through both scanners, so the integer one also meets text made up
        // for reals, and the other way round.
        std::string text = gen.ShortMix(14);
        ExpectSameReal(text);
        ExpectSameInteger(text);
        // Without this stop one disagreement could be reported again for hundreds of thousands of
        // later strings.
        if (HasFatalFailure()) return;
    }
}

TEST(ScannersAgainstReference, GeneratedFields) {
    InputGenerator gen(271828);
    for (int i = 0; i < 40000; ++i) {
        ExpectSameReal(gen.RealField());
        ExpectSameInteger(gen.IntegerField());
        if (HasFatalFailure()) return;
    }
}

// Every float and the points halfway to its neighbours, written exactly and
// just off, over the whole range of exponents.
TEST(ScannersAgainstReference, MidpointsOfFloats) {
    InputGenerator gen(161803);
    for (int i = 0; i < 4000; ++i) {
        // The wide bounds match the binary exponents of float, from the least subnormal 2^-149 to
        // the top binade at 2^127. The odd rounds stay near everyday magnitudes, where a midpoint
        // has few enough digits to look like ordinary input.
        float f = i % 2 == 0 ? gen.FloatNearMagnitude(-149, 127) : gen.FloatNearMagnitude(-10, 24);
        // Infinity has no decimal expansion, and zero is left out as well. A skipped draw is not
        // replaced, so fewer than 4000 floats may be tried.
        if (!std::isfinite(f) || f == 0.0f) continue;
        const std::string exact = ExactDecimal(f);
        const std::string mid = ExactMidpointAbove(f);
        const bool fractional = mid.find('.') != std::string::npos;
        ExpectSameReal(exact);
        ExpectSameReal(mid);
        ExpectSameReal("-" + mid);
        // The tail must land behind a decimal point, or it would multiply the number instead of
        // nudging it. From 2^24 = 16777216 the next float is 16777218 and the midpoint is
        // 16777217, without a point, so the tail brings its own.
        ExpectSameReal(mid + (fractional ? "0000000000000000000000001" : ".0000000000000000000000001"));
        // Turning the final 5 into 4999... gives a number just below the tie:
        // 1.000000059604644775390625 becomes 1.0000000596046447753906249999... and has to round
        // down to 1.
        if (fractional && mid.back() == '5') ExpectSameReal(mid.substr(0, mid.size() - 1) + "4999999999999999999999");
        if (HasFatalFailure()) return;
    }
}

// Short decimals just below and just above a midpoint: the midpoint cut to
// 6..20 significant digits, then that cut with its last digit one higher.
// These are the numbers a quick conversion is most likely to misjudge.
TEST(ScannersAgainstReference, MidpointsCutShort) {
    InputGenerator gen(141421);
    for (int i = 0; i < 6000; ++i) {
        float f = i % 4 == 0 ? gen.FloatNearMagnitude(-149, 127) : gen.FloatNearMagnitude(-8, 22);
        if (!std::isfinite(f) || f == 0.0f) continue;
        const std::string mid = ExactMidpointAbove(f);
        // Index of the first significant digit, past leading zeros and the point: 4 for "0.00123".
        const std::size_t lead = mid.find_first_not_of("0.");
        for (std::size_t digits = 6; digits <= 20; ++digits) {
            // Take characters until `digits` significant digits are in.
            std::string cut;
            std::size_t taken = 0;
            // Leading zeros and the point are copied but not counted, so six digits of
            // "0.0012345678" give "0.00123456".
            for (std::size_t k = 0; k < mid.size() && taken < digits; ++k) {
                cut.push_back(mid[k]);
                if (k >= lead && mid[k] != '.') ++taken;
            }
            // The cut has reached the whole midpoint, so larger digit counts would repeat the same
            // text.
            if (cut.size() == mid.size()) break;
            const std::size_t point = mid.find('.');
            // A cut that ends before the decimal point is filled up with zeros to keep its
            // magnitude: six digits of "1234567.5" give "123456", which becomes "1234560".
            if (point != std::string::npos && cut.size() < point) cut.append(point - cut.size(), '0');
            ExpectSameReal(cut);
            std::string up = cut;
            std::size_t k = up.size();
            // Adds one to the last digit by hand, carrying as on paper: trailing nines turn to
            // zero and the point is stepped over. "12.99" stops at the 2 and becomes "13.00".
            while (k > 0 && (up[k - 1] == '9' || up[k - 1] == '.')) {
                if (up[k - 1] == '9') up[k - 1] = '0';
                --k;
            }
            // Nothing but nines, so the carry needs a new leading digit: "99.9" has become "00.0"
            // and now becomes "100.0".
            if (k == 0) {
                up.insert(0, 1, '1');
            } else {
                ++up[k - 1];
            }
            ExpectSameReal(up);
            // Zero exponents, in both letter cases and with a sign, leave the value alone but send
            // the same digits through the exponent parsing.
            ExpectSameReal(cut + "e0");
            ExpectSameReal("-" + up + "E-0");
        }
        if (HasFatalFailure()) return;
    }
}

// A tie broken only by a digit far along the field, and ties held exactly
// by trailing zeros of any length.
TEST(ScannersAgainstReference, TiesDecidedFarAlongTheField) {
    InputGenerator gen(314159);
    for (int i = 0; i < 300; ++i) {
        float f = i % 3 == 0 ? gen.FloatNearMagnitude(-149, 127) : gen.FloatNearMagnitude(-8, 22);
        if (!std::isfinite(f) || f == 0.0f) continue;
        std::string mid = ExactMidpointAbove(f);
        // With a point at the end, the zeros and digits added below are a fraction. Without it
        // every added zero would multiply an integer midpoint by ten and the tie would be gone.
        if (mid.find('.') == std::string::npos) mid += ".";
        // For each length three fields are made: the tie itself with trailing zeros, the tie plus
        // a 1 behind them, and, if the midpoint ends in 5, a run of nines just below it. A scanner
        // that drops far digits without remembering whether they were zero gets the last two
        // wrong.
        for (std::size_t zeros : {std::size_t{0}, std::size_t{30}, std::size_t{300}, std::size_t{2000}, std::size_t{20000}}) {
            ExpectSameReal(mid + std::string(zeros, '0'));
            ExpectSameReal(mid + std::string(zeros, '0') + "1");
            if (mid.back() == '5') ExpectSameReal(mid.substr(0, mid.size() - 1) + "4" + std::string(zeros, '9'));
        }
        if (HasFatalFailure()) return;
    }
}

// Exponents far outside the float range, brought back by long runs of zeros
// in the mantissa, and exponents too long for any integer type.
TEST(ScannersAgainstReference, ExponentsBalancedByLongMantissas) {
    // The exponent alone says nothing about the result here. "0.", 500 zeros and "1e501" is
    // exactly 1. A 1 with 5000 zeros and e-5038 is 10^-38, while e-5046 gives 10^-46, under half
    // the least subnormal. The row with e539 is worth 3.4028235677973366e38, a hair below the tie
    // between the largest float and infinity.
    const std::string z500(500, '0');
    const std::string z5000(5000, '0');
    // In the hexadecimal rows a digit counts for four powers of two: 1 and 500 zeros is 2^2000, so
    // p-2150 gives the tie 2^-150 and p-2149 the least subnormal. The short rows at the end step
    // one past the 32-bit and 64-bit limits in their exponents, and a zero mantissa has to stay
    // zero whatever its exponent.
    const std::string cases[] = {
        "0." + z500 + "1e501",
        "1" + z500 + "e-500",
        "-0." + z5000 + "15e5000",
        "1" + z5000 + "e-5038",
        "1" + z5000 + "e-5046",
        "1" + std::string(200000, '0') + "e-1000000",
        "1" + std::string(200000, '0') + "e-199962",
        "0." + std::string(200000, '0') + "1e200000",
        "0." + z500 + "34028235677973366e539",
        "0x0." + z500 + "1p2004",
        "0x1" + z500 + "p-2150",
        "0x1" + z500 + "p-2149",
        z5000 + "52.5",
        "0x" + z5000 + "1.8",
        "1e2147483648",
        "1e-2147483649",
        "1e+9223372036854775808",
        "1e-99999999999999999999999999999999999999",
        "0e99999999999999999999999999999999999999",
        "0x1p2147483648",
        "0x1p-2147483649",
        "0x1p+18446744073709551616",
    };
    for (const std::string& text : cases) ExpectSameReal(text);
}

TEST(ScannersAgainstReference, HexadecimalAcrossTheRange) {
    InputGenerator gen(1618);
    const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 20000; ++i) {
        std::string text = gen.OneIn(2) ? "0x" : "-0X";
        std::size_t digits = 1 + gen.Below(30);
        for (std::size_t d = 0; d < digits; ++d) text.push_back(hex[gen.Below(16)]);
        // The cast keeps the subtraction in int, so that the exponent can be negative. With
        // Below(330) running from 0 to 329 it spans -220 to 109; thirty digits add up to 120 bits,
        // so the fields reach past both ends of the float range.
        text += "p" + std::to_string(static_cast<int>(gen.Below(330)) - 220);
        ExpectSameReal(text);
        if (HasFatalFailure()) return;
    }
}

TEST(ScannersAgainstReference, IntegersAroundTheEndsOfTheRange) {
    // Values just past a power of two expose wrapping: cut to 32 bits, 4294967296 would turn into
    // 0 and 4294967295 into -1, both plausible results.
    for (long long v : {2147483646LL, 2147483647LL, 2147483648LL, 2147483649LL, 4294967295LL, 4294967296LL,
                        -2147483647LL, -2147483648LL, -2147483649LL, -4294967296LL, 9223372036854775807LL}) {
        ExpectSameInteger(std::to_string(v));
        // Ten more zeros lift even 2147483648 to about 2.1e19, beyond 64 bits, so an overflow
        // inside a wider accumulator would show as well.
        ExpectSameInteger(std::to_string(v) + "0000000000");
    }
    struct IntegerAnswer {
        const char* text;
        bool converted;
        std::size_t end;
        std::int32_t value;
        // Set when the number lay outside the range and was replaced by the nearest end. The ends
        // themselves do not count: 2147483647 gives false, 2147483648 gives the same value with
        // true.
        bool saturated;
    };
    const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // The integer scan knows no prefix and no fraction: "0x10" is 0 ending after one character,
    // and "7.9" is 7. Leading zeros may not count towards overflow, as the long row that still
    // yields kMin without saturation shows.
    const IntegerAnswer answers[] = {
        {"0x10", true, 1, 0, false},
        {"7.9", true, 1, 7, false},
        {"-7", true, 2, -7, false},
        {" 7", true, 2, 7, false},
        {"+", false, 0, 0, false},
        {"abc", false, 0, 0, false},
        {"2147483647", true, 10, 2147483647, false},
        {"2147483648", true, 10, 2147483647, true},
        {"-2147483648", true, 11, kMin, false},
        {"-2147483649", true, 11, kMin, true},
        {"-000000000000002147483648", true, 25, kMin, false},
        {"99999999999999999999999", true, 23, 2147483647, true},
        {"-0", true, 2, 0, false},
        {"+-1", false, 0, 0, false},
    };
    for (const IntegerAnswer& answer : answers) {
        SCOPED_TRACE(answer.text);
        const std::string text = answer.text;
        ref::IntegerScan scan = ref::ScanInteger(text.data(), text.data() + text.size());
        EXPECT_EQ(scan.converted, answer.converted);
        // End, value and the saturation flag mean something only after a conversion; for a
        // rejected field the refusal is the whole answer.
        if (answer.converted) {
            EXPECT_EQ(scan.end, answer.end);
            EXPECT_EQ(scan.value, answer.value);
            EXPECT_EQ(scan.saturated, answer.saturated);
        }
        ExpectSameInteger(text);
    }
}

}  // namespace
