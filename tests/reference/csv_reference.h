// The plain reading of spreadsheet CSV (RFC 4180 with the lenient rules
// of spreadsheet programs) and of the double-precision numbers in it:
// the oracle for the CSV format's tests, the differential tests and the
// fuzz targets. Whole inputs at once, std::string throughout, no speed
// tricks; it does not link the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ref {

// The exact value of `value` rounded to `decimals` decimals, halves away
// from zero, from its exact decimal expansion: "%.*f" in the C locale.
std::string FormatFixedDouble(double value, int decimals);

// Whether a cell (its bytes, quotes included) is a decimal number with white
// space around it at most, read with `decimalMark`: the grammar written
// out, the value from the C library's strtod (exact in glibc).
bool CsvCellNumber(const std::string& cell, char decimalMark, double& value);

struct CsvReferenceOptions {
    char separator = 0;  // 0: found from the first line
    bool decimalComma = false;
    bool header = true;
    // "" by name, digits a number from 1, else a header name; both "":
    // found by their names and the first rows' positions (pairs of
    // columns named so, and columns of WKT points)
    std::string latitudeColumn;
    std::string longitudeColumn;
};

struct CsvTally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;  // 1-based; 0 when count is 0
};

struct CsvReferenceResult {
    enum class Problem { None, Usage, Unreadable };
    Problem problem = Problem::None;
    std::string output;
    char separator = 0;
    char decimalMark = 0;
    long wktColumn = -1;       // the column of WKT points read, from 0
    std::int64_t lines = 0;    // physical lines of the input
    std::int64_t records = 0;  // rows converted
    CsvTally skipped;          // rows with text but no latitude and longitude
    CsvTally outsideArea;
    CsvTally outsideGrid;
};

// latitude, longitude in degrees to x, y; false when outside the correction grid.
using CsvTransform = std::function<bool(double latitude, double longitude, double& x, double& y)>;

// The whole conversion of a whole input, as --csv does it.
CsvReferenceResult ConvertCsv(const std::string& input, const CsvReferenceOptions& options,
                              const CsvTransform& transform);

}  // namespace ref
