// What the options of a conversion ask for, put together: the transform
// and the format that reads and writes the records. The command line and
// the Python package both start from this, so that they convert alike.
#pragma once

#include <string>

#include "conversion_messages.h"
#include "csv_format.h"
#include "line_format.h"
#include "point_transform.h"

struct ConversionOptions {
    // The transformation. The grid and the epoch imply the rigorous method.
    bool precise = false;  // double precision for the plain format's polynomial
    bool reverse = false;
    bool rigorous = false;
    const CorrectionGrid* grid = nullptr;  // must outlive the setup
    bool hasEpoch = false;
    double epoch = 0.0;

    // Spreadsheet CSV in place of the plain format.
    bool csv = false;
    CsvOptions csvOptions;
};

class ConversionSetup {
public:
    explicit ConversionSetup(const ConversionOptions& options);
    ConversionSetup(const ConversionSetup&) = delete;
    ConversionSetup& operator=(const ConversionSetup&) = delete;

    RecordFormat& format() { return csv_ ? static_cast<RecordFormat&>(csvFormat_) : plainFormat_; }
    RowWord rowWord() const { return csv_ ? RowWord::Rows : RowWord::Lines; }
    // The formats that find their own columns say what they understood,
    // and fail when not one record converts.
    bool findsColumns() const { return csv_; }
    // '778 of 778 rows converted; latitude from column 20 "LAT", longitude
    // from column 19 "LNG"; separator ";", decimal comma', after a
    // conversion whose format started; empty for the plain format.
    std::string UnderstoodLine(const PieceReport& report) const;

private:
    static TransformOptions TransformFor(const ConversionOptions& options);

    bool csv_;
    PointTransform transform_;
    LineFormat plainFormat_;
    CsvFormat csvFormat_;
};
