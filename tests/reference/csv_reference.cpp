#include "csv_reference.h"

#include <cstring>
#include <vector>

#include "big_uint.h"

namespace ref {

namespace {

// 5^n for n up to 1074 (the smallest double is 2^-1074), built once.
const BigUint& PowerOfFive(int n) {
    static const std::vector<BigUint> table = [] {
        std::vector<BigUint> powers;
        powers.reserve(1075);
        BigUint power(1);
        for (int i = 0; i <= 1074; ++i) {
            powers.push_back(power);
            power.MulAdd(5, 0);
        }
        return powers;
    }();
    return table[static_cast<std::size_t>(n)];
}

}  // namespace

std::string FormatFixedDouble(double value, int decimals) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) return fraction != 0 ? "nan" : (negative ? "-inf" : "inf");
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = biased == 0 ? -1074 : biased - 1075;

    // The exact value as integer digits and fraction digits:
    // m * 2^e = m * 5^-e / 10^-e when e < 0.
    std::string integerDigits, fractionDigits;
    BigUint exact(mantissa);
    if (exponent >= 0) {
        exact.ShiftLeft(static_cast<std::uint64_t>(exponent));
        integerDigits = exact.ToDecimal();
    } else {
        const std::size_t scale = static_cast<std::size_t>(-exponent);
        std::string digits = (exact * PowerOfFive(-exponent)).ToDecimal();
        if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
        integerDigits = digits.substr(0, digits.size() - scale);
        fractionDigits = digits.substr(digits.size() - scale);
    }
    fractionDigits.resize(static_cast<std::size_t>(decimals) + 1, '0');
    const bool up = fractionDigits.back() >= '5';  // a half or more of the last place kept
    fractionDigits.pop_back();

    std::string number = integerDigits + fractionDigits;
    if (up) {
        std::size_t i = number.size();
        while (i > 0 && number[i - 1] == '9') number[--i] = '0';
        if (i == 0) number.insert(0, 1, '1');
        else ++number[i - 1];
    }
    const std::size_t integerLength = number.size() - static_cast<std::size_t>(decimals);
    std::string text = negative ? "-" : "";
    text += number.substr(0, integerLength);
    if (decimals > 0) text += "." + number.substr(integerLength);
    return text;
}

}  // namespace ref
