// The plain coordinate format: "latitude,longitude[,integer]" lines in,
// "x, y, integer \r\n" lines out (see line_parser.h for the reading rules).
//
// Made with DialogValues it is the dialog program's conversion, exactly:
// latitude and longitude held as 32-bit reals, the polynomial, x and y
// held as 32-bit reals and printed with six decimals. Made with a
// transform, every value is a double: x and y printed with six decimals,
// or, in reverse, latitude and longitude with nine.
//
// A line longer than the held limit is read from its first bytes (the
// rest, commas and white space aside, makes it a skipped line when the
// first bytes hold no record).
//
// Longitude first, a line's first two numbers are taken the other way
// round, as if they had been exchanged in the file: "5.387,52.155,1" gives
// what "52.155,5.387,1" gives in the ordinary order.
#pragma once

#include "point_transform.h"
#include "record_format.h"

class LineFormat final : public RecordFormat {
public:
    struct DialogValues {};
    explicit LineFormat(DialogValues, bool longitudeFirst = false)
        : transform_(nullptr), longitudeFirst_(longitudeFirst) {}
    // `transform` must outlive the format.
    explicit LineFormat(const PointTransform& transform, bool longitudeFirst = false)
        : transform_(&transform), longitudeFirst_(longitudeFirst) {}

    LongLines LongLineRule() const override { return LongLines::ReadHeldPart; }
    const char* BlankBytes() const override { return " \t\n\v\f\r,"; }
    std::ptrdiff_t Start(const char* first, const char* last, bool atEnd, TextBuffer& out, PieceReport& report,
                         FormatProblem& problem, std::size_t maxHeldLine) override;
    const char* CompleteRecordsEnd(const char* first, const char* last) const override;
    void SplitPieces(const char* first, const char* last, int count, const char** bounds) const override;
    bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const override;
    bool ConvertLongLine(const char* first, const char* last, bool restHasText, TextBuffer& out,
                         PieceReport& report) const override;

private:
    bool ConvertLines(const char* first, const char* last, TextBuffer& out, PieceReport& report) const;
    // The same with a transform: every value a double. Lines starting in
    // [commonFirst, commonLast] may be read in one pass.
    bool ConvertDoubleLines(const char* first, const char* last, const char* commonFirst, const char* commonLast,
                            TextBuffer& out, PieceReport& report) const;
    // The same with heights (the third field a decimal): a batch of
    // records at a time through the transform's batch.
    bool ConvertHeightLines(const char* first, const char* last, const char* commonFirst, const char* commonLast,
                            TextBuffer& out, PieceReport& report) const;
    // Converts one line; false when no memory can be had for its output.
    bool ConvertLine(const char* first, const char* textLast, const char* lineLast, const char* cut,
                     TextBuffer& out, PieceReport& report) const;

    const PointTransform* transform_;  // nullptr: the dialog program's values
    bool longitudeFirst_;
    std::size_t maxHeldLine_ = kMaxHeldLine;
};
