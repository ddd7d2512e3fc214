// One large input converted as byte ranges by separate processes (the
// tasks of wgs84rd.dask.convert_files), so that the ranges' outputs, joined
// in order, are the bytes of one whole conversion.
//
// The ranges start at records, found by the format's own CompleteRecordsEnd
// scanning from the input's start (a CSV row's end depends on every quote
// before it). Each range's format is started on the same first bytes of
// the input as a whole conversion's is, so that the separator, decimal mark
// and columns it finds are the whole file's; only the first range writes
// what that start writes (a byte-order mark, the header row), and only
// the last what the format ends an output with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_options.h"
#include "conversion_outcome.h"

class CorrectionGrid;

struct RangePlan {
    // false: convert the input whole (it cannot be read, or its start is
    // not one the format takes); systemError says why when it is a file error.
    bool split = false;
    int systemError = 0;
    // The first bytes of the input, as many as the format's start needs
    // to decide, and whether they are all of it.
    std::string start;
    bool startIsWhole = false;
    // ranges + 1 byte offsets, each a record start: bounds[0] follows what
    // the start took, the last is the input's size. A range may be empty.
    std::vector<std::int64_t> bounds;
};

// Cuts the input at `path` into `ranges` ranges of about `rangeBytes` each:
// bound k is the last record end at or before k * rangeBytes (or the bound
// before it when a record spans the whole stretch).
// `options` must have passed CheckOptions; `grid` is options.grid, loaded.
RangePlan PlanRanges(const std::string& path, const ConversionOptions& options, const CorrectionGrid* grid,
                     int ranges, std::int64_t rangeBytes);

struct RangeConversion {
    std::string input;
    std::string output;       // the range's part
    std::string start;        // RangePlan::start
    bool startIsWhole = false;
    std::int64_t first = 0;   // the range: [first, last) of the input
    std::int64_t last = 0;
    bool writeStart = false;  // the first range: the output starts with what the start writes
    bool writeEnd = false;    // the last range: the output ends with what the format ends it with
};

// Converts one range into its own output, which is put in place only when
// complete, as every output is. The report's line numbers count from the
// range's first line (the input's first line for the first range):
// PieceReport::Append puts them in place.
ConversionOutcome ConvertRange(const RangeConversion& range, const ConversionOptions& options,
                               const CorrectionGrid* grid);
