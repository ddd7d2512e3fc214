/*
 * Reads lines of latitude, longitude and an optional integer into records, and formats results
 * back to text, with every decimal or binary value handled as an exact big integer. ReadText
 * splits the input into lines and comma-separated fields and hands these to ScanReal and
 * ScanInteger. ScanReal gathers a number's digits in a Mantissa, settles hopelessly small or large
 * values itself and leaves the rest to NearestFloat, which finds the float by exact comparison.
 * FormatFixed6 goes the other way, from a float's full decimal expansion to six rounded decimals.
 * The only state kept between calls is two tables of powers, built on first use and constant
 * afterwards.
 */
#include "reference.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "big_uint.h"

namespace ref {

// The set is written out instead of using std::isspace, whose answer depends on the C locale.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

// ---------------------------------------------------------------------------
// Floats as exact numbers M * 2^K

constexpr std::uint32_t kInfinityBits = 0x7F800000u;

// memcpy is the defined way to read a float's representation; reading it through a cast pointer
// would break the aliasing rules.
std::uint32_t BitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The value is M * 2^K with M an integer, so 1.0f (bits 0x3F800000) is 8388608 * 2^-23.
struct Binary {
    std::uint32_t significand;  // M
    std::int64_t exponent;      // K
};

// Positive bit patterns up to and including that of infinity, which is
// taken as 2^128, the step after the largest finite float, so that
// rounding up past the largest float gives infinity.
Binary BinaryOf(std::uint32_t bits) {
    // The sign bit must be clear: the shift leaves nine bits, and a set sign would be taken as
    // part of the exponent.
    const std::uint32_t biased = bits >> 23;
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    // Zero and the subnormals have no hidden leading bit, and share their exponent with the
    // smallest normal floats, whose biased exponent 1 also gives 1 - 150 = -149.
    if (biased == 0) return {fraction, -149};
    // Infinity needs no case of its own: biased 255 and fraction 0 give 2^23 * 2^105 = 2^128.
    return {fraction | 0x800000u, static_cast<std::int64_t>(biased) - 150};
}

// Holds 10^0 to 10^520. Outside that range at() throws, also for a negative n, which turns into a
// huge index. ScanReal stays inside it by its range checks before NearestFloat.
const BigUint& PowerOfTen(std::int64_t n) {
    static const std::vector<BigUint> table = [] {
        std::vector<BigUint> powers;
        BigUint p(1);
        for (int i = 0; i <= 520; ++i) {
            powers.push_back(p);
            p.MulAdd(10, 0);
        }
        return powers;
    }();
    return table.at(static_cast<std::size_t>(n));
}

// Goes up to 5^160; FormatFixed6 needs at most 5^149, for the subnormals.
const BigUint& PowerOfFive(std::int64_t n) {
    static const std::vector<BigUint> table = [] {
        std::vector<BigUint> powers;
        BigUint p(1);
        for (int i = 0; i <= 160; ++i) {
            powers.push_back(p);
            p.MulAdd(5, 0);
        }
        return powers;
    }();
    return table.at(static_cast<std::size_t>(n));
}

// Sign of digits * 10^e10 * 2^e2 - m * 2^k, by bringing both sides to
// integers.
int CompareExact(const BigUint& digits, std::int64_t e10, std::int64_t e2, const BigUint& m, std::int64_t k) {
    // Negative powers move to the other side as positive ones, so nothing is divided and nothing
    // rounded. For 5 * 10^-1 against 1 * 2^-1 the right side becomes 10, the shift is 0 - (-1) =
    // 1, the left side becomes 10, and the result is 0.
    BigUint left = digits;
    BigUint right = m;
    if (e10 >= 0) {
        left = left * PowerOfTen(e10);
    } else {
        right = right * PowerOfTen(-e10);
    }
    const std::int64_t shift = e2 - k;
    if (shift >= 0) {
        left.ShiftLeft(static_cast<std::uint64_t>(shift));
    } else {
        right.ShiftLeft(static_cast<std::uint64_t>(-shift));
    }
    return Compare(left, right);
}

int CompareWithFloat(const BigUint& digits, std::int64_t e10, std::int64_t e2, std::uint32_t bits) {
    Binary b = BinaryOf(bits);
    return CompareExact(digits, e10, e2, BigUint(b.significand), b.exponent);
}

}  // namespace

