// FormatRecordLines for processors with AVX2 and BMI2 (wide_target.h):
// two lines at a time, all four of their numbers' digits made together,
// and each number's text put together by one shuffle. The same bytes.
#pragma once

#include <cstdint>

#include "coordinate_writer.h"
#include "wide_target.h"

#if defined(WGS84RD_WIDE_CODE)
WGS84RD_WIDE char* FormatRecordLinesWide(const CoordinateRecord* records, const std::uint64_t* zTexts,
                                         const int* zLengths, int count, char* out);
#endif
