#include "number_double.h"

#include "digit_text.h"
#include "exact_decimal.h"
#include "number_syntax.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

// The rare paths stay out of line so that the common one needs no stack frame.
#if defined(__GNUC__)
#define WGS84RD_NOINLINE __attribute__((noinline))
#else
#define WGS84RD_NOINLINE
#endif

namespace {

using namespace number_syntax;

// false sends the number to std::from_chars.
inline bool FastDecimal(std::uint64_t mantissa, std::int64_t exponent, double& value) {
    return exact_decimal::ToDouble(mantissa, exponent, value);
}

// The common shape of a coordinate, [-]digits[mark digits] with at most 19
// digits and no exponent, in one tight pass. Returns false (and nothing
// stored) for anything else, which the general scanner then takes from the start.
inline bool ScanPlainDecimal(const char* p, const char* last, bool negative, char mark, double& value,
                             const char*& end) {
    std::uint64_t mantissa = 0;
    const char* digitsFirst = p;
    unsigned d;
    while (p < last && (d = static_cast<unsigned char>(*p - '0')) < 10) {
        mantissa = mantissa * 10 + d;
        ++p;
    }
    const char* integerLast = p;
    std::int64_t fractionDigits = 0;
    if (p < last && *p == mark) p = TakeDigits(p + 1, last, mantissa, fractionDigits);
    const std::int64_t digits = (integerLast - digitsFirst) + fractionDigits;
    if (digits == 0 || digits > 19) return false;
    if (p < last) {
        const char c = Lower(*p);
        if (c == 'e' || *p == mark ||
            (c == 'x' && integerLast - digitsFirst == 1 && *digitsFirst == '0' && p == integerLast))
            return false;
    }
    double magnitude;
    if (mantissa == 0) {
        magnitude = 0.0;
    } else if (!FastDecimal(mantissa, -fractionDigits, magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    end = p;
    return true;
}

// The significant digits std::from_chars is given at most. A decimal
// number halfway between two doubles has at most 767 significant digits,
// a hexadecimal one at most 14; digits beyond these counts only matter as
// "some are not zero", which one more digit 1 stands for (sticky digit).
constexpr int kKeptDecimalDigits = 780;
constexpr int kKeptHexDigits = 32;

// Copies the significant digits of [p, end) (the mark skipped, leading
// zeros already passed) into `out`, at most `keep` of them, and a 1 after
// them when a digit that did not fit is not zero. Returns the count written.
int KeepDigits(const char* p, const char* end, char mark, int keep, char* out) {
    int n = 0;
    for (; p < end && n < keep; ++p)
        if (*p != mark) out[n++] = *p;
    for (; p < end; ++p)
        if (*p != mark && *p != '0') {
            out[n++] = '1';
            break;
        }
    return n;
}

// Writes "p" or "e" and a signed exponent of at most 19 digits.
char* WriteExponent(char marker, std::int64_t exponent, char* out) {
    *out++ = marker;
    std::uint64_t magnitude = static_cast<std::uint64_t>(exponent);
    if (exponent < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Every other decimal or hexadecimal number. p is just after the sign and,
// for hexadecimal, after the "0x". The syntax is taken first; then the
// significant digits and a small exponent go to std::from_chars (exact,
// slower), or to the exact fast path when they are few.
ScanResult ScanGeneralNumber(const char* p, const char* last, bool negative, bool hex, char mark, double& value) {
    std::int64_t integerDigits = 0, leadingZeros = 0;
    std::int64_t digits = 0;
    const char* firstSignificant = nullptr;
    bool seenMark = false;
    for (; p < last; ++p) {
        if (hex ? IsHexDigit(*p) : IsDigit(*p)) {
            ++digits;
            if (!seenMark) ++integerDigits;
            if (firstSignificant == nullptr) {
                if (*p != '0') firstSignificant = p;
                else ++leadingZeros;
            }
        } else if (*p == mark && !seenMark) {
            seenMark = true;
        } else {
            break;
        }
    }
    if (digits == 0) return {p, false};
    const char* digitsLast = p;
    std::int64_t exponent = 0;
    if (p < last && Lower(*p) == (hex ? 'p' : 'e')) {
        const char* stop = nullptr;
        const char* end = ScanExponent(p, last, exponent, stop);
        if (end == nullptr) return {stop, false};
        p = end;
    }
    double magnitude = 0.0;
    if (firstSignificant != nullptr) {
        // value = 0.SIGNIFICANT * base^place (times 2^exponent for hexadecimal).
        const std::int64_t place = integerDigits - leadingZeros;
        char buffer[kKeptDecimalDigits + 1 + 24];
        const int kept = KeepDigits(firstSignificant, digitsLast, mark, hex ? kKeptHexDigits : kKeptDecimalDigits, buffer);
        bool done = false;
        if (hex) {
            const std::int64_t binaryPlace = 4 * place + exponent;  // value in [2^(binaryPlace-4), 2^binaryPlace)
            if (binaryPlace >= 1028) {
                magnitude = std::numeric_limits<double>::infinity();
                done = true;
            } else if (binaryPlace <= -1075) {
                done = true;  // below half the smallest double
            } else {
                char* end = WriteExponent('p', binaryPlace - 4 * std::int64_t{kept}, buffer + kept);
                auto [ptr, ec] = std::from_chars(buffer, end, magnitude, std::chars_format::hex);
                if (ec == std::errc::result_out_of_range) {
                    magnitude = binaryPlace > 0 ? std::numeric_limits<double>::infinity() : 0.0;
                } else if (ec != std::errc() || ptr != end) {
                    return {p, false};
                }
                done = true;
            }
        } else {
            const std::int64_t decimalPlace = place + exponent;  // value in [10^(decimalPlace-1), 10^decimalPlace)
            if (decimalPlace >= 310) {
                magnitude = std::numeric_limits<double>::infinity();
                done = true;
            } else if (decimalPlace <= -324) {
                done = true;  // below half the smallest double
            } else {
                const std::int64_t scale = decimalPlace - kept;  // value = KEPT * 10^scale
                if (kept <= 19) {
                    std::uint64_t mantissa = 0;
                    for (int i = 0; i < kept; ++i) mantissa = mantissa * 10 + static_cast<unsigned>(buffer[i] - '0');
                    done = FastDecimal(mantissa, scale, magnitude);
                }
                if (!done) {
                    char* end = WriteExponent('e', scale, buffer + kept);
                    auto [ptr, ec] = std::from_chars(buffer, end, magnitude, std::chars_format::general);
                    if (ec == std::errc::result_out_of_range) {
                        magnitude = decimalPlace > 0 ? std::numeric_limits<double>::infinity() : 0.0;
                    } else if (ec != std::errc() || ptr != end) {
                        return {p, false};
                    }
                }
            }
        }
    }
    value = negative ? -magnitude : magnitude;
    return {p, true};
}

// ---------------------------------------------------------------------------
// Formatting


// Bit lengths of the powers above.
constexpr int kPowerBits[] = {1, 4, 7, 10, 14, 17, 20, 24, 27, 30};

using namespace digit_text;


// Exactly `count` digits of v < 10^count, zero-padded, ending at `end`.
void WriteDigitsBackward(std::uint32_t v, int count, char* end) {
    for (; count >= 2; count -= 2) {
        const std::uint32_t pair = v % 100;
        v /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (count == 1) end[-1] = static_cast<char>('0' + v);
}

char* WriteUnsigned32(std::uint32_t v, char* out) {
    const int n = CountDigits(v);
    WriteDigitsBackward(v, n, out + n);
    return out + n;
}

// Below 2^64. On 32-bit targets a 64-bit division is a library call, so
// it is split once into nine-digit parts held in 32 bits.
WGS84RD_NOINLINE char* WriteUnsigned64(std::uint64_t v, char* out) {
    if (v <= 0xFFFFFFFFu) return WriteUnsigned32(static_cast<std::uint32_t>(v), out);
    const std::uint64_t high = v / 1000000000u;
    const std::uint32_t low = static_cast<std::uint32_t>(v % 1000000000u);
    out = WriteUnsigned64(high, out);
    WriteDigitsBackward(low, 9, out + 9);
    return out + 9;
}

// mantissa * 2^shift for values of 2^64 and more: schoolbook doubling in
// limbs of nine decimal digits (the largest double has 309 digits).
WGS84RD_NOINLINE char* WriteLargeInteger(std::uint64_t mantissa, int shift, char* out) {
    std::uint32_t limbs[36] = {static_cast<std::uint32_t>(mantissa % 1000000000u),
                               static_cast<std::uint32_t>(mantissa / 1000000000u % 1000000000u),
                               static_cast<std::uint32_t>(mantissa / 1000000000u / 1000000000u)};  // little-endian
    int used = 3;
    while (shift > 0) {
        const int step = shift < 29 ? shift : 29;
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint64_t v = (std::uint64_t{limbs[i]} << step) + carry;
            limbs[i] = static_cast<std::uint32_t>(v % 1000000000u);
            carry = v / 1000000000u;
        }
        if (carry != 0) limbs[used++] = static_cast<std::uint32_t>(carry);
        shift -= step;
    }
    while (used > 1 && limbs[used - 1] == 0) --used;
    out = WriteUnsigned32(limbs[used - 1], out);
    for (int i = used - 2; i >= 0; --i) {
        WriteDigitsBackward(limbs[i], 9, out + 9);
        out += 9;
    }
    return out;
}

// floor((f * 10^decimals + 2^(shift-1)) / 2^shift) for f < 2^53 and
// 0 < shift < 128: the fraction f / 2^shift scaled and rounded, halves up.
// The product takes up to 83 bits; it is formed in two 64-bit words from
// 32-bit pieces, which every target multiplies natively.
WGS84RD_NOINLINE std::uint32_t RoundScaledFractionWide(std::uint64_t f, int decimals, int shift) {
    const std::uint64_t power = kPowersOfTen32[decimals];
    const std::uint64_t lowProduct = (f & 0xFFFFFFFFu) * power;  // < 2^62
    const std::uint64_t highProduct = (f >> 32) * power;         // < 2^51, weight 2^32
    std::uint64_t low = lowProduct + (highProduct << 32);
    std::uint64_t high = (highProduct >> 32) + (low < lowProduct ? 1 : 0);
    if (shift - 1 < 64) {
        const std::uint64_t before = low;
        low += std::uint64_t{1} << (shift - 1);
        if (low < before) ++high;
    } else {
        high += std::uint64_t{1} << (shift - 1 - 64);
    }
    if (shift >= 64) return static_cast<std::uint32_t>(high >> (shift - 64));
    return static_cast<std::uint32_t>((low >> shift) | (high << (64 - shift)));
}

inline std::uint32_t RoundScaledFraction(std::uint64_t f, int decimals, int shift) {
    const int fractionBits = shift < 53 ? shift : 53;
    if (shift <= 63 && fractionBits + kPowerBits[decimals] <= 63)
        return static_cast<std::uint32_t>((f * kPowersOfTen32[decimals] + (std::uint64_t{1} << (shift - 1))) >> shift);
    return RoundScaledFractionWide(f, decimals, shift);
}

// FormatFixed's number for the values the narrow path of
// RoundScaledFraction takes whole: value = mantissa * 2^-shift with
// 1 <= shift <= maxShift, where the scaled fraction stays within 64 bits,
// and an integer part below 10^8. The same arithmetic as FormatFixed, so
// the same digits; false for every other value.
inline bool NarrowFixedParts(double value, std::uint32_t power, int maxShift, bool& negative,
                             std::uint32_t& integerPart, std::uint32_t& fractionPart) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);
    if (static_cast<unsigned>(shift - 1) >= static_cast<unsigned>(maxShift)) return false;
    const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFu) | (std::uint64_t{1} << 52);
    const std::uint64_t whole = mantissa >> shift;
    if (whole >= 100000000u) return false;
    const std::uint64_t fractionBits = mantissa - (whole << shift);
    const std::uint32_t scaled =
        static_cast<std::uint32_t>((fractionBits * power + (std::uint64_t{1} << (shift - 1))) >> shift);
    const std::uint32_t carry = scaled == power ? 1u : 0u;
    negative = (bits >> 63) != 0;
    integerPart = static_cast<std::uint32_t>(whole) + carry;
    fractionPart = scaled - carry * power;
    return true;
}

#if defined(__SSE2__)
// The text of one value from its parts' digits (EightDigits' form): "-",
// the integer digits without leading zeros, the point and the decimals;
// eight-byte stores, each partly covered by the next.
inline char* WriteFixedParts(bool negative, std::uint64_t integerText, std::uint64_t fractionText, int decimals,
                             char point, char* out) {
    *out = '-';
    out += negative;
    const int zeros = LeadingZeros(integerText);
    integerText >>= 8 * zeros;
    std::memcpy(out, &integerText, 8);
    out += 8 - zeros;
    const std::uint64_t pointText = ((fractionText >> (8 * (8 - decimals))) << 8) | static_cast<unsigned char>(point);
    std::memcpy(out, &pointText, 8);
    return out + 1 + decimals;
}
#endif

// FormatFixedPair for the values its fast path leaves.
WGS84RD_NOINLINE char* FormatFixedPairEach(double first, double second, int decimals, char point,
                                           std::uint64_t between, int betweenLength, char* out) {
    auto one = [&](double value) {
        char* end = FormatFixed(value, decimals, out);
        if (point != '.' && decimals > 0 && end - out > decimals && end[-1 - decimals] == '.') end[-1 - decimals] = point;
        return end;
    };
    out = one(first);
    for (int i = 0; i < betweenLength; ++i) *out++ = static_cast<char>(between >> (8 * i));
    return one(second);
}

}  // namespace

char* FormatFixedPair(double first, double second, int decimals, char point, std::uint64_t between,
                      int betweenLength, char* out) {
#if defined(__SSE2__)
    if (decimals >= 1 && decimals <= 7) {
        // The largest shift whose fraction bits (at most 53) times 10^decimals stay below 2^63.
        const int maxShift = 63 - kPowerBits[decimals] >= 53 ? 63 : 63 - kPowerBits[decimals];
        const std::uint32_t power = kPowersOfTen32[decimals];
        bool negativeFirst, negativeSecond;
        std::uint32_t integerFirst, fractionFirst, integerSecond, fractionSecond;
        if (NarrowFixedParts(first, power, maxShift, negativeFirst, integerFirst, fractionFirst) &&
            NarrowFixedParts(second, power, maxShift, negativeSecond, integerSecond, fractionSecond)) {
            std::uint64_t text[4];
            EightDigitsOfFour(_mm_setr_epi32(static_cast<int>(integerFirst), static_cast<int>(fractionFirst),
                                             static_cast<int>(integerSecond), static_cast<int>(fractionSecond)),
                              text);
            out = WriteFixedParts(negativeFirst, text[0], text[1], decimals, point, out);
            std::memcpy(out, &between, 8);
            out += betweenLength;
            return WriteFixedParts(negativeSecond, text[2], text[3], decimals, point, out);
        }
    }
#endif
    return FormatFixedPairEach(first, second, decimals, point, between, betweenLength, out);
}

ScanResult ScanReal(const char* first, const char* last, double& value, char decimalMark) {
    const char* p = first;
    while (p < last && IsInputSpace(*p)) ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    if (p == last) return {p, false};
    const char* plainEnd;
    if (ScanPlainDecimal(p, last, negative, decimalMark, value, plainEnd)) return {plainEnd, true};
    if (Lower(*p) == 'i' || Lower(*p) == 'n') return ScanInfinityOrNan(p, last, negative, value);
    if (*p == '0' && p + 1 < last && Lower(p[1]) == 'x')
        return ScanGeneralNumber(p + 2, last, negative, true, decimalMark, value);
    return ScanGeneralNumber(p, last, negative, false, decimalMark, value);
}

char* FormatFixed(double value, int decimals, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFu;
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;

    if (biasedExponent == 0x7FF) {
        if (fraction != 0) return static_cast<char*>(std::memcpy(out, "nan", 3)) + 3;
        if (negative) *out++ = '-';
        return static_cast<char*>(std::memcpy(out, "inf", 3)) + 3;
    }
    if (negative) *out++ = '-';

    // value = mantissa * 2^exponent exactly.
    const std::uint64_t mantissa = biasedExponent == 0 ? fraction : (fraction | (std::uint64_t{1} << 52));
    const int exponent = biasedExponent == 0 ? -1074 : biasedExponent - 1075;

    std::uint64_t integerPart;
    std::uint32_t fractionPart = 0;
    if (exponent >= 0) {
        if (exponent > 11) out = WriteLargeInteger(mantissa, exponent, out);
        else out = WriteUnsigned64(mantissa << exponent, out);
        if (decimals == 0) return out;
        *out = '.';
        std::memset(out + 1, '0', static_cast<std::size_t>(decimals));
        return out + 1 + decimals;
    }
    const int shift = -exponent;
    integerPart = shift < 53 ? mantissa >> shift : 0;
    const std::uint64_t fractionBits = shift < 53 ? mantissa & ((std::uint64_t{1} << shift) - 1) : mantissa;
    // Beyond a shift of 127 the scaled fraction is below 2^83 / 2^128: zero, never a half.
    if (fractionBits != 0 && shift < 128) {
        fractionPart = RoundScaledFraction(fractionBits, decimals, shift);
        if (fractionPart == kPowersOfTen32[decimals]) {
            ++integerPart;
            fractionPart = 0;
        }
    }
    if (kLittleEndian && integerPart < 100000000u && decimals <= 7) {
        // Two eight-byte stores: the integer digits with their leading
        // zeros shifted out, then "." and the decimals (see kFixedDoubleSlack).
        int digits;
        const std::uint64_t integerText = SignificantDigits(static_cast<std::uint32_t>(integerPart), digits);
        std::memcpy(out, &integerText, 8);
        out += digits;
        if (decimals == 0) return out;
        const std::uint64_t decimalText = (EightDigitValues(fractionPart) + kEachByte * '0') >> (8 * (8 - decimals));
        const std::uint64_t pointText = (decimalText << 8) | '.';
        std::memcpy(out, &pointText, 8);
        return out + 1 + decimals;
    }
    out = WriteUnsigned64(integerPart, out);
    if (decimals == 0) return out;
    *out = '.';
    WriteDigitsBackward(fractionPart, decimals, out + 1 + decimals);
    return out + 1 + decimals;
}