// Relies on positive floats having the same order as their bit patterns, so the search runs over
// plain integers. e10 must lie within PowerOfTen's table in either direction. Zero leaves first,
// having no logarithm for the guess.
float NearestFloat(const BigUint& digits, std::int64_t e10, std::int64_t e2) {
    if (digits.IsZero()) return 0.0f;

    // The largest pattern whose value is <= the number, by bisection. A
    // rough guess narrows the start; it is checked before it is trusted.
    std::uint32_t low = 0;                   // value(low) <= number
    // One past infinity, so that low can reach infinity itself. This pattern is never evaluated,
    // as middle stays below high.
    std::uint32_t high = kInfinityBits + 1;  // value(high) > number, or past the end
    {
        const double log2 = digits.Log2() + static_cast<double>(e10) * std::log2(10.0) + static_cast<double>(e2);
        const float guessFloat = static_cast<float>(std::exp2(log2));
        const std::uint32_t guess = std::isfinite(guessFloat) ? BitsOf(guessFloat) : kInfinityBits;
        // Floating-point error can put the guess off by a few patterns, hence the margin. If both
        // ends hold, five patterns remain and three steps at most finish; an end that fails the
        // exact comparison is dropped, which costs steps but not correctness.
        const std::uint32_t guessLow = guess >= 2 ? guess - 2 : 0;
        const std::uint32_t guessHigh = guess + 3;
        if (CompareWithFloat(digits, e10, e2, guessLow) >= 0) low = guessLow;
        // BinaryOf has no meaning beyond the pattern of infinity, so the bound is checked before
        // the comparison.
        if (guessHigh <= kInfinityBits && CompareWithFloat(digits, e10, e2, guessHigh) < 0) high = guessHigh;
    }
    while (high - low > 1) {
        std::uint32_t middle = low + (high - low) / 2;
        if (CompareWithFloat(digits, e10, e2, middle) >= 0) {
            low = middle;
        } else {
            high = middle;
        }
    }
    // Infinity has no next pattern, so the midpoint step below must not run for it.
    if (low == kInfinityBits) return std::numeric_limits<float>::infinity();

    // Between low and low + 1: which is nearer, ties to the even pattern.
    Binary b = BinaryOf(low);
    // Halfway between M * 2^K and (M + 1) * 2^K is (2M + 1) * 2^(K - 1). This also holds where M +
    // 1 reaches 2^24, since the next pattern then has exactly that value. Above 1.0f the midpoint
    // is 16777217 * 2^-24.
    BigUint midpoint(2 * static_cast<std::uint64_t>(b.significand) + 1);
    int side = CompareExact(digits, e10, e2, midpoint, b.exponent - 1);
    std::uint32_t chosen = low;
    // A number exactly at 1 + 2^-24 ties and stays at 0x3F800000, which is even. The largest
    // finite float, 0x7F7FFFFF, is odd, so a tie there goes up to infinity.
    if (side > 0 || (side == 0 && (low & 1u) != 0)) chosen = low + 1;
    return FloatOf(chosen);
}

