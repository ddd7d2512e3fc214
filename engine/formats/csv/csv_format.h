// Spreadsheet CSV in, the same CSV with RD columns out (--csv), or, with
// a reverse transform, RD x and y in and lat, lon columns (9 decimals)
// added.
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
#include <vector>

#include "csv_options.h"
#include "csv_position_columns.h"
#include "point_transform.h"
#include "record_format.h"
#include "wkt_geometry.h"

class CsvFormat final : public RecordFormat {
public:
    // `transform` must outlive the format; it is used forward only.
    CsvFormat(const CsvOptions& options, const PointTransform& transform);

    // Waits (kNeedMoreInput) for the first line, for the first rows when
    // the columns are to be found (at most 1,000 rows or 1 MiB past the
    // header) and when the decimal mark is (at most 100 rows or 64 KiB).
    // Fails with Kind::Unreadable for UTF-16 text and a first line over 1
    // MiB, with Kind::Usage when the columns cannot be found. A header
    // whose quote never closes is noted in report.unclosedQuote.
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
    // numbers (a latitude beyond ±90 or a longitude beyond ±180 is no
    // number); report.unclosedQuote the line where a quote opened that
    // is still open at the end of the input (which ends the conversion).
    bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const override;
    // The line, counting from 1 at `first`, where a quote still open at
    // `last` opened; 0 when every quote in [first, last) is closed.
    std::int64_t OpenQuoteLine(const char* first, const char* last) const override;

    // What Start found.
    char separator() const { return separator_; }
    char decimalMark() const { return decimalMark_; }
    std::ptrdiff_t latitudeColumn() const { return latitude_; }    // from 0; -1 with a WKT column
    std::ptrdiff_t longitudeColumn() const { return longitude_; }  // from 0; -1 with a WKT column
    std::ptrdiff_t wktColumn() const { return wkt_; }              // from 0, or -1
    bool wktSwapped() const { return wktSwapped_; }
    // Whether the WKT column's geometries are written whole, in rd_wkt
    // (wkt converting back): when its first rows hold more than points.
    bool geometries() const { return geometries_; }
    // What was understood, for the user: 'latitude from column 20 "LAT",
    // longitude from column 19 "LNG"; separator ";", decimal comma'.
    std::string Understood() const override;

    static constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
    static constexpr std::size_t kDecimalMarkBytes = std::size_t{64} << 10;
    static constexpr int kDecimalMarkRows = 100;
    static constexpr std::size_t kSampleBytes = std::size_t{1} << 20;
    static constexpr int kSampleRows = 1000;

private:
    // Whether ConvertPlainRows may take the rows: forward by the
    // polynomial, two cells added and nothing else (csv_plain_rows.cpp).
    bool TakesPlainRows() const;
    // Converts the common rows from `row` on, as many as follow each
    // other, and moves `row` to the first it leaves to the general
    // reading. false when memory for the output cannot be had.
    bool ConvertPlainRows(const char*& row, const char* first, const char* last, TextBuffer& out,
                          std::int64_t& lines, PieceReport& piece) const;
    // The two cells a row gets: separator, x, separator, y.
    char* WriteCoordinates(double x, double y, char* out) const;
    // The columns from the options, or found from the header and the
    // first rows; kNeedMoreInput, kFailed or 0.
    std::ptrdiff_t FindColumns(const std::vector<std::string>* header, const std::string& latitudeChoice,
                               const std::string& longitudeChoice, const char* rowsStart, const char* last,
                               bool atEnd, FormatProblem& problem);
    // A separator and the WKT cell [first, last) with each position
    // through `positions`, quoted when it must be; the cell's reading,
    // `written` unless (out as it was) it is no geometry read, a position
    // has no result, or no memory can be had (`memory` false).
    csv::WktReading AppendGeometry(const char* first, const char* last, const csv::WktPositions& positions,
                                   TextBuffer& out, bool& memory) const;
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
    csv::PositionKind kind_;
    int decimals_;                   // RD's (RdDecimals), 9 for degrees
    std::ptrdiff_t latitude_ = 0;    // RD x with a reverse transform
    std::ptrdiff_t longitude_ = 1;   // RD y with a reverse transform
    std::ptrdiff_t wkt_ = -1;
    bool wktSwapped_ = false;
    bool geometries_ = false;
    std::string firstName_, secondName_, wktName_;  // their header cells, for Understood
    std::ptrdiff_t height_ = -1;  // with heights: the ellipsoidal height's column; nap_h is added
    std::ptrdiff_t headerCells_ = 0;  // 0 without a header: no padding
    bool header_ = true;              // the first line is a header
    bool empty_ = false;              // the input had no text: no columns were looked for
    std::size_t maxHeldLine_ = kMaxHeldLine;
};
