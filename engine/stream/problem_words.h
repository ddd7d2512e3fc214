// The numbers in the sentences about an input, written the same by every
// format that says its own problems (format_problem.h) and by the
// conversion's sentences: counts as digits, sizes in bytes or MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "number_format.h"

inline std::string CountText(std::int64_t value) {
    char digits[24];
    return std::string(digits, FormatCount(value, digits));
}

inline std::string SizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20)) return CountText(static_cast<std::int64_t>(bytes >> 20)) + " MiB";
    return CountText(static_cast<std::int64_t>(bytes)) + " bytes";
}
