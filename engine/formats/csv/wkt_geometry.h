// Geometries in one cell, as GIS exports write them: well-known text of
// every simple-feature type (POINT, LINESTRING, POLYGON, MULTIPOINT in
// both its forms, MULTILINESTRING, MULTIPOLYGON, GEOMETRYCOLLECTION), with
// Z, M or ZM, EMPTY, an EWKT "SRID=4326;" before it, in any case, quoted
// or not. Curves and surfaces (CIRCULARSTRING, TIN, ...) are recognised
// and named but not read.
//
// ReadWkt says what a cell holds without writing; WriteWkt reads it and
// writes the same geometry with every position rewritten at once, taking
// back what it wrote when the cell does not convert; ReadWktPoint reads
// the common point alone, for the hot path to try first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_buffer.h"

namespace csv {

// The types, in the bit order of PieceReport's wktUnreadTypes.
enum class WktType : unsigned char {
    None,
    Point,
    LineString,
    Polygon,
    MultiPoint,
    MultiLineString,
    MultiPolygon,
    GeometryCollection,
    // Named, not read:
    CircularString,
    CompoundCurve,
    CurvePolygon,
    MultiCurve,
    MultiSurface,
    Curve,
    Surface,
    Triangle,
    Tin,
    PolyhedralSurface,
};
constexpr int kWktTypes = static_cast<int>(WktType::PolyhedralSurface) + 1;

// The type's keyword in capitals: "LINESTRING".
const char* WktTypeName(WktType type);

struct WktReading {
    enum class Status {
        NotWkt,     // no WKT keyword starts the cell (text, a number, empty)
        Malformed,  // a keyword, but not a geometry after it
        Unread,     // a curve or surface, alone or in a collection (`unread`)
        Read,
    };
    Status status = Status::NotWkt;
    WktType type = WktType::None;    // the outer type
    WktType unread = WktType::None;  // with Unread: the first type that is not read
    std::int64_t positions = 0;      // how many positions the geometry holds
    bool srid = false;               // written with an EWKT SRID=n; prefix
    bool third = false;              // some position has a third number (Z or M)
    double a = 0, b = 0;             // the first position's two first numbers (x y as written)
    bool written = false;            // WriteWkt wrote the geometry
};

// Reads the cell [first, last): its quotes (a quoted cell holds no "")
// and spaces around it are no part of it.
WktReading ReadWkt(const char* first, const char* last);

// Whether the cell is one point written plainly, "POINT [Z|M|ZM] (x y ...)"
// (with a prefix, quoted or not); then `reading` is ReadWkt's. false
// tells nothing: ReadWkt may still find a point ("POINTZ(...)").
bool ReadWktPoint(const char* first, const char* last, WktReading& reading);

// Whether the cell starts as WKT after an optional quote, spaces and
// SRID=n;: a keyword, its dimensions, then "(" or EMPTY, whatever
// follows. A column of such cells is a candidate for the positions.
bool LooksLikeWkt(const char* first, const char* last);

// Rewrites each position of the geometry WriteWkt writes: `a` and `b` are
// its first two numbers as written; appends its new two numbers ("x y")
// at `out` and returns their end, or nullptr when the position has none
// (the cell is then not written). Room for 2 * kMaxFixedDoubleLength + 1 +
// kFixedDoubleSlack bytes is there.
class WktPositions {
public:
    virtual char* Position(double a, double b, char* out) const = 0;

protected:
    ~WktPositions() = default;
};

// Appends to `out` the cell [first, last) as WKT in one form: keywords in
// capitals, "TYPE Z (x y z,x y z)", each position through `positions`,
// the numbers after the first two as written, `srid` (as "SRID=28992")
// before it when the cell had a prefix. Returns ReadWkt's reading, with
// `written` when the geometry was written (status Read); otherwise `out`
// is as it was: the cell is no geometry that is read, a position has no
// new numbers, or no memory can be had (`memory` false then).
WktReading WriteWkt(const char* first, const char* last, const WktPositions& positions, const char* srid,
                    TextBuffer& out, bool& memory);

}  // namespace csv
