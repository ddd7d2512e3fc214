#include "wkt_geometry.h"

#include <cmath>
#include <cstring>

#include "double_format.h"
#include "double_scan.h"

namespace csv {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a number starts at p as WKT writes one: decimal only, so that
// hexadecimal (0x1p5), inf and nan, which the scanner takes, are no
// coordinates here.
bool DecimalStart(const char* p, const char* last) {
    if (p < last && (*p == '-' || *p == '+')) ++p;
    if (p == last) return false;
    if (*p == '.') return true;
    if (*p < '0' || *p > '9') return false;
    return !(*p == '0' && p + 1 < last && (p[1] == 'x' || p[1] == 'X'));
}

const char* SkipSpaces(const char* p, const char* last) {
    while (p < last && IsSpace(*p)) ++p;
    return p;
}

// Whether [first, last) is `word` (lower case, `length` bytes) in any case.
bool Is(const char* first, const char* last, const char* word, std::size_t length) {
    if (static_cast<std::size_t>(last - first) != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (Lower(first[i]) != word[i]) return false;
    return true;
}

template <std::size_t N>
bool Is(const char* first, const char* last, const char (&word)[N]) {
    return Is(first, last, word, N - 1);
}

struct TypeWord {
    const char* word;
    const char* name;
    WktType type;
    std::size_t length;
};

const TypeWord kTypeWords[] = {
    {"point", "POINT", WktType::Point, 5},
    {"linestring", "LINESTRING", WktType::LineString, 10},
    {"polygon", "POLYGON", WktType::Polygon, 7},
    {"multipoint", "MULTIPOINT", WktType::MultiPoint, 10},
    {"multilinestring", "MULTILINESTRING", WktType::MultiLineString, 15},
    {"multipolygon", "MULTIPOLYGON", WktType::MultiPolygon, 12},
    {"geometrycollection", "GEOMETRYCOLLECTION", WktType::GeometryCollection, 18},
    {"circularstring", "CIRCULARSTRING", WktType::CircularString, 14},
    {"compoundcurve", "COMPOUNDCURVE", WktType::CompoundCurve, 13},
    {"curvepolygon", "CURVEPOLYGON", WktType::CurvePolygon, 12},
    {"multicurve", "MULTICURVE", WktType::MultiCurve, 10},
    {"multisurface", "MULTISURFACE", WktType::MultiSurface, 12},
    {"curve", "CURVE", WktType::Curve, 5},
    {"surface", "SURFACE", WktType::Surface, 7},
    {"triangle", "TRIANGLE", WktType::Triangle, 8},
    {"tin", "TIN", WktType::Tin, 3},
    {"polyhedralsurface", "POLYHEDRALSURFACE", WktType::PolyhedralSurface, 17},
};

enum class Dimensions { Plain, Z, M, ZM };

WktType TypeOf(const char* first, const char* last) {
    for (const TypeWord& word : kTypeWords)
        if (Is(first, last, word.word, word.length)) return word.type;
    return WktType::None;
}

// A run of letters that is a type, or a type with its dimensions written
// on to it ("POINTZ", "linestringzm"), as some exports write them.
WktType TypeWithDimensions(const char* first, const char* last, Dimensions& dimensions) {
    dimensions = Dimensions::Plain;
    WktType type = TypeOf(first, last);
    if (type != WktType::None) return type;
    const std::size_t length = static_cast<std::size_t>(last - first);
    if (length > 2 && Is(last - 2, last, "zm") && (type = TypeOf(first, last - 2)) != WktType::None) {
        dimensions = Dimensions::ZM;
        return type;
    }
    if (length > 1 && Is(last - 1, last, "z") && (type = TypeOf(first, last - 1)) != WktType::None) {
        dimensions = Dimensions::Z;
        return type;
    }
    if (length > 1 && Is(last - 1, last, "m") && (type = TypeOf(first, last - 1)) != WktType::None) {
        dimensions = Dimensions::M;
        return type;
    }
    return WktType::None;
}

bool IsRead(WktType type) { return type >= WktType::Point && type <= WktType::GeometryCollection; }

const char* LettersEnd(const char* p, const char* last) {
    while (p < last && IsLetter(*p)) ++p;
    return p;
}

// The text of the cell without the quotes of a quoted cell (WKT holds no
// quote, so "" inside makes it none) and the SRID prefix.
bool CellText(const char*& first, const char*& last, bool& srid) {
    srid = false;
    first = SkipSpaces(first, last);
    while (last > first && IsSpace(last[-1])) --last;
    if (first < last && *first == '"') {
        if (last - first < 2 || last[-1] != '"') return false;
        ++first;
        --last;
        if (std::memchr(first, '"', static_cast<std::size_t>(last - first)) != nullptr) return false;
        first = SkipSpaces(first, last);
        while (last > first && IsSpace(last[-1])) --last;
    }
    if (last - first >= 5 && Is(first, first + 5, "srid=")) {
        const char* p = first + 5;
        while (p < last && *p >= '0' && *p <= '9') ++p;
        if (p == first + 5 || p == last || *p != ';') return false;
        first = SkipSpaces(p + 1, last);
        srid = true;
    }
    return true;
}

// What a list's elements are.
enum class Element {
    Position,  // x y [z [m]]
    PointItem, // MULTIPOINT's: a position, (position) or EMPTY
    Line,      // a list of positions or EMPTY
    Ring = Line,
    Polygon,   // a list of rings or EMPTY
    Member,    // a tagged geometry (GEOMETRYCOLLECTION's)
    Any,       // any of these (the types not read: checked as text only)
};

constexpr int kMaxDepth = 32;

// One reading of a cell; with `out`, the writing too.
class Parser {
public:
    Parser(const char* first, const char* last, const WktPositions* positions, TextBuffer* out)
        : p_(first), last_(last), positions_(positions), out_(out) {}

    // The geometry that fills the rest of the text.
    bool Whole() {
        if (!Geometry(0, true)) return false;
        return SkipSpaces(p_, last_) == last_;
    }

    WktReading reading;
    bool noPosition = false;  // the writer had no new numbers for one
    bool noMemory = false;

private:
    bool Emit(const char* text, std::size_t size) {
        if (out_ == nullptr) return true;
        if (!out_->Reserve(size)) return noMemory = true, false;
        std::memcpy(out_->end(), text, size);
        out_->size += size;
        return true;
    }
    bool Emit(const char* text) { return Emit(text, std::strlen(text)); }

    // A tagged geometry at p_: its keyword, dimensions and body.
    bool Geometry(int depth, bool outer) {
        if (depth > kMaxDepth) return false;
        p_ = SkipSpaces(p_, last_);
        const char* wordEnd = LettersEnd(p_, last_);
        Dimensions dimensions;
        const WktType type = TypeWithDimensions(p_, wordEnd, dimensions);
        if (type == WktType::None) return false;
        if (outer) reading.type = type;
        if (!IsRead(type) && reading.unread == WktType::None) reading.unread = type;
        p_ = SkipSpaces(wordEnd, last_);
        if (dimensions == Dimensions::Plain) {
            const char* end = LettersEnd(p_, last_);
            if (Is(p_, end, "z")) dimensions = Dimensions::Z;
            else if (Is(p_, end, "m")) dimensions = Dimensions::M;
            else if (Is(p_, end, "zm")) dimensions = Dimensions::ZM;
            if (dimensions != Dimensions::Plain) p_ = end;
        }
        if (out_ != nullptr) {
            static const char* const kDimensions[] = {"", " Z", " M", " ZM"};
            if (!Emit(WktTypeName(type)) || !Emit(kDimensions[static_cast<int>(dimensions)])) return false;
        }
        Element element = Element::Any;
        switch (type) {
            case WktType::Point:
            case WktType::LineString: element = Element::Position; break;
            case WktType::Polygon: element = Element::Ring; break;
            case WktType::MultiPoint: element = Element::PointItem; break;
            case WktType::MultiLineString: element = Element::Line; break;
            case WktType::MultiPolygon: element = Element::Polygon; break;
            case WktType::GeometryCollection: element = Element::Member; break;
            default: break;
        }
        return List(element, depth + 1, true, type == WktType::Point);
    }

    // EMPTY, or ( element, element, ... ); `one`: a single element.
    bool List(Element element, int depth, bool space, bool one) {
        if (depth > kMaxDepth) return false;
        p_ = SkipSpaces(p_, last_);
        const char* end = LettersEnd(p_, last_);
        if (Is(p_, end, "empty")) {
            p_ = end;
            return Emit(space ? " EMPTY" : "EMPTY");
        }
        if (p_ == last_ || *p_ != '(') return false;
        ++p_;
        if (!Emit(space ? " (" : "(")) return false;
        for (int count = 0;; ++count) {
            if (count > 0 && !Emit(",")) return false;
            if (!One(element, depth)) return false;
            p_ = SkipSpaces(p_, last_);
            if (p_ == last_) return false;
            if (*p_ == ')') break;
            if (*p_ != ',' || one) return false;
            ++p_;
        }
        ++p_;
        return Emit(")");
    }

    bool One(Element element, int depth) {
        p_ = SkipSpaces(p_, last_);
        switch (element) {
            case Element::Position: return Position();
            case Element::PointItem:
                if (p_ < last_ && (*p_ == '(' || IsLetter(*p_))) return List(Element::Position, depth + 1, false, true);
                return Position();
            case Element::Line: return List(Element::Position, depth + 1, false, false);
            case Element::Polygon: return List(Element::Ring, depth + 1, false, false);
            case Element::Member: return Geometry(depth + 1, false);
            case Element::Any:
                if (p_ < last_ && IsLetter(*p_)) {
                    const char* end = LettersEnd(p_, last_);
                    if (Is(p_, end, "empty")) return p_ = end, true;
                    return Geometry(depth + 1, false);
                }
                if (p_ < last_ && *p_ == '(') return List(Element::Any, depth + 1, false, false);
                return Position();
        }
        return false;
    }

    // Two to four numbers, each after a space (so "1-2" is no pair).
    bool Position() {
        const char* numbers[4][2];
        double values[2] = {0, 0};
        int count = 0;
        for (;;) {
            p_ = SkipSpaces(p_, last_);
            if (p_ == last_ || *p_ == ',' || *p_ == ')') break;
            if (count == 4 || (count > 0 && !IsSpace(p_[-1])) || !DecimalStart(p_, last_)) return false;
            double value;
            const ScanResult result = ScanReal(p_, last_, value, '.');
            const char* end = result.ptr;
            if (!result.converted || end == p_ || !std::isfinite(value)) return false;
            // A number ends at a space, a comma or a parenthesis: "1-2" and "5x" are none.
            if (end < last_ && !IsSpace(*end) && *end != ',' && *end != ')') return false;
            if (count < 2) values[count] = value;
            numbers[count][0] = p_;
            numbers[count][1] = end;
            ++count;
            p_ = end;
        }
        if (count < 2) return false;
        if (count > 2) reading.third = true;
        if (reading.positions++ == 0) reading.a = values[0], reading.b = values[1];
        if (out_ == nullptr) return true;
        if (!out_->Reserve(2 * kMaxFixedDoubleLength + 1 + kFixedDoubleSlack)) return noMemory = true, false;
        char* end = positions_->Position(values[0], values[1], out_->end());
        if (end == nullptr) return noPosition = true, false;
        out_->size = static_cast<std::size_t>(end - out_->data);
        for (int i = 2; i < count; ++i)
            if (!Emit(" ") || !Emit(numbers[i][0], static_cast<std::size_t>(numbers[i][1] - numbers[i][0])))
                return false;
        return true;
    }

    const char* p_;
    const char* last_;
    const WktPositions* positions_;
    TextBuffer* out_;
};

// The common cell, one point, "POINT [Z|M|ZM] (x y [z [m]])", read at
// once; false for anything else, which the parser then reads (and may
// still find a point in: "POINTZ(...)", a comment of spaces).
bool QuickPoint(const char* p, const char* last, WktReading& reading) {
    const char* end = LettersEnd(p, last);
    if (!Is(p, end, "point")) return false;
    p = SkipSpaces(end, last);
    end = LettersEnd(p, last);
    if (Is(p, end, "z") || Is(p, end, "m") || Is(p, end, "zm")) p = SkipSpaces(end, last);
    if (p == last || *p != '(') return false;
    ++p;
    double values[2];
    int count = 0;
    bool third = false;
    for (;;) {
        p = SkipSpaces(p, last);
        if (p < last && *p == ')') break;
        if (count == 4 || (count > 0 && !IsSpace(p[-1])) || !DecimalStart(p, last)) return false;
        double value;
        const ScanResult result = ScanReal(p, last, value, '.');
        if (!result.converted || result.ptr == p || !std::isfinite(value)) return false;
        if (count < 2) values[count] = value;
        else third = true;
        ++count;
        p = result.ptr;
    }
    if (count < 2 || SkipSpaces(p + 1, last) != last) return false;
    reading.status = WktReading::Status::Read;
    reading.type = WktType::Point;
    reading.positions = 1;
    reading.third = third;
    reading.a = values[0];
    reading.b = values[1];
    return true;
}

}  // namespace

const char* WktTypeName(WktType type) {
    for (const TypeWord& word : kTypeWords)
        if (word.type == type) return word.name;
    return "";
}

bool LooksLikeWkt(const char* first, const char* last) {
    bool srid;
    if (!CellText(first, last, srid)) return false;
    Dimensions dimensions;
    const char* p = LettersEnd(first, last);
    // Most cells a column's search sees are numbers and names: no keyword at all.
    if (p - first < 3 || TypeWithDimensions(first, p, dimensions) == WktType::None) return false;
    // A keyword alone ("Point", "Tin") is a word; WKT goes on with its
    // dimensions, then a parenthesis or EMPTY.
    p = SkipSpaces(p, last);
    const char* end = LettersEnd(p, last);
    if (Is(p, end, "z") || Is(p, end, "m") || Is(p, end, "zm")) p = SkipSpaces(end, last), end = LettersEnd(p, last);
    return (p < last && *p == '(') || Is(p, end, "empty");
}

bool ReadWktPoint(const char* first, const char* last, WktReading& reading) {
    bool srid;
    if (!CellText(first, last, srid) || !QuickPoint(first, last, reading)) return false;
    reading.srid = srid;
    return true;
}

WktReading ReadWkt(const char* first, const char* last) {
    bool srid;
    if (!CellText(first, last, srid)) return WktReading{};
    WktReading point;
    if (QuickPoint(first, last, point)) {
        point.srid = srid;
        return point;
    }
    Parser parser(first, last, nullptr, nullptr);
    const bool whole = parser.Whole();
    WktReading reading = parser.reading;
    if (reading.type == WktType::None) return WktReading{};  // no keyword: text
    reading.srid = srid;
    if (!whole) reading.status = WktReading::Status::Malformed;
    else if (reading.unread != WktType::None) reading.status = WktReading::Status::Unread;
    else reading.status = WktReading::Status::Read;
    return reading;
}

WktReading WriteWkt(const char* first, const char* last, const WktPositions& positions, const char* srid,
                    TextBuffer& out, bool& memory) {
    memory = true;
    const char* const cellFirst = first;
    const char* const cellLast = last;
    const std::size_t size = out.size;
    bool hadSrid;
    if (!CellText(first, last, hadSrid)) return WktReading{};
    if (hadSrid) {
        const std::size_t length = std::strlen(srid);
        if (!out.Reserve(length + 1)) {
            memory = false;
            return WktReading{};
        }
        std::memcpy(out.end(), srid, length);
        out.end()[length] = ';';
        out.size += length + 1;
    }
    Parser parser(first, last, &positions, &out);
    const bool whole = parser.Whole();
    WktReading reading = parser.reading;
    reading.srid = hadSrid;
    if (whole && reading.unread == WktType::None) {
        reading.status = WktReading::Status::Read;
        reading.written = true;
        return reading;
    }
    out.size = size;
    if (parser.noMemory) {
        memory = false;
        return WktReading{};
    }
    // Stopped at a position without new numbers, or at a type not read:
    // what the whole cell is, read to its end.
    return ReadWkt(cellFirst, cellLast);
}

}  // namespace csv