namespace {

// ---------------------------------------------------------------------------
// Recognising numbers

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that IsHexDigit accepts; others give a meaningless value.
int HexValue(unsigned char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// How many characters of `word` (lower case) match the text at p, ignoring case.
std::size_t MatchWord(const unsigned char* p, const unsigned char* last, const char* word) {
    // A count is returned rather than yes or no because ScanReal must tell "inf" followed by
    // something else from a word broken off inside "infinity".
    std::size_t n = 0;
    while (word[n] != '\0' && p + n < last && Lower(p[n]) == static_cast<unsigned char>(word[n])) ++n;
    return n;
}

// The significant digits of a mantissa, kept to a bounded length. A float
// and every midpoint between two floats has at most 113 significant decimal
// digits (25 significant bits), so a number cut to more digits than that,
// with a final 1 standing for any nonzero digits cut off, lies on the same
// side of every midpoint as the whole number.
class Mantissa {
public:
    explicit Mantissa(std::uint32_t base) : base_(base) {}

    void AddDigit(int digit) {
        // Leading zeros take no room among the kept digits. ScanReal still counts those after the
        // point, so 0.001 is the digit 1 with three fraction digits.
        if (kept_ == 0 && digit == 0) return;  // leading zeros
        if (kept_ < kKeep) {
            digits_.MulAdd(base_, static_cast<std::uint32_t>(digit));
            ++kept_;
        } else {
            // Each digit cut off leaves the kept ones short by one factor of the base, which
            // DroppedPositions reports.
            ++dropped_;
            if (digit != 0) sticky_ = true;
        }
    }

    // value = Digits() * base^(DroppedPositions())
    BigUint Digits() const {
        // The final 1 takes up one of the dropped positions. If only three digits were kept, 12345
        // would become 1231 * 10^1, which like the whole number lies strictly between 12300 and
        // 12400.
        BigUint d = digits_;
        if (sticky_) d.MulAdd(base_, 1);
        return d;
    }
    // sticky_ is set only after a digit was dropped, so this cannot go below zero.
    std::int64_t DroppedPositions() const { return sticky_ ? dropped_ - 1 : dropped_; }
    std::int64_t Length() const { return sticky_ ? kept_ + 1 : kept_; }

private:
    // Also bounds the powers of ten needed: with at most 401 digits, ScanReal asks for nothing
    // below 10^-446. Raising this beyond 474 would need a longer table in PowerOfTen.
    static constexpr std::int64_t kKeep = 400;
    std::uint32_t base_;
    BigUint digits_;
    std::int64_t kept_ = 0;
    std::int64_t dropped_ = 0;
    bool sticky_ = false;
};

// Exponent digits, saturated far beyond any float's range.
std::int64_t ReadExponent(const unsigned char*& p, const unsigned char* last) {
    // Reads *p unchecked, so ExponentFollows must have returned true first. Leaves p behind the
    // last exponent digit.
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t value = 0;
    while (p < last && IsDigit(*p)) {
        // Growth stops once the value has reached 1000000000, so it never passes 9999999999. The
        // remaining digits are still consumed, which keeps the end of the number right.
        if (value < 1000000000) value = value * 10 + (*p - '0');
        ++p;
    }
    return negative ? -value : value;
}

// Looks ahead on its own copy of the pointer; the caller's position does not move.
bool ExponentFollows(const unsigned char* p, const unsigned char* last) {
    if (p < last && (*p == '+' || *p == '-')) ++p;
    return p < last && IsDigit(*p);
}

// Negating zero gives -0.0f, so the sign of "-0" survives into the result.
float Negate(bool negative, float value) { return negative ? -value : value; }

}  // namespace

// Takes the longest number at the start of the field and ignores what follows: "12abc" converts to
// 12 with end 2. On failure the result keeps its defaults, converted being false.
RealScan ScanReal(const char* firstChar, const char* lastChar) {
    const unsigned char* const first = reinterpret_cast<const unsigned char*>(firstChar);
    const unsigned char* const last = reinterpret_cast<const unsigned char*>(lastChar);
    RealScan scan;
    const unsigned char* p = first;
    while (p < last && IsSpace(*p)) ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == last) return scan;

    // Every success leaves through here. The end is counted from first, so white space and sign
    // are included.
    auto done = [&](const unsigned char* end, float magnitude) {
        scan.converted = true;
        scan.end = static_cast<std::size_t>(end - first);
        scan.value = Negate(negative, magnitude);
        return scan;
    };

    if (Lower(*p) == 'i') {
        // "in" alone is a failure.
        if (MatchWord(p, last, "inf") != 3) return scan;
        std::size_t rest = MatchWord(p + 3, last, "inity");
        if (rest == 5) return done(p + 8, std::numeric_limits<float>::infinity());
        // "infi" fails as a whole instead of falling back to "inf", while "infx" is infinity with
        // end 3.
        if (rest != 0) return scan;  // stopped inside "infinity"
        return done(p + 3, std::numeric_limits<float>::infinity());
    }
    if (Lower(*p) == 'n') {
        if (MatchWord(p, last, "nan") != 3) return scan;
        const unsigned char* q = p + 3;
        if (q < last && *q == '(') {
            ++q;
            while (q < last && (IsDigit(*q) || (Lower(*q) >= 'a' && Lower(*q) <= 'z') || *q == '_')) ++q;
            // Once the bracket is open it must be closed: "nan(12" fails, it is not read as "nan".
            // The characters inside do not affect the value.
            if (q == last || *q != ')') return scan;
            return done(q + 1, std::numeric_limits<float>::quiet_NaN());
        }
        return done(q, std::numeric_limits<float>::quiet_NaN());
    }

