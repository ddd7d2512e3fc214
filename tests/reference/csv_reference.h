// The plain reading of spreadsheet CSV (RFC 4180 with the lenient rules
// of spreadsheet programs) and of the double-precision numbers in it:
// the oracle for the CSV format's tests, the differential tests and the
// fuzz targets. Whole inputs at once, std::string throughout, no speed
// tricks; it does not link the engine.
#pragma once

#include <cstdint>
#include <string>

namespace ref {

// The exact value of `value` rounded to `decimals` decimals, halves away
// from zero, from its exact decimal expansion: "%.*f" in the C locale.
std::string FormatFixedDouble(double value, int decimals);

}  // namespace ref
