// An input format as the streaming converter sees it: where records end,
// how a block splits into pieces for the workers, and how a piece of
// complete records becomes output text. The plain line format and CSV
// implement it; the converter does the reading, the threads and the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format_problem.h"
#include "text_buffer.h"

// How often something happened, and the line where it first did.
struct LineTally {
    std::int64_t count = 0;
    std::int64_t firstLine = 0;  // counting from 1; 0 when count is 0

    void Note(std::int64_t line) {
        if (count++ == 0) firstLine = line;
    }
    // Adds the tally of the text that follows `linesBefore` lines of this one.
    void Append(const LineTally& later, std::int64_t linesBefore) {
        if (later.count == 0) return;
        if (count == 0) firstLine = linesBefore + later.firstLine;
        count += later.count;
    }
};

// How a GeoJSON geometry's coordinates miss its type's shape: its type
// (0 none given, 1 Point, 2 MultiPoint, 3 LineString, 4 MultiLineString,
// 5 Polygon, 6 MultiPolygon) and what they are: kString, kObject, kScalar
// (a number, true, false, null), kMixed (positions beside arrays of them),
// or from 0 the depth of arrays around its positions (0: one position).
struct MalformedShape {
    enum : std::int8_t { kString = -1, kObject = -2, kScalar = -3, kMixed = -4 };
    std::int8_t type = 0;
    std::int8_t found = 0;
};

// What a piece (or a whole conversion) held. Line numbers in the tallies
// count from 1 at the piece's first line; Append shifts them into place.
struct PieceReport {
    std::int64_t lines = 0;    // line ends passed (LF, CR LF or a lone CR), plus a last line without one
    std::int64_t records = 0;  // records written
    LineTally skipped;         // lines with text but without a latitude and longitude
    LineTally outsideArea;     // records beyond the area the method holds for
    LineTally saturated;       // integers beyond the 32-bit range, written as the nearest
    LineTally outsideGrid;     // records converted without the correction grid
    LineTally tooLong;         // records longer than maxHeldLine that the format cannot cut
    LineTally outsideGeoid;    // with heights: records where the quasi-geoid has no value
    LineTally noHeight;        // with heights: records given without a height
    LineTally unclosedQuote;   // a quote still open at the end of the input, at the line it opened (CSV)
    LineTally keptThird;       // without heights: positions whose third coordinate stays as written (GeoJSON)
    LineTally wktUnread;       // WKT cells of curves or surfaces, which are not converted (CSV)
    std::uint32_t wktUnreadTypes = 0;  // their types: bit n for csv::WktType n
    LineTally wktMalformed;    // cells of a WKT column that start as WKT but are no geometry (CSV)
    LineTally wktWithoutColumn;  // lines and polygons after first rows of points only, which added no rd_wkt (CSV)
    LineTally detailsNotKept;  // GPX points with an element (cmt, desc, a link, ...) the columns had no room for
    // GeoJSON: geometries whose coordinates are not of their type's shape,
    // left as written (each also one of `skipped`), and how the first is
    // not; bounding boxes that are not 4 or 6 numbers, dropped; texts with
    // bytes that are not UTF-8, kept as they are.
    LineTally malformed;
    MalformedShape malformedShape;
    LineTally badBox;
    LineTally notUtf8;

    void Append(const PieceReport& later) {
        skipped.Append(later.skipped, lines);
        outsideArea.Append(later.outsideArea, lines);
        saturated.Append(later.saturated, lines);
        outsideGrid.Append(later.outsideGrid, lines);
        tooLong.Append(later.tooLong, lines);
        outsideGeoid.Append(later.outsideGeoid, lines);
        noHeight.Append(later.noHeight, lines);
        unclosedQuote.Append(later.unclosedQuote, lines);
        keptThird.Append(later.keptThird, lines);
        wktUnread.Append(later.wktUnread, lines);
        wktUnreadTypes |= later.wktUnreadTypes;
        wktMalformed.Append(later.wktMalformed, lines);
        wktWithoutColumn.Append(later.wktWithoutColumn, lines);
        detailsNotKept.Append(later.detailsNotKept, lines);
        if (malformed.count == 0) malformedShape = later.malformedShape;
        malformed.Append(later.malformed, lines);
        badBox.Append(later.badBox, lines);
        notUtf8.Append(later.notUtf8, lines);
        lines += later.lines;
        records += later.records;
    }
};

// Lines longer than this are read as their first kMaxHeldLine bytes (see
// RecordFormat::ConvertLongLine), so that no line makes the converter hold
// more than this of it.
constexpr std::size_t kMaxHeldLine = std::size_t{1} << 20;

