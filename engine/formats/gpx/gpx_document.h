// A GPX 1.0 or 1.1 file (a GPS receiver's or a route planner's export)
// into CSV: one row per waypoint, route point and track point, with the
// columns type, name, time, ele, lat, lon, track, segment, rd_x, rd_y.
// expat reads the XML.
//
// type is waypoint, route or track; name, time and ele are the point's
// own elements as written; lat and lon its attributes as written; track
// the name of its route or track (or its number from 1 when it has none)
// and segment the number of its track segment from 1 (empty for
// waypoints and route points); rd_x and rd_y the point converted, 3
// decimals. The point's other elements follow, each column there when
// some point has the element, named and ordered as GDAL names its fields:
// magvar, geoidheight, cmt, desc, src, link1_href, link1_text, link1_type
// (link2_... for as many links as a point has), sym, gpx_type (GPX's
// <type>), fix, sat, hdop, vdop, pdop, ageofdgpsdata, dgpsid, and GPX
// 1.0's course and speed. Rows
// end in CR LF (RFC 4180). Elements of GPX are those of GPX 1.0's or 1.1's
// namespace or of none; a point inside a point is refused (GpxPointInPoint).
// A text that a spreadsheet would run as a formula is written with an
// apostrophe before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "format_problem.h"
#include "point_transform.h"
#include "record_format.h"

// Whether this build reads GPX (the 32-bit Windows programs do not:
// Debian has no mingw build of expat).
bool GpxAvailable();

// Converts the whole file [first, last), appending the CSV to `out`.
// report.records counts the points converted; a point whose lat or lon is
// no decimal number or beyond ±90 or ±180 gets empty rd_x and rd_y and is
// counted in report.skipped. Line numbers are the XML's. false with
// `problem` (InvalidXml, NotGpx, GpxPointInPoint, FormatNotInThisBuild)
// when the file cannot be read.
bool ConvertGpx(const char* first, const char* last, const PointTransform& transform, std::string& out,
                PieceReport& report, FormatProblem& problem);

// The same, fed the file a block at a time, so that a GPX file of any size
// converts in bounded memory: the rows of each block are appended to `out`
// as they come (the header once the root is seen to be gpx), and the
// counts to `report`. `final` with the last block (which may be empty). A
// tag, or an element's text, longer than `partBytes` is refused
// (GpxPartTooLong); other problems as ConvertGpx's, NotGpx only once the
// whole file is read, as there.
class GpxStream {
public:
    static constexpr std::size_t kPartBytes = std::size_t{16} << 20;
    static constexpr std::size_t kHeldBytes = std::size_t{8} << 20;

    // The rows are held until they pass `heldBytes` (or the file ends),
    // then the header is written with the columns of what they hold.
    explicit GpxStream(const PointTransform& transform, std::size_t partBytes = kPartBytes,
                       std::size_t heldBytes = kHeldBytes);
    ~GpxStream();
    GpxStream(const GpxStream&) = delete;
    GpxStream& operator=(const GpxStream&) = delete;

    bool Feed(const char* first, const char* last, bool final, std::string& out, PieceReport& report,
              FormatProblem& problem);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::size_t partBytes_;
};