    if (*p == '0' && p + 1 < last && Lower(p[1]) == 'x') {
        const unsigned char* q = p + 2;
        Mantissa mantissa(16);
        std::int64_t fractionDigits = 0;
        bool point = false;
        bool anyDigit = false;
        for (; q < last; ++q) {
            if (IsHexDigit(*q)) {
                mantissa.AddDigit(HexValue(*q));
                anyDigit = true;
                if (point) ++fractionDigits;
            } else if (*q == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        // "0x" without a digit fails; it is not read as the 0 before the x.
        if (!anyDigit) return scan;
        std::int64_t binaryExponent = 0;
        if (q < last && Lower(*q) == 'p') {
            ++q;
            // A "p" without exponent digits fails the whole number, including the valid part
            // before it.
            if (!ExponentFollows(q, last)) return scan;
            binaryExponent = ReadExponent(q, last);
        }
        BigUint digits = mantissa.Digits();
        // One hexadecimal digit is four bits. "0x1.8p1" has digits 0x18 = 24, one fraction digit
        // and e2 = 1 - 4 = -3, so 24 / 8 = 3.
        std::int64_t e2 = binaryExponent + 4 * (mantissa.DroppedPositions() - fractionDigits);
        const std::int64_t bits = static_cast<std::int64_t>(digits.BitLength());
        float magnitude;
        // The value lies from 2^(bits - 1 + e2) up to, but not including, 2^(bits + e2). Deciding
        // the extremes here also keeps a huge exponent from reaching the shifts in CompareExact,
        // which would need billions of bits.
        if (digits.IsZero() || bits + e2 <= -150) {
            magnitude = 0.0f;  // below half the least subnormal
        } else if (bits - 1 + e2 >= 128) {
            magnitude = std::numeric_limits<float>::infinity();
        } else {
            magnitude = NearestFloat(digits, 0, e2);
        }
        return done(q, magnitude);
    }

    const unsigned char* q = p;
    Mantissa mantissa(10);
    std::int64_t fractionDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (; q < last; ++q) {
        if (IsDigit(*q)) {
            mantissa.AddDigit(*q - '0');
            anyDigit = true;
            if (point) ++fractionDigits;
        } else if (*q == '.' && !point) {
            point = true;
        } else {
            // A second point ends the number, so "1.2.3" is 1.2 with end 3.
            break;
        }
    }
    if (!anyDigit) return scan;
    std::int64_t exponent = 0;
    if (q < last && Lower(*q) == 'e') {
        ++q;
        if (!ExponentFollows(q, last)) return scan;
        exponent = ReadExponent(q, last);
    }
    BigUint digits = mantissa.Digits();
    // "12.50e1" gives the digits 1250 and e10 = 1 + 0 - 2 = -1, which is 125.
    std::int64_t e10 = exponent + mantissa.DroppedPositions() - fractionDigits;
    const std::int64_t length = mantissa.Length();
    float magnitude;
    // The value lies from 10^(length - 1 + e10) up to, but not including, 10^(length + e10). What
    // passes both checks has e10 from -446 to 38, inside PowerOfTen's table.
    if (digits.IsZero() || length + e10 <= -46) {
        magnitude = 0.0f;  // below 1e-46, under half the least subnormal
    } else if (length - 1 + e10 >= 39) {
        magnitude = std::numeric_limits<float>::infinity();  // at least 1e39
    } else {
        magnitude = NearestFloat(digits, e10, 0);
    }
    return done(q, magnitude);
}

// Stops at the first character that is no digit: "12.7" is 12 with end 2, and "0x10" is 0 with end
// 1.
IntegerScan ScanInteger(const char* firstChar, const char* lastChar) {
    const unsigned char* const first = reinterpret_cast<const unsigned char*>(firstChar);
    const unsigned char* const last = reinterpret_cast<const unsigned char*>(lastChar);
    IntegerScan scan;
    const unsigned char* p = first;
    while (p < last && IsSpace(*p)) ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == last || !IsDigit(*p)) return scan;
    // The negative side reaches one further, so -2147483648 converts without counting as
    // saturated.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    while (p < last && IsDigit(*p)) {
        magnitude = magnitude * 10 + (*p - '0');
        // Clamping at each digit keeps the 64-bit product from overflowing however long the number
        // is. Once at the limit, any further digit exceeds it again, so the result stays there.
        if (magnitude > limit) {
            magnitude = limit;
            scan.saturated = true;
        }
        ++p;
    }
    scan.converted = true;
    scan.end = static_cast<std::size_t>(p - first);
    // Negated while still 64 bits wide, since 2147483648 does not fit in an int32.
    scan.value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return scan;
}

