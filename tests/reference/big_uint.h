// Non-negative integers of any size, for exact comparisons and exact
// decimal expansions in the reference reader and formatter. Slow and plain
// on purpose: schoolbook arithmetic on 32-bit limbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ref {

class BigUint {
public:
    BigUint() = default;
    explicit BigUint(std::uint64_t value);

    bool IsZero() const { return limbs_.empty(); }
    std::size_t BitLength() const;

    // *this = *this * factor + addend
    void MulAdd(std::uint32_t factor, std::uint32_t addend);
    void ShiftLeft(std::uint64_t bits);
    // *this /= divisor; returns the remainder.
    std::uint32_t DivSmall(std::uint32_t divisor);

    std::string ToDecimal() const;

    friend BigUint operator*(const BigUint& a, const BigUint& b);
    // -1, 0 or 1 as a < b, a == b, a > b.
    friend int Compare(const BigUint& a, const BigUint& b);

private:
    void Trim();
    std::vector<std::uint32_t> limbs_;  // least significant first, no leading zero limbs
};

// base^exponent, for small bases.
BigUint Power(std::uint32_t base, std::uint32_t exponent);

}  // namespace ref
