/*
 * Schoolbook arithmetic on 32-bit limbs, with 64-bit intermediates carrying from one limb to the
 * next. Whatever makes a number longer goes through Resize, which throws past the capacity, and
 * results end without zero limbs on top, mostly by way of Trim. BitLength, Log2 and Compare depend
 * on that, and zero is the number with no limbs at all.
 */
#include "big_uint.h"

#include <cmath>
#include <stdexcept>

namespace ref {

BigUint::BigUint(std::uint64_t value) {
    while (value != 0) {
        Resize(size_ + 1);
        limbs_[size_ - 1] = static_cast<std::uint32_t>(value);
        value >>= 32;
    }
}

void BigUint::Resize(std::size_t size) {
    if (size > kCapacity) throw std::length_error("BigUint capacity exceeded");
    // ShiftLeft ORs into the new limbs and operator* adds to them, so they must start at zero.
    for (std::size_t i = size_; i < size; ++i) limbs_[i] = 0;
    size_ = size;
}

void BigUint::Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
}

std::size_t BigUint::BitLength() const {
    if (size_ == 0) return 0;
    std::size_t bits = 32 * (size_ - 1);
    for (std::uint32_t top = limbs_[size_ - 1]; top != 0; top >>= 1) ++bits;
    return bits;
}

double BigUint::Log2() const {
    double top = static_cast<double>(limbs_[size_ - 1]);
    // Two limbs give a double all the precision it can hold; each limb below them adds 32 to the
    // logarithm.
    if (size_ >= 2) top = top * 4294967296.0 + static_cast<double>(limbs_[size_ - 2]);
    const std::size_t below = size_ >= 2 ? size_ - 2 : 0;
    return std::log2(top) + 32.0 * static_cast<double>(below);
}

void BigUint::MulAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::size_t i = 0; i < size_; ++i) {
        // Cannot overflow: (2^32-1)^2 + (2^32-1) is still below 2^64.
        std::uint64_t t = static_cast<std::uint64_t>(limbs_[i]) * factor + carry;
        limbs_[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) {
        Resize(size_ + 1);
        limbs_[size_ - 1] = static_cast<std::uint32_t>(carry);
    }
    // A factor of zero leaves zero limbs behind.
    Trim();
}

void BigUint::ShiftLeft(std::uint64_t bits) {
    if (size_ == 0 || bits == 0) return;
    const std::size_t whole = static_cast<std::size_t>(bits / 32);
    const unsigned part = static_cast<unsigned>(bits % 32);
    const std::size_t old = size_;
    Resize(size_ + whole + 1);
    // From the top down, so that each limb is read before it is overwritten. A shift by 33 has
    // whole = 1 and part = 1: limb 0 moves to limb 1 and its top bit to limb 2.
    for (std::size_t i = old; i-- > 0;) {
        std::uint64_t wide = static_cast<std::uint64_t>(limbs_[i]) << part;
        limbs_[i + whole + 1] |= static_cast<std::uint32_t>(wide >> 32);
        limbs_[i + whole] = static_cast<std::uint32_t>(wide);
    }
    for (std::size_t i = 0; i < whole; ++i) limbs_[i] = 0;
    Trim();
}

std::uint32_t BigUint::DivSmall(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = size_; i-- > 0;) {
        // The remainder is below the divisor, so the quotient fits one limb. The divisor must not
        // be zero.
        std::uint64_t t = (remainder << 32) | limbs_[i];
        limbs_[i] = static_cast<std::uint32_t>(t / divisor);
        remainder = t % divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(remainder);
}

std::string BigUint::ToDecimal() const {
    if (size_ == 0) return "0";
    BigUint rest = *this;
    std::string reversed;
    while (!rest.IsZero()) {
        // Nine digits at a time, lowest first. 1000000007 gives the groups 7 and 1, each padded to
        // nine digits; the padding of the last group is taken off below.
        std::uint32_t group = rest.DivSmall(1000000000u);
        for (int i = 0; i < 9; ++i) {
            reversed.push_back(static_cast<char>('0' + group % 10));
            group /= 10;
        }
    }
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    return std::string(reversed.rbegin(), reversed.rend());
}

BigUint operator*(const BigUint& a, const BigUint& b) {
    BigUint product;
    if (a.IsZero() || b.IsZero()) return product;
    product.Resize(a.size_ + b.size_);
    for (std::size_t i = 0; i < a.size_; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size_; ++j) {
            std::uint64_t t = static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + product.limbs_[i + j] + carry;
            product.limbs_[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        // No earlier row has reached this limb, so it is set, not added to.
        product.limbs_[i + b.size_] = static_cast<std::uint32_t>(carry);
    }
    product.Trim();
    return product;
}

int Compare(const BigUint& a, const BigUint& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (std::size_t i = a.size_; i-- > 0;) {
        if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
}

BigUint Power(std::uint32_t base, std::uint32_t exponent) {
    BigUint result(1);
    for (std::uint32_t i = 0; i < exponent; ++i) result.MulAdd(base, 0);
    return result;
}

}  // namespace ref
