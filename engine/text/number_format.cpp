#include "number_format.h"

#include <cstring>

#include "digit_text.h"
#include "large_integer.h"
#include "inlining.h"
#include "number_syntax.h"

namespace {

using namespace digit_text;
using number_syntax::kLittleEndian;

int CountDigits(std::uint64_t v) {
    int n = 1;
    for (; v >= 10000; v /= 10000) n += 4;
    return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// Writes the digits backwards from their end, which is known once they are
// counted; no temporary and no copy.
template <typename Unsigned>
char* WriteUnsigned(Unsigned value, char* out) {
    char* end = out + CountDigits(value);
    char* p = end;
    while (value >= 100) {
        unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        p -= 2;
        p[0] = kDigitPairs[2 * pair];
        p[1] = kDigitPairs[2 * pair + 1];
    }
    if (value >= 10) {
        p[-2] = kDigitPairs[2 * value];
        p[-1] = kDigitPairs[2 * value + 1];
    } else {
        p[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// Exactly six digits, zero-padded; value < 1000000.
char* WriteSixDigits(std::uint32_t value, char* out) {
    std::uint32_t high = value / 10000, low = value % 10000;
    std::memcpy(out, kDigitPairs + 2 * high, 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(out + 4, kDigitPairs + 2 * (low % 100), 2);
    return out + 6;
}

// integerPart (below 10^8) and six decimals as "digits.dddddd" in two
// eight-byte stores, the integer's leading zeros shifted out; little-endian
// only. Each store runs past the bytes it means; the next one covers them
// (see kFormatSlack).
inline char* StoreFixed6(std::uint32_t integerPart, std::uint32_t fractionPart, char* out) {
    int digits;
    const std::uint64_t integerText = SignificantDigits(integerPart, digits);
    std::memcpy(out, &integerText, 8);
    out += digits;
    const std::uint64_t fractionText = ((EightDigits(fractionPart) >> 8) & ~std::uint64_t{0xFF}) | '.';
    std::memcpy(out, &fractionText, 8);
    return out + 7;
}

}  // namespace

// Every value Fixed6Parts leaves: zero, the smallest and the largest
// magnitudes, infinities and NaN.
static WGS84RD_NOINLINE char* FormatFixed6Rare(float value, char* out) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const int biasedExponent = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFF;

    if (biasedExponent == 0xFF) {
        if (fraction != 0) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
        if (negative) *out++ = '-';
        return static_cast<char*>(std::memcpy(out, "inf", 3)) + 3;
    }
    if (negative) *out++ = '-';

    // value = mantissa * 2^exponent exactly.
    std::uint32_t mantissa = biasedExponent == 0 ? fraction : (fraction | 0x800000);
    int exponent = biasedExponent == 0 ? -149 : biasedExponent - 150;

    if (exponent >= 0) {  // an integer of 2^23 or more
        if (exponent <= 40) out = WriteUnsigned(std::uint64_t{mantissa} << exponent, out);
        else out = large_integer::Write(mantissa, exponent, out);
        return static_cast<char*>(std::memcpy(out, ".000000", 7)) + 7;
    }

    // Scale the fraction bits by 10^6 exactly and round once, halves up in
    // magnitude. Below 2^-21 (shift over 44) the value rounds to zero and
    // can never be a half: mantissa * 10^6 holds the factor 5^6.
    const int shift = -exponent;
    std::uint32_t integerPart = shift < 24 ? mantissa >> shift : 0;
    std::uint32_t fractionPart = 0;
    if (shift <= 44) {
        std::uint64_t fractionBits = mantissa - (std::uint64_t{integerPart} << shift);
        std::uint64_t scaled = fractionBits * 1000000u + (std::uint64_t{1} << (shift - 1));
        fractionPart = static_cast<std::uint32_t>(scaled >> shift);
        if (fractionPart == 1000000u) {
            ++integerPart;
            fractionPart = 0;
        }
    }
    if (kLittleEndian) return StoreFixed6(integerPart, fractionPart, out);
    out = WriteUnsigned(integerPart, out);
    *out++ = '.';
    return WriteSixDigits(fractionPart, out);
}

char* FormatFixed6(float value, char* out) {
    bool negative;
    std::uint32_t integerPart, fractionPart;
    if (!kLittleEndian || !Fixed6Parts(value, negative, integerPart, fractionPart)) return FormatFixed6Rare(value, out);
    if (negative) *out++ = '-';
    return StoreFixed6(integerPart, fractionPart, out);
}

char* FormatCount(std::int64_t value, char* out) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    return WriteUnsigned(magnitude, out);
}

char* FormatInteger(std::int32_t value, char* out) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    if (kLittleEndian && magnitude < 100000000u) {
        int digits;
        const std::uint64_t text = SignificantDigits(magnitude, digits);
        std::memcpy(out, &text, 8);
        return out + digits;
    }
    return WriteUnsigned(magnitude, out);
}