// ---------------------------------------------------------------------------
// Lines and fields

namespace {

// Commas count as blank, so a line such as ", ," is not tallied as skipped. A zero byte does not.
bool IsBlankLine(const char* first, const char* last) {
    for (const char* p = first; p < last; ++p) {
        char c = *p;
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != ',') return false;
    }
    return true;
}

// Points into the caller's text, last being one past the end; it is valid only as long as that
// buffer.
struct Field {
    const char* first;
    const char* last;
};

// A run of commas separates once and no field is empty: ",,52.1,,4.3" gives two fields. Columns
// therefore close up over empty ones. A field of spaces alone still counts as a field.
std::vector<Field> SplitAtCommas(const char* first, const char* last) {
    std::vector<Field> fields;
    const char* p = first;
    while (p < last) {
        if (*p == ',') {
            ++p;
            continue;
        }
        const char* start = p;
        while (p < last && *p != ',') ++p;
        fields.push_back({start, p});
    }
    return fields;
}

}  // namespace

bool InConversionArea(float latitude, float longitude) {
    return latitude >= 50.0f && latitude <= 56.0f && longitude >= 2.0f && longitude <= 8.0f;
}

// Each line becomes a record, is noted as skipped, or is blank and only counted in lines. Records
// keep the input's order.
ReadResult ReadText(const char* data, std::size_t size, const ReadOptions& options) {
    ReadResult result;
    std::size_t i = 0;
    if (options.skipByteOrderMark && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) i = 3;

    while (i < size) {
        std::size_t end = i;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        std::size_t next = end;
        // CR LF is one line end, a lone CR or LF also one. next is always beyond i, so the loop
        // advances even on empty lines, and a line end at the very end of the input starts no
        // further line.
        if (end < size) next = (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? end + 2 : end + 1;

        const std::int64_t line = ++result.lines;
        const char* lineFirst = data + i;
        const char* lineLast = data + end;
        // What is read of the line: all of it, or its first maxHeldLine bytes.
        const bool cut = end - i > options.maxHeldLine;
        const char* keptLast = cut ? lineFirst + options.maxHeldLine : lineLast;
        const char* textLast = static_cast<const char*>(
            std::memchr(lineFirst, '\0', static_cast<std::size_t>(keptLast - lineFirst)));
        // A zero byte among the kept bytes ends the text before the cut, so
        // nothing then runs up to the cut.
        const char* unknownFrom = cut && textLast == nullptr ? keptLast : nullptr;
        if (textLast == nullptr) textLast = keptLast;
        // With maxHeldLine 8, "52.1,4.35" is held as "52.1,4.3". The longitude 4.3 ends exactly at
        // the cut and may have more digits, so it is refused; a number followed by another held
        // byte is accepted.
        auto complete = [unknownFrom](const Field& field, std::size_t scanned) {
            return unknownFrom == nullptr || field.first + scanned != unknownFrom;
        };

        std::vector<Field> fields = SplitAtCommas(lineFirst, textLast);
        bool record = false;
        if (fields.size() >= 2) {
            RealScan latitude = ScanReal(fields[0].first, fields[0].last);
            RealScan longitude = ScanReal(fields[1].first, fields[1].last);
            if (latitude.converted && complete(fields[0], latitude.end) && longitude.converted &&
                complete(fields[1], longitude.end)) {
                // z stays 0 when the third field is absent, no integer or possibly cut; the record
                // is kept all the same. Fields after the third are ignored.
                std::int32_t z = 0;
                bool saturated = false;
                if (fields.size() >= 3) {
                    IntegerScan integer = ScanInteger(fields[2].first, fields[2].last);
                    if (integer.converted && complete(fields[2], integer.end)) {
                        z = integer.value;
                        saturated = integer.saturated;
                    }
                }
                result.records.push_back({latitude.value, longitude.value, z, saturated, line});
                // A record outside the area is only tallied, it stays in the result.
                if (!InConversionArea(latitude.value, longitude.value)) result.outsideArea.Note(line);
                if (saturated) result.saturated.Note(line);
                record = true;
            }
        }
        if (!record && !IsBlankLine(lineFirst, lineLast)) result.skipped.Note(line);
        i = next;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Formatting

std::string FormatFixed6(float value) {
    if (std::isnan(value)) return "nan";
    const std::uint32_t bits = BitsOf(value);
    // The sign comes from the bit, not from a comparison with zero, so -0.0f gives "-0.000000".
    const bool negative = (bits >> 31) != 0;
    if (std::isinf(value)) return negative ? "-inf" : "inf";

    // The whole decimal expansion: M * 2^K is M * 5^-K / 10^-K when K < 0.
    const Binary b = BinaryOf(bits & 0x7FFFFFFFu);
    std::string integerDigits;
    std::string fractionDigits;
    if (b.exponent >= 0) {
        BigUint n(b.significand);
        n.ShiftLeft(static_cast<std::uint64_t>(b.exponent));
        integerDigits = n.ToDecimal();
    } else {
        const std::size_t places = static_cast<std::size_t>(-b.exponent);
        std::string digits = (BigUint(b.significand) * PowerOfFive(-b.exponent)).ToDecimal();
        // Pads to places + 1 digits, so that at least one digit is left before the point. For 0.5f
        // places is 24 and the product has 24 digits, so one zero goes in front.
        if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
        // For 1.5f the product is 12582912 * 5^23 = 15 followed by 22 zeros; its last 23 digits
        // are the fraction, leaving "1" before the point.
        integerDigits = digits.substr(0, digits.size() - places);
        fractionDigits = digits.substr(digits.size() - places);
    }
    // Whole numbers and short fractions may have fewer than seven decimals, and the rounding below
    // reads the seventh.
    if (fractionDigits.size() < 7) fractionDigits.append(7 - fractionDigits.size(), '0');

    // Six decimals; the seventh decides, a 5 there being at least half.
    std::string kept = integerDigits + fractionDigits.substr(0, 6);
    if (fractionDigits[6] >= '5') {
        // The carry runs through decimals and integer part as one string. "9999999", standing for
        // 9.999999, turns to zeros and gains a leading 1, giving 10.000000.
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(0, 1, '1');
        } else {
            ++kept[i - 1];
        }
    }
    std::string integerPart = kept.substr(0, kept.size() - 6);
    while (integerPart.size() > 1 && integerPart[0] == '0') integerPart.erase(0, 1);
    return (negative ? "-" : "") + integerPart + "." + kept.substr(kept.size() - 6);
}

std::string FormatInteger(std::int32_t value) {
    // Widened first, because the magnitude of -2147483648 does not fit in an int32.
    std::int64_t magnitude = value;
    const bool negative = magnitude < 0;
    if (negative) magnitude = -magnitude;
    std::string reversed;
    // The body runs at least once, so that 0 gives "0" and not an empty string.
    do {
        reversed.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return (negative ? "-" : "") + std::string(reversed.rbegin(), reversed.rend());
}

std::string FormatLine(float x, float y, std::int32_t z) {
    return FormatFixed6(x) + ", " + FormatFixed6(y) + ", " + FormatInteger(z) + " \r\n";
}

}  // namespace ref
