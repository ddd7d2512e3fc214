// Non-negative integers for exact comparisons and exact decimal expansions
// in the reference reader and formatter. Plain schoolbook arithmetic on
// 32-bit limbs. The limbs are held in place rather than on the heap: the
// largest number the reference forms is under 1700 bits (a float's
// significand times 10^447 and shifted), and the tests run these millions
// of times under the address sanitizer. Going past the capacity throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <string>

namespace ref {

class BigUint {
public:
    BigUint() = default;
    explicit BigUint(std::uint64_t value);

    bool IsZero() const { return size_ == 0; }
    std::size_t BitLength() const;
    // Roughly log2 of the number (which must not be zero), for first guesses only.
    double Log2() const;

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
    static constexpr std::size_t kCapacity = 96;
    void Trim();
    void Resize(std::size_t size);
    std::array<std::uint32_t, kCapacity> limbs_{};  // least significant first
    std::size_t size_ = 0;                          // no leading zero limbs
};

// base^exponent, for small bases.
BigUint Power(std::uint32_t base, std::uint32_t exponent);

}  // namespace ref
