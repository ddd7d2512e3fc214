/*
 * Checks the conversion of floats and integers to text against exact strings. The formatters write
 * into a buffer of the caller and return the end of the text, so each check builds its string from
 * the start of the buffer and that returned end. The float cases cover exact halves, carries, both
 * zeros, the extremes and the values that are not finite; the integer cases go to both ends of
 * their ranges.
 */
#include "number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The result is taken from the returned end and not from a closing zero byte. The 64 bytes leave
// room beyond the longest text, which has 47 characters.
std::string Fixed6(float value) {
    char buffer[64];
    char* end = FormatFixed6(value, buffer);
    return std::string(buffer, end);
}

// Copies the bits unchanged, which gives NaNs with a chosen sign and payload that no float literal
// can express.
float FromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct FormatCase {
    float value;
    const char* text;
};

// The decimal literals are first rounded to the nearest float, and the expected text is that of
// the float. So 1.0e38f shows all its 38 digits, and 999999.9999999f is already 1000000 before it
// is formatted.
const FormatCase kCases[] = {
    {155000.0f, "155000.000000"},
    {463000.0f, "463000.000000"},
    {0.0f, "0.000000"},
    {-0.0f, "-0.000000"},
    {1.0f, "1.000000"},
    {0.5f, "0.500000"},
    {-2.25f, "-2.250000"},
    {154999.984375f, "154999.984375"},
    {462999.96875f, "462999.968750"},
    {128409.8984375f, "128409.898438"},  // a half at the sixth decimal: away from zero
    {57624.44140625f, "57624.441406"},
    {-596685.5625f, "-596685.562500"},
    {-5693465.0f, "-5693465.000000"},
    // 2^16 + 2^-7: exactly halfway, goes up from 2 to 3 (never to even).
    {65536.0078125f, "65536.007813"},
    {-65536.0078125f, "-65536.007813"},
    // 2^-21: the sixth decimal is a 4 followed by more digits.
    {4.76837158203125e-07f, "0.000000"},
    {9.5367431640625e-07f, "0.000001"},   // 2^-20 = 0.00000095367...
    {5.0e-7f, "0.000000"},                // the float nearest 5e-7 lies just below it
    {4.9999997e-7f, "0.000000"},
    {0.9999999f, "1.000000"},             // rounds up with a carry into the integer digits
    {-0.9999999f, "-1.000000"},
    {999999.9999999f, "1000000.000000"},
    {16777216.0f, "16777216.000000"},
    {3.0e9f, "3000000000.000000"},
    {1.0e38f, "99999996802856924650656260769173209088.000000"},
    {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.000000"},
    {-std::numeric_limits<float>::max(), "-340282346638528859811704183484516925440.000000"},
    {std::numeric_limits<float>::denorm_min(), "0.000000"},
    {-std::numeric_limits<float>::denorm_min(), "-0.000000"},
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
    {std::numeric_limits<float>::quiet_NaN(), "nan"},
    {FromBits(0xFFC00000u), "nan"},  // a NaN with its sign bit set is still "nan"
    {FromBits(0x7F800001u), "nan"},
};

TEST(FormatFixed6, ExactDigitsHalvesAwayFromZero) {
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fixed6(c.value), c.text);
    }
}

TEST(FormatFixed6, LongestTextFitsTheBound) {
    // The lowest float has a sign, 39 integer digits, the point and six decimals: 1 + 39 + 1 + 6 =
    // 47. Equality also shows that the bound is no larger than needed.
    EXPECT_EQ(Fixed6(-std::numeric_limits<float>::max()).size(), static_cast<std::size_t>(kMaxFixed6Length));
}

TEST(FormatInteger, SignAndDigits) {
    // The lowest value has no positive counterpart in 32 bits, so dropping the sign by plain
    // negation would overflow.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {10, "10"}, {100, "100"}, {123456789, "123456789"},
        {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        char buffer[16];
        EXPECT_EQ(std::string(buffer, FormatInteger(value, buffer)), text);
    }
}

TEST(FormatCount, SixtyFourBitCounts) {
    // 4294967296 is 2 to the power 32 and would come out as 0 if the count passed through 32 bits.
    // The lowest value is the longest text, 20 characters, within the buffer of 24.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"}, {9, "9"}, {10, "10"}, {4495505, "4495505"}, {4294967296, "4294967296"},
        {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) {
        char buffer[24];
        EXPECT_EQ(std::string(buffer, FormatCount(value, buffer)), text);
    }
}

}  // namespace
