#include "common_line_wide.h"

#if defined(WGS84RD_WIDE_LINES)
namespace common_line_wide {
namespace {

constexpr WideConstant EachByte(std::uint8_t b) {
    WideConstant c{};
    for (std::uint8_t& x : c.bytes) x = b;
    return c;
}

// Little-endian 16-bit lanes `first`, `second`, `first`, ...
constexpr WideConstant EachWordPair(std::uint16_t first, std::uint16_t second) {
    WideConstant c{};
    for (int i = 0; i < 32; i += 4) {
        c.bytes[i] = static_cast<std::uint8_t>(first & 0xFF);
        c.bytes[i + 1] = static_cast<std::uint8_t>(first >> 8);
        c.bytes[i + 2] = static_cast<std::uint8_t>(second & 0xFF);
        c.bytes[i + 3] = static_cast<std::uint8_t>(second >> 8);
    }
    return c;
}

// Each 64-bit lane the given bits.
constexpr WideConstant EachQuad(std::uint64_t bits) {
    WideConstant c{};
    for (int i = 0; i < 32; ++i) c.bytes[i] = static_cast<std::uint8_t>(bits >> (8 * (i % 8)));
    return c;
}

}  // namespace

const WideConstant kDigitZero = EachByte('0');
const WideConstant kNine = EachByte(9);
const WideConstant kComma = EachByte(',');
const WideConstant kPoint = EachByte('.');
const WideConstant kTensAndUnits = EachWordPair(10 | (1 << 8), 10 | (1 << 8));
const WideConstant kHundredsAndUnits = EachWordPair(100, 1);
const WideConstant kTenThousandsAndUnits = EachWordPair(10000, 1);
const WideConstant kHundredMillion = EachQuad(0x4197D78400000000u);  // 1e8's bits

}  // namespace common_line_wide
#endif