// A record format: a plug-in of the streaming converter. The converter
// reads, cuts blocks and keeps the order; a format says where records end
// and turns them into output. Its life in one conversion:
//
//   Start                once, from one thread, maybe again with more input
//   CompleteRecordsEnd   for each block, from one thread
//   SplitPieces          for each block on several workers, from one thread
//   ConvertPiece         for each piece, from several threads at once
//   ConvertLongLine      for each line longer than the held limit (ReadHeldPart only)
//   End                  once, after the last record, when nothing failed
//
// What it writes in Start comes first in the output, what it writes in End
// last (a header line; a trailer such as GeoJSON's closing "]}"). A format
// is built for one conversion; it may keep what Start finds (a separator,
// the columns) and the held limit, and nothing else changes it.
// A new format implements this, and is named in the format registry
// (engine/conversion/format_registry.cpp), which builds it from the options.
class RecordFormat {
public:
    virtual ~RecordFormat() = default;

    // What the format understood of the input once it has started, in
    // words for the user ('latitude from column 20 "LAT", ...'), for the
    // formats that find it themselves; empty for the others. Those that
    // say something also treat an input with records of which not one
    // converted as a failure (see ConvertFiles).
    virtual std::string Understood() const { return {}; }

    // What becomes of a line whose text (the bytes before its line end) is
    // longer than the held limit, wherever it lies, so that the result
    // never depends on where blocks end.
    enum class LongLines {
        ReadHeldPart,  // converted from its first maxHeldLine bytes (ConvertLongLine)
        Refuse,        // the conversion stops: the format keeps every byte of a record
    };
    virtual LongLines LongLineRule() const = 0;
    // The problem a record longer than the held limit is refused with (Refuse).
    virtual void LongRecordProblem(FormatProblem& problem) const { problem.code = FormatProblem::Code::RowTooLong; }

    // The bytes that are no text when the converter passes over the rest of
    // a long line (see ConvertLongLine's restHasText). Asked once.
    virtual const char* BlankBytes() const { return " \t\n\v\f\r"; }

    static constexpr std::ptrdiff_t kNeedMoreInput = -1;
    static constexpr std::ptrdiff_t kFailed = -2;

    // Sees the start of the input before any record: [first, last) is all
    // that has been read so far and `atEnd` says whether that is all there
    // is; lines longer than `maxHeldLine` bytes are long lines from here
    // on. Writes what the output starts with into `out` (a byte-order mark,
    // a header line), notes the lines it took in `report`, and returns how
    // many bytes it took (a byte-order mark, a header line); kNeedMoreInput
    // to be called again with more; kFailed with `problem` filled in.
    // Called before any other member, from one thread.
    virtual std::ptrdiff_t Start(const char* first, const char* last, bool atEnd, TextBuffer& out,
                                 PieceReport& report, FormatProblem& problem, std::size_t maxHeldLine) = 0;

    // Where the complete records of [first, last) end when more input may
    // follow; `first` is a record start. nullptr when none is complete.
    virtual const char* CompleteRecordsEnd(const char* first, const char* last) const = 0;

    // Cuts [first, last), which holds complete records, into `count`
    // pieces of about equal size: bounds[0] = first, bounds[count] = last,
    // every bound in between a record start (pieces may be empty).
    virtual void SplitPieces(const char* first, const char* last, int count, const char** bounds) const = 0;

    // Converts the records of [first, last), appending the output to `out`
    // and the counts to `report`. Only at the end of the input may the last
    // record lack its line end. Called from several threads at once.
    // false when no memory can be had for the output. A record longer than
    // maxHeldLine goes to ConvertLongLine (ReadHeldPart), or is noted in
    // report.tooLong (Refuse), which ends the conversion.
    virtual bool ConvertPiece(const char* first, const char* last, TextBuffer& out, PieceReport& report) const = 0;

    // A line longer than maxHeldLine, for ReadHeldPart: [first, last) are
    // its first maxHeldLine bytes, and `restHasText` tells whether anything
    // but BlankBytes followed them up to the line end. ConvertPiece must
    // send the long lines it meets here too. Converts it as one line.
    // Formats that Refuse long lines are never asked.
    virtual bool ConvertLongLine(const char* first, const char* last, bool restHasText, TextBuffer& out,
                                 PieceReport& report) const;

    // For formats that Refuse long lines: the line, counting from 1 at
    // `first`, where a quote still open at `last` opened (the rest of the
    // input would be one cell of it); 0 when none is open (the default).
    virtual std::int64_t OpenQuoteLine(const char* first, const char* last) const;

    // After the last record of an input converted whole: writes what the
    // output ends with into `out` (nothing, by default). false with
    // `problem` filled in when it cannot (no memory).
    virtual bool End(TextBuffer& out, PieceReport& report, FormatProblem& problem);
};
