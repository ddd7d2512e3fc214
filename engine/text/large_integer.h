// Integers of 2^64 and more as decimal text, for the float and the double
// formatter's rare paths alike: such a value has one decimal form, however
// wide the mantissa it came from.
#pragma once

#include <cstdint>

namespace large_integer {

// Writes mantissa * 2^shift (shift at most 1024: the largest double has
// 309 digits) at out, without leading zeros, and returns the end.
// Defined beside the double formatter, whose digit writers it uses.
char* Write(std::uint64_t mantissa, int shift, char* out);

}  // namespace large_integer
