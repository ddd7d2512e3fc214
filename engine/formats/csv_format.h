// Spreadsheet CSV in, the same CSV with RD columns out (--csv).
//
// Every row is copied through byte for byte, its line end included, and
// two cells are added before its line end: rd_x and rd_y in the header,
// RD x and y in metres with 3 decimals in the rows, in the input's
// separator and decimal mark. A row whose latitude or longitude cell is
// not a number gets the two cells empty. Rows with fewer cells than the
// header get empty cells up to the header's count first, so that rd_x
// and rd_y stay in their columns. A blank line stays blank. A last row
// without a line end gets none. See csv_rows.h for how rows and cells are
// read.
#pragma once

#include <cstddef>
#include <string>

#include "csv_options.h"
#include "point_transform.h"
#include "record_format.h"

class CsvFormat final : public RecordFormat {
public:
    // `transform` must outlive the format; it is used forward only.
    CsvFormat(const CsvOptions& options, const PointTransform& transform);

    // Waits (kNeedMoreInput) for the first line and for the first rows when
    // the decimal mark is to be found (at most 100 rows or 64 KiB past the
    // header). Fails with Kind::Unreadable for UTF-16 text and a first line
    // over 1 MiB, with Kind::Usage when the columns cannot be found. A
    // header whose quote never closes is noted in report.unclosedQuote.
    // Every byte of a row is kept, so a row longer than the held limit
    // stops the conversion.
    LongLines LongLineRule() const override { return LongLines::Refuse; }
    std::ptrdiff_t Start(const char* first, const char* last, bool atEnd, TextBuffer& out, PieceReport& report,
                         FormatProblem& problem, std::size_t maxHeldLine) override;
    const char* CompleteRecordsEnd(const char* first, const char* last) const override;
    void SplitPieces(const char* first, const char* last, int count, const char** bounds) const override;
    // Counts `report.lines` and line numbers from the piece's start.
    // report.records counts the rows converted; report.skipped the rows
    // with text but without a latitude and longitude that are both
    // numbers; report.unclosedQuote the line where a quote opened that
    // is still open at the end of the input (which ends the conversion).
    bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const override;
    // The line, counting from 1 at `first`, where a quote still open at
    // `last` opened; 0 when every quote in [first, last) is closed.
    std::int64_t OpenQuoteLine(const char* first, const char* last) const override;

    // What Start found.
    char separator() const { return separator_; }
    char decimalMark() const { return decimalMark_; }
    std::ptrdiff_t latitudeColumn() const { return latitude_; }    // from 0
    std::ptrdiff_t longitudeColumn() const { return longitude_; }  // from 0

    static constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
    static constexpr std::size_t kDecimalMarkBytes = std::size_t{64} << 10;
    static constexpr int kDecimalMarkRows = 100;

private:
    // The two cells a row gets: separator, x, separator, y.
    char* WriteCoordinates(double x, double y, char* out) const;
    // A separator and the number with `decimals` in the input's decimal mark.
    char* WriteNumber(double value, int decimals, char* out) const;
    // With heights: rd_x, rd_y and nap_h from the row's height cell
    // [heightFirst, heightLast) (nullptr when the row has none).
    char* WriteWithHeight(double latitude, double longitude, const char* heightFirst, const char* heightLast,
                          std::int64_t rowLine, PieceReport& piece, char* out) const;

    CsvOptions options_;
    const PointTransform& transform_;
    char separator_ = ',';
    char decimalMark_ = '.';
    bool quoteNumbers_ = false;      // the separator can occur in a number's text
    std::ptrdiff_t latitude_ = 0;
    std::ptrdiff_t longitude_ = 1;
    std::ptrdiff_t height_ = -1;  // with heights: the ellipsoidal height's column; nap_h is added
    std::ptrdiff_t headerCells_ = 0;  // 0 without a header: no padding
    bool header_ = true;              // the first line is a header
    std::size_t maxHeldLine_ = kMaxHeldLine;
};
