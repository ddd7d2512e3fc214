// The plain coordinate format: "latitude,longitude[,integer]" lines in,
// "x, y, integer \r\n" lines out (see line_parser.h for the reading rules).
//
// Without a transform it is the dialog program's conversion, exactly:
// latitude and longitude held as 32-bit reals, the polynomial, x and y
// held as 32-bit reals and printed with six decimals. With one, every
// value is a double: x and y printed with six decimals, or, in reverse,
// latitude and longitude with nine.
//
// Longitude first, a line's first two numbers are taken the other way
// round, as if they had been exchanged in the file: "5.387,52.155,1" gives
// what "52.155,5.387,1" gives in the ordinary order.
#pragma once

#include "point_transform.h"
#include "record_format.h"

class LineFormat final : public RecordFormat {
public:
    explicit LineFormat(const PointTransform* transform = nullptr, bool longitudeFirst = false)
        : transform_(transform), longitudeFirst_(longitudeFirst) {}

    std::ptrdiff_t Start(const char* first, const char* last, bool atEnd, TextBuffer& out, PieceReport& report,
                         FormatProblem& problem) override;
    const char* CompleteRecordsEnd(const char* first, const char* last) const override;
    void SplitPieces(const char* first, const char* last, int count, const char** bounds) const override;
    bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const override;
    bool ConvertLongLine(const char* first, const char* last, bool restHasText, TextBuffer& out,
                         PieceReport& report, FormatProblem& problem) const override;

private:
    bool ConvertLines(const char* first, const char* last, TextBuffer& out, PieceReport& report) const;
    // Converts one line; false when no memory can be had for its output.
    bool ConvertLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                     TextBuffer& out, PieceReport& report) const;

    const PointTransform* transform_;
    bool longitudeFirst_;
};
