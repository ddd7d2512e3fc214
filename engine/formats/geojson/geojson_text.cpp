#include "geojson_text.h"

#include "geojson_problems.h"

#if WGS84RD_HAVE_SIMDJSON

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "byte_scan.h"
#include "double_format.h"

namespace {

namespace ondemand = simdjson::ondemand;

// How deep geometries and coordinate arrays may nest. The walk recurses, so
// without a bound a few hundred kilobytes of "[[[[..." would overflow the
// stack; GeoJSON needs four levels of coordinates, and simdjson's parser
// takes the same bound by default.
constexpr int kMaxNesting = 1024;

constexpr char kRdCrsMember[] =
    "\"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:EPSG::28992\"}}";
// The same without spaces, for a text that has none.
constexpr char kRdCrsMemberCompact[] =
    "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::28992\"}}";
// Heights as NSGI publishes them, and as the other formats write them.
constexpr int kHeightDecimals = 4;

// RD with NAP heights (EPSG:7415, Amersfoort / RD New + NAP height): the
// third coordinates are NAP heights.
constexpr char kRdNapCrsMember[] =
    "\"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:EPSG::7415\"}}";
constexpr char kRdNapCrsMemberCompact[] =
    "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::7415\"}}";

using Replacement = GeoJsonEdit;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Raw looks at a text simdjson has indexed, each bounded by the text's end
// (a text that is no JSON after all must not lead them past it).
const char* SkipSpaces(const char* p, const char* end) {
    while (p < end && IsJsonSpace(*p)) ++p;
    return p;
}

// One past the string that opens at `p` (its quote).
const char* StringEnd(const char* p, const char* end) {
    for (++p; p < end; ++p) {
        if (*p == '\\') ++p;
        else if (*p == '"') return p + 1;
    }
    return end;
}

// One past the JSON value that starts at `p`.
const char* ValueEnd(const char* p, const char* end) {
    if (p >= end) return end;
    if (*p == '"') return StringEnd(p, end);
    if (*p != '{' && *p != '[') {
        while (p < end && *p != ',' && *p != '}' && *p != ']' && !IsJsonSpace(*p)) ++p;
        return p;
    }
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            p = StringEnd(p, end);
            continue;
        }
        ++p;
        if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return p;
    }
    return end;
}

// The geometry types, as MalformedShape numbers them, and the depth of
// arrays around their positions.
constexpr std::string_view kGeometryTypes[] = {"", "Point", "MultiPoint", "LineString", "MultiLineString", "Polygon",
                                               "MultiPolygon"};
constexpr int kPositionDepth[] = {-1, 0, 1, 1, 2, 2, 3};

// A "type" value's raw token, its quotes and what follows taken off.
std::string_view TypeName(std::string_view raw) {
    if (raw.empty() || raw[0] != '"') return std::string_view();
    const std::size_t close = raw.find('"', 1);
    return close == std::string_view::npos ? std::string_view() : raw.substr(1, close - 1);
}

int GeometryTypeOf(std::string_view name) {
    for (int i = 1; i <= 6; ++i)
        if (name == kGeometryTypes[i]) return i;
    return 0;
}

bool GeoJsonTypeName(std::string_view name) {
    return GeometryTypeOf(name) != 0 || name == "GeometryCollection" || name == "Feature" ||
           name == "FeatureCollection";
}

// The members the walk looks at: geometries (geometry, geometries,
// features, JSON-FG's place), and those that say what a text is. Told by
// length first: every feature's properties pass here.
enum class Member { Other, Coordinates, Type, Bbox, Geometry, Crs, CoordRefSys, Esri };

template <std::size_t N>
bool Is(std::string_view key, const char (&name)[N]) {
    return std::memcmp(key.data(), name, N - 1) == 0;  // the length told already
}

Member MemberOf(std::string_view key) {
    switch (key.size()) {
    case 1: return key[0] == 'x' ? Member::Esri : Member::Other;
    case 3: return Is(key, "crs") ? Member::Crs : Member::Other;
    case 4: return Is(key, "type") ? Member::Type : Is(key, "bbox") ? Member::Bbox : Member::Other;
    case 5:
        return Is(key, "place") ? Member::Geometry : Is(key, "rings") || Is(key, "paths") ? Member::Esri : Member::Other;
    case 8: return Is(key, "geometry") || Is(key, "features") ? Member::Geometry : Member::Other;
    case 10: return Is(key, "geometries") ? Member::Geometry : Member::Other;
    case 11:
        return Is(key, "coordinates") ? Member::Coordinates : Is(key, "coordRefSys") ? Member::CoordRefSys : Member::Other;
    case 12: return Is(key, "geometryType") ? Member::Esri : Member::Other;
    case 16: return Is(key, "spatialReference") ? Member::Esri : Member::Other;
    default: return Member::Other;
    }
}

// The type of the object whose member "coordinates" has its value at
// `value`, from the members after it (GeoJSON's members come in any order).
int TypeAfter(const char* value, const char* end) {
    const char* p = ValueEnd(value, end);
    for (;;) {
        p = SkipSpaces(p, end);
        if (p >= end || *p != ',') return 0;
        p = SkipSpaces(p + 1, end);
        if (p >= end || *p != '"') return 0;
        const char* keyEnd = StringEnd(p, end);
        const std::string_view key(p, static_cast<std::size_t>(keyEnd - p));
        p = SkipSpaces(keyEnd, end);
        if (p >= end || *p != ':') return 0;
        p = SkipSpaces(p + 1, end);
        const char* valueEnd = ValueEnd(p, end);
        if (key == "\"type\"") return GeometryTypeOf(TypeName(std::string_view(p, static_cast<std::size_t>(valueEnd - p))));
        p = valueEnd;
    }
}

// Which system a crs names, in the forms GeoJSON writers use: EPSG:4326,
// urn:ogc:def:crs:EPSG::4326 (or with a version), the
// http://www.opengis.net/def/crs/EPSG/0/4326 and .../gml/srs/epsg.xml#4326
// forms, [EPSG:4326], and OGC's CRS84 (CRS84h) in its URN and URL forms
// (CRS:84, urn:ogc:def:crs:OGC:2:84 too).
enum class CrsKind { Wgs84, Rd, Other };

CrsKind KindOfCrs(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!name.empty() && (name.back() == ']' || name.back() == ' ')) name.pop_back();
    const auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // WMS's CRS:84 and OGC's older URN of it.
    if (name == "crs:84" || name == "urn:ogc:def:crs:ogc:2:84") return CrsKind::Wgs84;
    if (name == "wgs84" || name == "wgs 84" || endsWith("crs84") || endsWith("crs84h")) {
        // CRS84 only under OGC's name, or alone.
        return name.find("ogc") != std::string::npos || name.find("crs84") <= 1 ? CrsKind::Wgs84 : CrsKind::Other;
    }
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size() || name.find("epsg") == std::string::npos) return CrsKind::Other;
    const char before = digits > 0 ? name[digits - 1] : ' ';
    if (before != ':' && before != '/' && before != '#') return CrsKind::Other;
    const std::string code = name.substr(digits);
    // WGS84 and ETRS89, in two and three dimensions.
    if (code == "4326" || code == "4979" || code == "4258" || code == "4937") return CrsKind::Wgs84;
    // RD, and RD with NAP heights.
    if (code == "28992" || code == "7415") return CrsKind::Rd;
    return CrsKind::Other;
}

// The name of the system a crs member, or a coordRefSys, holds: a
// {"type": "name", "properties": {"name": ...}} object, an older
// {"type": "EPSG", "properties": {"code": ...}} or link's href, JSON-FG's
// URI, its {"href": ...} and the first of its compound arrays; what it is
// in JSON, shortened, when it names none. Empty for null.
std::string CrsName(simdjson::dom::element crs) {
    std::string_view text;
    if (crs.is_null()) return std::string();
    if (crs.get_string().get(text) == simdjson::SUCCESS) return std::string(text);
    simdjson::dom::array array;
    if (crs.get_array().get(array) == simdjson::SUCCESS) {
        for (simdjson::dom::element first : array) return CrsName(first);
    }
    simdjson::dom::object object;
    if (crs.get_object().get(object) == simdjson::SUCCESS) {
        simdjson::dom::object properties;
        if (object["properties"].get_object().get(properties) == simdjson::SUCCESS) {
            if (properties["name"].get_string().get(text) == simdjson::SUCCESS) return std::string(text);
            if (properties["href"].get_string().get(text) == simdjson::SUCCESS) return std::string(text);
            std::int64_t code;
            if (properties["code"].get_int64().get(code) == simdjson::SUCCESS) return "EPSG:" + std::to_string(code);
            if (properties["code"].get_string().get(text) == simdjson::SUCCESS) return "EPSG:" + std::string(text);
        }
        if (object["href"].get_string().get(text) == simdjson::SUCCESS) return std::string(text);
    }
    std::string json = simdjson::minify(crs);
    if (json.size() > 80) json = json.substr(0, 77) + "...";
    return json;
}

// RD's (or RD + NAP's) and CRS84's names as JSON-FG's coordRefSys writes them.
constexpr char kRdUri[] = "\"http://www.opengis.net/def/crs/EPSG/0/28992\"";
constexpr char kRdNapUri[] = "\"http://www.opengis.net/def/crs/EPSG/0/7415\"";
constexpr char kCrs84Uri[] = "\"http://www.opengis.net/def/crs/OGC/1.3/CRS84\"";

// Bytes that are not UTF-8 in [text, text + size) made '?', so that the
// reader takes the text (the output is written from a copy kept as it
// was); the offset of the first.
std::size_t MaskNotUtf8(char* text, std::size_t size) {
    std::size_t first = size;
    const auto continuation = [&](std::size_t i) {
        return i < size && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        const unsigned char next = i + 1 < size ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = next >= 0xA0 && next <= 0xBF ? 3 : 0;
        else if (c == 0xED) length = next >= 0x80 && next <= 0x9F ? 3 : 0;
        else if (c >= 0xE1 && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = next >= 0x90 && next <= 0xBF ? 4 : 0;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) length = next >= 0x80 && next <= 0x8F ? 4 : 0;
        bool valid = length > 0;
        for (std::size_t k = 1; valid && k < length; ++k) valid = continuation(i + k);
        if (valid) {
            i += length;
            continue;
        }
        if (first == size) first = i;
        text[i++] = '?';
    }
    return first;
}

// Where a text that the reader's first pass refused goes wrong, when it can
// be told: the first control byte inside a string, or the quote of a
// string never closed; `size` when neither.
std::size_t FirstPassPlace(const char* text, std::size_t size) {
    bool inString = false;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') inString = true, opened = i;
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inString = false;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return i;
        }
    }
    return inString ? opened : size;
}

// What the top of a text says it is, to tell GeoJSON from other JSON.
struct TopMembers {
    std::string type;             // the top's "type", as written (its quotes off)
    bool typed = false;           // it has one
    bool geoJsonMember = false;   // features, geometry, geometries or coordinates
    bool esri = false;            // spatialReference, geometryType, x and y, rings, paths: ArcGIS's JSON
    int members = 0;

    void Add(const TopMembers& other) {
        if (!typed && other.typed) type = other.type, typed = true;
        geoJsonMember = geoJsonMember || other.geoJsonMember;
        esri = esri || other.esri;
        members += other.members;
    }
    // Empty when the top is GeoJSON's; else what it is.
    std::string NotGeoJson() const {
        if (typed && GeoJsonTypeName(type)) return std::string();
        if (esri)
            return "Esri JSON, as ArcGIS writes it, with x and y and a spatialReference: export it as GeoJSON "
                   "(ogr2ogr -f GeoJSON does) and convert that";
        if (typed && type == "Topology") return "TopoJSON, whose arcs are no positions: convert it to GeoJSON first";
        if (typed) return "its type is \"" + type + "\", which no GeoJSON object has";
        // Without a type, an object of GeoJSON's members is read as before.
        if (geoJsonMember) return std::string();
        if (members == 0) return "an empty object";
        return "an object without a \"type\" member naming a GeoJSON object";
    }
};

// Walks one text with simdjson, noting the replacements, or, given an
// output, writing the text with them as it goes (they come in the text's
// order) so that no list of them is held.
class Walker {
public:
    Walker(const char* text, std::size_t size, const PointTransform& transform, std::int64_t firstLine,
           PieceReport& report)
        : text_(text), source_(text), end_(text + size), transform_(transform),
          reverse_(transform.options().reverse), line_(firstLine), report_(report) {}

    // A text the reader refused for bytes that are not UTF-8: those are
    // masked in its copy for the reader, the output written from the bytes
    // as they were, and the first one's line noted. false when there are none.
    bool MaskNotUtf8() {
        original_.assign(text_, static_cast<std::size_t>(end_ - text_));
        const std::size_t first = ::MaskNotUtf8(const_cast<char*>(text_), original_.size());
        if (first == original_.size()) return false;
        source_ = original_.data();
        report_.notUtf8.Note(LineOf(text_ + first));
        return true;
    }

    // Why the walk was stopped, when the text names a system it does not hold.
    bool refused = false;
    FormatProblem refusal;
    // What the top said it is (and whether a geometry looked like ArcGIS's).
    TopMembers topMembers;

    std::vector<Replacement> replacements;

    // Writes the text from `from` on into `out` with the replacements, instead of noting them.
    void WriteInto(std::string& out, std::size_t from) {
        out_ = &out;
        written_ = from;
    }
    // The text up to `to` after the last replacement, written.
    void WriteRest(std::size_t to) {
        out_->append(source_ + written_, to - written_);
        written_ = to;
    }

    // The members of a GeoJSON object (the top, a feature, a geometry).
    simdjson::error_code Object(ondemand::object object, bool top, bool document, int depth = 0) {
        if (depth > kMaxNesting) return simdjson::DEPTH_ERROR;
        int type = -1;  // a geometry's (MalformedShape's numbers), once its "type" is read
        bool typed = false, esriMember = false;
        for (auto member : object) {
            ondemand::field field;
            if (auto error = std::move(member).get(field)) return error;
            // The key's place first: reading it unescaped gives it up. A
            // key without escapes (every key GeoJSON names) is its raw bytes.
            const char* keyStart = field.key().raw() - 1;
            std::string_view key;
            const char* keyEnd = keyStart + 1;
            while (*keyEnd != '"' && *keyEnd != '\\') ++keyEnd;
            if (*keyEnd == '"') {
                key = std::string_view(keyStart + 1, static_cast<std::size_t>(keyEnd - keyStart - 1));
            } else if (auto error = field.unescaped_key().get(key)) {
                return error;
            }
            ondemand::value value = field.value();
            if (top) ++topMembers.members;
            const Member what = MemberOf(key);
            if (what == Member::Other) continue;
            if (what == Member::Coordinates) {
                if (top) topMembers.geoJsonMember = true;
                // The type decides the shape; it may come after the coordinates.
                const char* at = value.raw_json_token().data();
                if (type < 0) type = TypeAfter(at, end_);
                if (auto error = Geometry(value, type, keyStart, depth + 1)) return error;
            } else if (what == Member::Type) {
                typed = true;
                const std::string_view name = TypeName(value.raw_json_token());
                type = GeometryTypeOf(name);
                if (top) {
                    topMembers.typed = true;
                    topMembers.type.assign(name.data(), name.size());
                }
            } else if (what == Member::Bbox) {
                if (auto error = BoundingBox(value, keyStart)) return error;
            } else if (what == Member::Geometry) {
                // JSON-FG's place is a geometry too.
                if (top) topMembers.geoJsonMember = true;
                if (auto error = Nested(value, depth + 1)) return error;
            } else if (what == Member::Crs && top && document) {
                // Replaced by RD's name forward, dropped in reverse: the
                // member from its key to the end of its value.
                std::string_view raw;
                ondemand::json_type kind;
                if (auto error = value.type().get(kind)) return error;
                if (kind == ondemand::json_type::object) {
                    ondemand::object crs;
                    if (auto error = value.get_object().get(crs)) return error;
                    if (auto error = crs.raw_json().get(raw)) return error;
                } else if (kind == ondemand::json_type::array) {
                    ondemand::array crs;
                    if (auto error = value.get_array().get(crs)) return error;
                    if (auto error = crs.raw_json().get(raw)) return error;
                } else {
                    raw = value.raw_json_token();
                    raw = std::string_view(raw.data(), TrimmedLength(raw));
                }
                if (!CrsHeld(raw, keyStart)) return simdjson::INCORRECT_TYPE;
                crsFrom_ = static_cast<std::size_t>(keyStart - text_);
                crsTo_ = static_cast<std::size_t>(raw.data() + raw.size() - text_);
                if (out_ != nullptr && crs_ != nullptr) {
                    // Written as it goes: the member's edit in its place.
                    const GeoJsonEdit edit =
                        CrsEdit(text_, crs_->size, crsFrom_, crsTo_, reverse_, crs_->compact, crs_->nap);
                    ReplaceSpan(edit.from, edit.to, edit.text);
                }
            } else if (what == Member::CoordRefSys) {
                // JSON-FG's, on any object: read as the crs, and made RD's
                // (CRS84's in reverse) where it is held.
                const char* from = value.raw_json_token().data();
                const char* to = ValueEnd(from, end_);
                const std::string_view raw(from, static_cast<std::size_t>(to - from));
                if (!CrsHeld(raw, keyStart)) return simdjson::INCORRECT_TYPE;
                if (!CrsName(raw).empty())
                    ReplaceSpan(static_cast<std::size_t>(from - text_), static_cast<std::size_t>(to - text_),
                                reverse_ ? kCrs84Uri : RdNapCrs(transform_) ? kRdNapUri : kRdUri);
            } else if (what == Member::Esri) {
                esriMember = true;
            }
            // Everything else (properties, id, foreign members) stays as written.
        }
        // ArcGIS's geometries have no type.
        if (esriMember && !typed) topMembers.esri = true;
        return simdjson::SUCCESS;
    }

    std::size_t crsFrom_ = 0, crsTo_ = 0;  // a top-level crs member, when to <> from

    // A run of features: one element of the features array walked, as
    // Nested walks each (the text nests as a part's does).
    simdjson::error_code Element(ondemand::value value) { return Nested(value, 2); }
    // Everything an element changes, to be put back when it cannot be read.
    struct ElementMark {
        std::size_t out, written;
        PieceReport report;
    };
    ElementMark MarkElement() const { return {out_->size(), written_, report_}; }
    // The output's size once the text up to `p` is written.
    std::size_t OutputThrough(const char* p) const {
        return out_->size() + static_cast<std::size_t>(p - (text_ + written_));
    }
    void RestoreElement(const ElementMark& mark) {
        out_->resize(mark.out);
        written_ = mark.written;
        report_ = mark.report;
    }

    // With WriteInto: a top-level crs member is edited as it is met.
    struct CrsRule {
        std::size_t size;  // of the text
        bool compact, nap;
    };
    void EditCrs(const CrsRule* rule) { crs_ = rule; }

private:
    // A geometry, a feature, or an array of them.
    simdjson::error_code Nested(ondemand::value value, int depth) {
        if (depth > kMaxNesting) return simdjson::DEPTH_ERROR;
        ondemand::json_type type;
        if (auto error = value.type().get(type)) return error;
        if (type == ondemand::json_type::object) {
            ondemand::object object;
            if (auto error = value.get_object().get(object)) return error;
            return Object(object, false, false, depth + 1);
        }
        if (type == ondemand::json_type::array) {
            ondemand::array array;
            if (auto error = value.get_array().get(array)) return error;
            for (auto element : array) {
                ondemand::value inner;
                if (auto error = element.get(inner)) return error;
                if (auto error = Nested(inner, depth + 1)) return error;
            }
        }
        return simdjson::SUCCESS;  // null geometry, or anything else: as it is
    }

    // A number's text span and value.
    struct Number {
        const char* first;
        std::size_t length;
        double value;
    };

    // How a geometry's coordinates have been found so far against its
    // type's shape (`depth`: of the arrays around each position, -1 for any).
    struct Shape {
        int depth;
        bool faulty = false;
        std::int8_t found = 0;
        void Fault(int what) {
            if (!faulty) faulty = true, found = static_cast<std::int8_t>(what);
        }
    };

    // What a geometry's positions may change, to be put back when its
    // coordinates turn out not to be of its type's shape.
    struct Mark {
        std::size_t out, written, replacements;
        std::int64_t records;
        LineTally skipped, outsideArea, outsideGrid, outsideGeoid, noHeight, keptThird;
    };
    Mark Marked() const {
        return {out_ != nullptr ? out_->size() : 0, written_, replacements.size(), report_.records, report_.skipped,
                report_.outsideArea, report_.outsideGrid, report_.outsideGeoid, report_.noHeight,
                report_.keptThird};
    }
    void Restore(const Mark& mark) {
        if (out_ != nullptr) out_->resize(mark.out);
        written_ = mark.written;
        replacements.resize(mark.replacements);
        report_.records = mark.records;
        report_.skipped = mark.skipped, report_.outsideArea = mark.outsideArea;
        report_.outsideGrid = mark.outsideGrid, report_.outsideGeoid = mark.outsideGeoid;
        report_.noHeight = mark.noHeight, report_.keptThird = mark.keptThird;
    }

    // A geometry's coordinates (`type` as MalformedShape numbers it, 0 for
    // none or another): converted when they are of the type's shape, else
    // left as written, every position of them, and counted with their line,
    // so that a LineString of one bare position or a Point of a list is not
    // converted as if it were right.
    simdjson::error_code Geometry(ondemand::value value, int type, const char* keyStart, int depth) {
        const Mark mark = Marked();
        Shape shape{type > 0 ? kPositionDepth[type] : -1};
        if (auto error = Coordinates(value, depth, 0, shape)) return error;
        if (!shape.faulty) return simdjson::SUCCESS;
        Restore(mark);
        const std::int64_t line = LineOf(keyStart);
        if (report_.malformed.count == 0)
            report_.malformedShape = MalformedShape{static_cast<std::int8_t>(type > 0 ? type : 0), shape.found};
        report_.malformed.Note(line);
        report_.skipped.Note(line);
        return simdjson::SUCCESS;
    }

    // Nested arrays down to the positions: an array holding anything but
    // arrays is a position, converted when its first two elements are
    // numbers and otherwise left as written and counted ("5.3" in quotes,
    // one number alone), never passed over in a document then called RD.
    // `level`: the arrays around this value within the coordinates.
    simdjson::error_code Coordinates(ondemand::value value, int depth, int level, Shape& shape) {
        if (depth > kMaxNesting) return simdjson::DEPTH_ERROR;
        ondemand::json_type type;
        if (auto error = value.type().get(type)) return error;
        if (type != ondemand::json_type::array) {
            shape.Fault(type == ondemand::json_type::string   ? MalformedShape::kString
                        : type == ondemand::json_type::object ? MalformedShape::kObject
                                                              : MalformedShape::kScalar);
            return simdjson::SUCCESS;
        }
        ondemand::array array;
        if (auto error = value.get_array().get(array)) return error;
        Number numbers[3];
        int count = 0;  // of the first two elements that are numbers
        bool third = false;  // a third element that is a number: numbers[2]
        int index = 0;
        bool position = false, arrays = false;
        const char* start = nullptr;
        for (auto element : array) {
            ondemand::value inner;
            if (auto error = element.get(inner)) return error;
            ondemand::json_type innerType;
            if (auto error = inner.type().get(innerType)) return error;
            if (innerType == ondemand::json_type::array) {
                arrays = true;
                if (auto error = Coordinates(inner, depth + 1, level + 1, shape)) return error;
            } else {
                position = true;
                if (start == nullptr) start = inner.raw_json_token().data();
            }
            if (innerType == ondemand::json_type::number && index < 2) {
                const std::string_view raw = inner.raw_json_token();
                double number;
                if (auto error = inner.get_double().get(number)) return error;
                numbers[count++] = Number{raw.data(), TrimmedLength(raw), number};
            } else if (innerType == ondemand::json_type::number && index == 2 && count == 2) {
                const std::string_view raw = inner.raw_json_token();
                double number;
                if (auto error = inner.get_double().get(number)) return error;
                numbers[2] = Number{raw.data(), TrimmedLength(raw), number};
                third = true;
            }
            ++index;
        }
        if (!position) return simdjson::SUCCESS;
        if (arrays) shape.Fault(MalformedShape::kMixed);
        if (shape.depth >= 0 && level != shape.depth) shape.Fault(level);
        if (shape.faulty) return simdjson::SUCCESS;  // the geometry is left as it was
        if (count == 2) {
            Position(numbers[0], numbers[1], third ? &numbers[2] : nullptr);
        } else {
            report_.skipped.Note(LineOf(start));
        }
        return simdjson::SUCCESS;
    }

    // Whether the system a crs member (or coordRefSys) names, `raw` its
    // JSON, is the one the conversion reads: WGS84 forward, RD in reverse;
    // else the refusal, naming it, with the line of `keyStart`.
    bool CrsHeld(std::string_view raw, const char* keyStart) {
        const std::string name = CrsName(raw);
        if (name.empty()) return true;  // null: none named
        const CrsKind kind = KindOfCrs(name);
        if (kind == (reverse_ ? CrsKind::Rd : CrsKind::Wgs84)) return true;
        refused = true;
        SetGeoJsonProblem(refusal, kind == CrsKind::Other ? GeoJsonProblem::OtherCrs
                                   : kind == CrsKind::Rd  ? GeoJsonProblem::RdCrs
                                                          : GeoJsonProblem::Wgs84Crs);
        refusal.line = LineOf(keyStart);
        refusal.choice = name;
        return false;
    }

    static std::string CrsName(std::string_view raw) {
        static thread_local simdjson::dom::parser parser;
        simdjson::dom::element crs;
        if (parser.parse(raw.data(), raw.size()).get(crs) != simdjson::SUCCESS)
            return std::string(raw.substr(0, 80));
        return ::CrsName(crs);
    }

    static std::size_t TrimmedLength(std::string_view raw) {
        std::size_t length = raw.size();
        while (length > 0 && (raw[length - 1] == ' ' || raw[length - 1] == '\t' || raw[length - 1] == '\n' ||
                              raw[length - 1] == '\r' || raw[length - 1] == ',' || raw[length - 1] == ']' ||
                              raw[length - 1] == '}'))
            --length;
        return length;
    }

    // The line of a byte, counting forward from the last one asked for.
    std::int64_t LineOf(const char* p) {
        if (p > lineScanned_) {
            line_ += static_cast<std::int64_t>(CountNewlines(lineScanned_, static_cast<std::size_t>(p - lineScanned_)));
            lineScanned_ = p;
        }
        return line_;
    }

    // One position as it is read: [longitude, latitude] forward, [x, y] in
    // reverse. false when it is no position (left as written, counted).
    bool Possible(double a, double b) const {
        return reverse_ ? std::isfinite(a) && std::isfinite(b) : std::fabs(a) <= 180.0 && std::fabs(b) <= 90.0;
    }
    bool Convert(double a, double b, double& outA, double& outB, std::int64_t line) {
        if (!Possible(a, b)) {
            report_.skipped.Note(line);
            return false;
        }
        double first, second;
        const bool onGrid = reverse_ ? transform_.Apply(a, b, first, second) : transform_.Apply(b, a, first, second);
        const bool inArea = reverse_ ? transform_.InArea(first, second) : transform_.InArea(b, a);
        if (!onGrid) report_.outsideGrid.Note(line);
        if (!inArea) report_.outsideArea.Note(line);
        if (reverse_ && !(std::isfinite(first) && std::isfinite(second))) return false;  // no inverse out there
        // GeoJSON positions are x, y: longitude before latitude.
        outA = reverse_ ? second : first;
        outB = reverse_ ? first : second;
        return true;
    }

    std::string Text(double value) const {
        char digits[kMaxFixedDoubleLength + kFixedDoubleSlack];
        return std::string(digits, FormatFixed(value, reverse_ ? 9 : RdDecimals(transform_.options().method), digits));
    }

    // With heights the third coordinate is the height (ETRS89 h forward,
    // NAP H back) and is converted with the position: where there is none
    // to write (outside the quasi-geoid) the position is written without it,
    // and counted, as a record without a height is. Without heights a third
    // coordinate stays as written, and is counted so that it is said.
    void Position(const Number& a, const Number& b, const Number* third) {
        const std::int64_t line = LineOf(a.first);
        double outA, outB, height = std::numeric_limits<double>::quiet_NaN();
        if (transform_.options().heights) {
            if (!ConvertWithHeight(a.value, b.value, third != nullptr ? third->value : height, outA, outB, height,
                                   line))
                return;
        } else if (!Convert(a.value, b.value, outA, outB, line)) {
            return;
        }
        ++report_.records;
        Replace(a, Text(outA));
        Replace(b, Text(outB));
        if (third == nullptr) {
            if (transform_.options().heights) report_.noHeight.Note(line);
            return;
        }
        if (!transform_.options().heights) {
            report_.keptThird.Note(line);
        } else if (std::isnan(height)) {
            // The third coordinate and what separates it from the second go.
            ReplaceSpan(static_cast<std::size_t>(b.first + b.length - text_),
                        static_cast<std::size_t>(third->first + third->length - text_), std::string());
            report_.outsideGeoid.Note(line);
        } else {
            char digits[kMaxFixedDoubleLength + kFixedDoubleSlack];
            Replace(*third, std::string(digits, FormatFixed(height, kHeightDecimals, digits)));
        }
    }

    // Convert with the height through the transform's heights.
    bool ConvertWithHeight(double a, double b, double h, double& outA, double& outB, double& outHeight,
                           std::int64_t line) {
        const bool possible = reverse_ ? std::isfinite(a) && std::isfinite(b)
                                       : std::fabs(a) <= 180.0 && std::fabs(b) <= 90.0;
        if (!possible) {
            report_.skipped.Note(line);
            return false;
        }
        double first, second;
        const bool onGrid = reverse_ ? transform_.Apply(a, b, h, first, second, outHeight)
                                     : transform_.Apply(b, a, h, first, second, outHeight);
        const bool inArea = reverse_ ? transform_.InArea(first, second) : transform_.InArea(b, a);
        if (!onGrid) report_.outsideGrid.Note(line);
        if (!inArea) report_.outsideArea.Note(line);
        if (reverse_ && !(std::isfinite(first) && std::isfinite(second))) return false;
        outA = reverse_ ? second : first;
        outB = reverse_ ? first : second;
        return true;
    }

    void Replace(const Number& number, std::string text) {
        const std::size_t from = static_cast<std::size_t>(number.first - text_);
        ReplaceSpan(from, from + number.length, std::move(text));
    }

    // [from, to) of the text replaced; the spans come in the text's order.
    void ReplaceSpan(std::size_t from, std::size_t to, std::string text) {
        if (out_ != nullptr) {
            out_->append(source_ + written_, from - written_);
            *out_ += text;
            written_ = to;
            return;
        }
        replacements.push_back({from, to, std::move(text)});
    }

    // [west, south, east, north] or [west, south, low, east, north, high]:
    // the box around its corners and edge midpoints, converted. One that
    // cannot be (not 4 or 6 numbers, beyond the poles) is dropped, with a
    // comma beside it, and counted: left, it would be in the other system.
    simdjson::error_code BoundingBox(ondemand::value value, const char* keyStart) {
        const char* valueStart = value.raw_json_token().data();
        std::vector<Number>& numbers = boxNumbers_;
        numbers.clear();
        bool valid = true;
        ondemand::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS) {
            valid = false;
        } else {
            for (auto element : array) {
                ondemand::value inner;
                if (auto error = element.get(inner)) return error;
                const std::string_view raw = inner.raw_json_token();
                double number;
                if (inner.get_double().get(number)) {
                    valid = false;
                    break;
                }
                numbers.push_back(Number{raw.data(), TrimmedLength(raw), number});
            }
        }
        if (numbers.size() != 4 && numbers.size() != 6) valid = false;
        const std::int64_t line = LineOf(keyStart);
        double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
        if (valid) {
            const std::size_t half = numbers.size() / 2;
            const Number& west = numbers[0];
            const Number& south = numbers[1];
            const Number& east = numbers[half];
            const Number& north = numbers[half + 1];
            for (int i = 0; i <= 2 && valid; ++i) {
                for (int j = 0; j <= 2 && valid; ++j) {
                    const double a = west.value + (east.value - west.value) * i / 2;
                    const double b = south.value + (north.value - south.value) * j / 2;
                    double outA, outB;
                    if (!Possible(a, b) || !Convert(a, b, outA, outB, line)) {
                        valid = false;
                        break;
                    }
                    low[0] = std::min(low[0], outA), low[1] = std::min(low[1], outB);
                    high[0] = std::max(high[0], outA), high[1] = std::max(high[1], outB);
                }
            }
            if (valid) {
                Replace(west, Text(low[0]));
                Replace(south, Text(low[1]));
                Replace(east, Text(high[0]));
                Replace(north, Text(high[1]));
                return simdjson::SUCCESS;
            }
        }
        // The member, and the comma after it (or before it, when it is the last).
        std::size_t from = static_cast<std::size_t>(keyStart - text_);
        std::size_t to = static_cast<std::size_t>(ValueEnd(valueStart, end_) - text_);
        const char* after = SkipSpaces(text_ + to, end_);
        if (after < end_ && *after == ',') {
            to = static_cast<std::size_t>(SkipSpaces(after + 1, end_) - text_);
        } else {
            std::size_t before = from;
            while (before > 0 && IsJsonSpace(text_[before - 1])) --before;
            if (before > 0 && text_[before - 1] == ',') from = before - 1;
        }
        ReplaceSpan(from, to, std::string());
        report_.badBox.Note(line);
        return simdjson::SUCCESS;
    }

    std::vector<Number> boxNumbers_;
    const char* text_;
    const char* source_;  // the bytes written out: the text's, or its copy before any was masked
    const char* end_;
    std::string original_;
    const PointTransform& transform_;
    bool reverse_;
    std::int64_t line_;
    const char* lineScanned_ = text_;
    PieceReport& report_;
    std::string* out_ = nullptr;
    std::size_t written_ = 0;
    const CrsRule* crs_ = nullptr;
};

// The parser and the padded copy of a text, one of each per thread.
struct Reader {
    ondemand::parser parser;
    simdjson::padded_string buffer;
};

Reader& ThreadReader() {
    static thread_local Reader reader;
    return reader;
}

// A padded copy's room: simdjson's padded_string is empty, not thrown,
// when no memory can be had.
simdjson::padded_string PaddedBuffer(std::size_t size) {
    simdjson::padded_string buffer(size);
    if (buffer.data() == nullptr) throw std::bad_alloc();
    return buffer;
}

// Whether the document has been read to its end: no token left after it.
bool AtEnd(ondemand::document& document) {
    const char* at = nullptr;
    return document.current_location().get(at) != simdjson::SUCCESS;
}

bool Fail(FormatProblem& problem, GeoJsonProblem which, std::int64_t line, const char* said) {
    SetGeoJsonProblem(problem, which);
    problem.line = line;
    problem.choice = said;
    while (!problem.choice.empty() && problem.choice.back() == '.') problem.choice.pop_back();
    return false;
}

}  // namespace

bool GeoJsonAvailable() { return true; }

bool IsOneJsonObject(const char* first, const char* last) {
    const std::size_t size = static_cast<std::size_t>(last - first);
    Reader& reader = ThreadReader();
    // At least one byte of room: an empty padded_string has no buffer at all.
    if (reader.buffer.size() < size || reader.buffer.size() == 0)
        reader.buffer = PaddedBuffer(size + size / 2 + 1);
    if (size > 0) std::memcpy(reader.buffer.data(), first, size);
    std::memset(reader.buffer.data() + size, ' ', reader.buffer.size() - size);
    ondemand::document document;
    if (reader.parser.iterate(reader.buffer.data(), size, reader.buffer.size() + simdjson::SIMDJSON_PADDING)
            .get(document))
        return false;
    ondemand::object object;
    if (document.get_object().get(object)) return false;
    std::string_view raw;
    // Consumed whole (raw_json reads to the object's end), and nothing after it.
    return object.raw_json().get(raw) == simdjson::SUCCESS && AtEnd(document);
}

namespace {

// Reads the JSON text in `buffer`'s first `size` bytes (the rest is
// padding) with `parser` and walks its top object. `began` says whether
// the reader got as far as the text's start, which decides whether the
// place of an error can be asked.
simdjson::error_code WalkText(ondemand::parser& parser, char* buffer, std::size_t size, std::size_t allocated,
                              Walker& walker, bool document, ondemand::document& read, bool& began,
                              bool& notObject) {
    auto error = parser.iterate(buffer, size, allocated).get(read);
    // Latin-1 text (as ogr2ogr writes from a Latin-1 shapefile) is read
    // with those bytes masked, and written as it was.
    if (error == simdjson::UTF8_ERROR && walker.MaskNotUtf8()) error = parser.iterate(buffer, size, allocated).get(read);
    // simdjson says no memory as an error of the text: it is none.
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    began = !error;
    notObject = false;
    ondemand::object top;
    if (!error) {
        ondemand::json_type type;
        error = read.type().get(type);
        if (!error && type != ondemand::json_type::object) {
            notObject = true;
            return simdjson::SUCCESS;
        }
        if (!error) error = read.get_object().get(top);
    }
    if (!error) error = walker.Object(top, true, document);
    if (!error && !AtEnd(read)) error = simdjson::TRAILING_CONTENT;
    return error;
}

// The problem of a text that could not be walked: `text` its first
// `size` bytes, its first line `firstLine`.
bool WalkFailed(simdjson::error_code error, ondemand::document& read, bool began, const char* text, std::size_t size,
                std::int64_t firstLine, FormatProblem& problem, const Walker& walker) {
    if (walker.refused) {
        problem = walker.refusal;
        return false;
    }
    if (error == simdjson::DEPTH_ERROR)
        return Fail(problem, GeoJsonProblem::NotGeoJson, firstLine, "nested more than 1024 levels deep");
    // The line of the byte the reader stopped at: where it says, at the end
    // when it ran out of text, or for its first pass's refusals (a control
    // byte in a string, a string never closed) where that pass stopped.
    std::int64_t line = firstLine;
    const char* at = nullptr;
    if (began) {
        if (error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT || read.current_location().get(at) != simdjson::SUCCESS ||
            at < text || at > text + size)
            at = text + size;
    } else {
        at = text + FirstPassPlace(text, size);
    }
    line += static_cast<std::int64_t>(CountNewlines(text, static_cast<std::size_t>(at - text)));
    return Fail(problem, GeoJsonProblem::InvalidJson, line, simdjson::error_message(error));
}

// A whole text walked whose top is not GeoJSON's: the problem, saying what it is.
bool NotGeoJsonTop(const TopMembers& top, std::int64_t line, FormatProblem& problem) {
    const std::string what = top.NotGeoJson();
    if (what.empty()) return false;
    Fail(problem, GeoJsonProblem::NotGeoJson, line, what.c_str());
    return true;
}

void AddReport(PieceReport& report, const PieceReport& found) {
    report.records += found.records;
    report.skipped.Append(found.skipped, 0);
    report.outsideArea.Append(found.outsideArea, 0);
    report.outsideGrid.Append(found.outsideGrid, 0);
    report.outsideGeoid.Append(found.outsideGeoid, 0);
    report.noHeight.Append(found.noHeight, 0);
    report.keptThird.Append(found.keptThird, 0);
    if (report.malformed.count == 0) report.malformedShape = found.malformedShape;
    report.malformed.Append(found.malformed, 0);
    report.badBox.Append(found.badBox, 0);
    report.notUtf8.Append(found.notUtf8, 0);
}

}  // namespace

bool RdNapCrs(const PointTransform& transform) {
    return transform.options().heights && transform.options().method == TransformMethod::Rdnaptrans;
}

bool CompactGeoJson(const char* first, std::size_t size) {
    const std::string head(first, std::min<std::size_t>(size, 200));
    return head.find("\": ") == std::string::npos && head.find("\" :") == std::string::npos;
}

GeoJsonEdit CrsEdit(const char* first, std::size_t size, std::size_t from, std::size_t to, bool drop, bool compact,
                    bool nap) {
    const char* member = nap ? (compact ? kRdNapCrsMemberCompact : kRdNapCrsMember)
                             : (compact ? kRdCrsMemberCompact : kRdCrsMember);
    if (to > from) {
        if (!drop) return {from, to, member};
        // The member and one comma beside it go, the spacing before it stays.
        std::size_t after = to;
        while (after < size && IsJsonSpace(first[after])) ++after;
        if (after < size && first[after] == ',') {
            to = after + 1;
            while (to < size && IsJsonSpace(first[to])) ++to;
        } else {
            std::size_t before = from;
            while (before > 0 && IsJsonSpace(first[before - 1])) --before;
            if (before > 0 && first[before - 1] == ',') from = before - 1;
        }
        return {from, to, std::string()};
    }
    // The first member, spaced as the member after it is.
    const char* brace = static_cast<const char*>(std::memchr(first, '{', size));
    const std::size_t open = static_cast<std::size_t>(brace - first) + 1;
    std::size_t next = open;
    while (next < size && IsJsonSpace(first[next])) ++next;
    const bool empty = next < size && first[next] == '}';
    std::string spacing(first + open, first + next);
    if (spacing.empty() && !compact) spacing = " ";
    return {next, next, std::string(member) + (empty ? "" : "," + spacing)};
}

void ApplyGeoJsonEdits(const char* first, std::size_t size, std::vector<GeoJsonEdit>& edits, std::string& out) {
    // The walk notes its edits in the text's order; only the crs member's,
    // added last, may stand out of it, and goes in after any at its place.
    // RD's crs added as the first member goes before a member dropped there.
    const auto before = [](const Replacement& a, const Replacement& b) {
        return a.from < b.from || (a.from == b.from && a.to == a.from && b.to != b.from);
    };
    const auto unsorted = std::is_sorted_until(edits.begin(), edits.end(), before);
    if (unsorted != edits.end() && unsorted + 1 == edits.end())
        std::rotate(std::upper_bound(edits.begin(), unsorted, *unsorted, before), unsorted, edits.end());
    else if (unsorted != edits.end())
        std::stable_sort(edits.begin(), edits.end(), before);
    std::size_t at = 0;
    for (const Replacement& replacement : edits) {
        if (replacement.from < at) continue;  // inside a member already replaced
        out.append(first + at, replacement.from - at);
        out += replacement.text;
        at = replacement.to;
    }
    out.append(first + at, size - at);
}

bool ConvertGeoJsonText(const char* first, const char* last, const PointTransform& transform,
                        const GeoJsonTextOptions& options, std::int64_t firstLine, std::string& out,
                        PieceReport& report, FormatProblem& problem) {
    const std::size_t size = static_cast<std::size_t>(last - first);
    Reader& reader = ThreadReader();
    // At least one byte of room: an empty padded_string has no buffer at all.
    if (reader.buffer.size() < size || reader.buffer.size() == 0)
        reader.buffer = PaddedBuffer(size + size / 2 + 1);
    if (size > 0) std::memcpy(reader.buffer.data(), first, size);
    std::memset(reader.buffer.data() + size, ' ', reader.buffer.size() - size);
    char* text = reader.buffer.data();

    PieceReport found;
    Walker walker(text, size, transform, firstLine, found);
    // Without a crs member to place, the output is written during the walk
    // (a line of millions of positions holds no list of them).
    const std::size_t had = out.size();
    if (!options.document) walker.WriteInto(out, 0);
    ondemand::document document;
    bool began, notObject;
    const auto error = WalkText(reader.parser, text, size, reader.buffer.size() + simdjson::SIMDJSON_PADDING, walker,
                                options.document, document, began, notObject);
    if (notObject || error) out.resize(had);
    if (notObject) return Fail(problem, GeoJsonProblem::NotGeoJson, firstLine, "no object at its top");
    if (error) {
        out.resize(had);
        return WalkFailed(error, document, began, text, size, firstLine, problem, walker);
    }
    if (NotGeoJsonTop(walker.topMembers, firstLine, problem)) {
        out.resize(had);
        return false;
    }
    if (!options.document) {
        walker.WriteRest(size);
        AddReport(report, found);
        return true;
    }

    // The output: the input with the replacements, the crs member handled.
    std::vector<Replacement>& replacements = walker.replacements;
    if (options.document) {
        const bool hasCrs = walker.crsTo_ > walker.crsFrom_;
        const bool reverse = transform.options().reverse;
        // Written as the text writes its members: with a space after the
        // colon, or (a text without one) compact.
        if (hasCrs || !reverse)
            replacements.push_back(CrsEdit(first, size, walker.crsFrom_, walker.crsTo_, reverse,
                                           CompactGeoJson(first, size), RdNapCrs(transform)));
    }
    ApplyGeoJsonEdits(first, size, replacements, out);
    AddReport(report, found);
    return true;
}

// The parser and the copy of the part being read, for one document.
struct GeoJsonParts::State {
    ondemand::parser parser;
    TopMembers top;  // what the document's top says, from its two ends
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

    // prefix + [first, last) + suffix in the buffer, padded; its size.
    std::size_t Copy(const char* prefix, const char* first, const char* last, const char* suffix) {
        const std::size_t a = std::strlen(prefix), b = static_cast<std::size_t>(last - first), c = std::strlen(suffix);
        const std::size_t size = a + b + c;
        if (capacity < size + simdjson::SIMDJSON_PADDING) {
            buffer.reset();
            capacity = size + simdjson::SIMDJSON_PADDING;
            buffer.reset(new char[capacity]);
        }
        std::memcpy(buffer.get(), prefix, a);
        if (b > 0) std::memcpy(buffer.get() + a, first, b);
        std::memcpy(buffer.get() + a + b, suffix, c);
        std::memset(buffer.get() + size, ' ', simdjson::SIMDJSON_PADDING);
        return size;
    }
};

GeoJsonParts::GeoJsonParts(const PointTransform& transform) : transform_(transform), state_(new State) {}

GeoJsonParts::~GeoJsonParts() = default;

namespace {

// What closes the top of a document cut after its features array opens,
// and what opens its end cut where that array closes; neither holds a
// line end or a number, so lines and replacements stay the part's own.
constexpr char kHeadEnd[] = "]}";
constexpr char kTailStart[] = "{\"features\":[";

}  // namespace

bool GeoJsonParts::Top(const char* first, const char* last, bool head, std::int64_t firstLine,
                       std::vector<GeoJsonEdit>& edits, std::size_t& crsFrom, std::size_t& crsTo,
                       PieceReport& report, FormatProblem& problem) {
    const char* prefix = head ? "" : kTailStart;
    const std::size_t skip = std::strlen(prefix);
    const std::size_t size = state_->Copy(prefix, first, last, head ? kHeadEnd : "");
    char* text = state_->buffer.get();
    PieceReport found;
    Walker walker(text, size, transform_, firstLine, found);
    ondemand::document document;
    bool began, notObject;
    const auto error =
        WalkText(state_->parser, text, size, state_->capacity, walker, true, document, began, notObject);
    if (notObject) return Fail(problem, GeoJsonProblem::NotGeoJson, firstLine, "no object at its top");
    if (error) return WalkFailed(error, document, began, text, size, firstLine, problem, walker);
    // What the top is, told once both its ends are read.
    state_->top.Add(walker.topMembers);
    if (!head && NotGeoJsonTop(state_->top, 1, problem)) return false;
    for (GeoJsonEdit& edit : walker.replacements) {
        edit.from -= skip;
        edit.to -= skip;
        edits.push_back(std::move(edit));
    }
    crsFrom = crsTo = 0;
    if (walker.crsTo_ > walker.crsFrom_) crsFrom = walker.crsFrom_ - skip, crsTo = walker.crsTo_ - skip;
    AddReport(report, found);
    return true;
}

bool GeoJsonParts::Document(const char* first, const char* last, std::string& out, PieceReport& report,
                            FormatProblem& problem) {
    const std::size_t size = state_->Copy("", first, last, "");
    char* text = state_->buffer.get();
    PieceReport found;
    Walker walker(text, size, transform_, 1, found);
    const Walker::CrsRule rule{size, CompactGeoJson(text, size), RdNapCrs(transform_)};
    const std::size_t start = out.size();
    walker.WriteInto(out, 0);
    walker.EditCrs(&rule);
    ondemand::document document;
    bool began, notObject;
    const auto error =
        WalkText(state_->parser, text, size, state_->capacity, walker, true, document, began, notObject);
    if (notObject || error) out.resize(start);
    if (notObject) return Fail(problem, GeoJsonProblem::NotGeoJson, 1, "no object at its top");
    if (error) return WalkFailed(error, document, began, text, size, 1, problem, walker);
    if (NotGeoJsonTop(walker.topMembers, 1, problem)) {
        out.resize(start);
        return false;
    }
    walker.WriteRest(size);
    if (walker.crsTo_ == walker.crsFrom_ && !transform_.options().reverse) {
        // RD's as the first member: before it nothing was replaced.
        const GeoJsonEdit edit = CrsEdit(text, size, 0, 0, false, rule.compact, rule.nap);
        out.insert(start + edit.from, edit.text);
    }
    AddReport(report, found);
    return true;
}

bool GeoJsonParts::Feature(const char* first, const char* last, std::int64_t firstLine, std::string& out,
                           PieceReport& report, FormatProblem& problem) {
    // Read as the one element of a features array, so that it nests as deep
    // as it does in the document and is walked as it would be there.
    const std::size_t skip = std::strlen(kTailStart);
    const std::size_t size = state_->Copy(kTailStart, first, last, kHeadEnd);
    char* text = state_->buffer.get();
    PieceReport found;
    Walker walker(text, size, transform_, firstLine, found);
    walker.WriteInto(out, skip);
    ondemand::document document;
    bool began, notObject;
    const auto error =
        WalkText(state_->parser, text, size, state_->capacity, walker, false, document, began, notObject);
    if (error) return WalkFailed(error, document, began, text, size, firstLine, problem, walker);
    state_->top.esri = state_->top.esri || walker.topMembers.esri;
    walker.WriteRest(size - std::strlen(kHeadEnd));
    AddReport(report, found);
    return true;
}

std::size_t GeoJsonParts::Features(const char* first, const char* last, std::int64_t firstLine, std::string& out,
                                   PieceReport& report, std::size_t& outAtComma) {
    outAtComma = 0;
    // Read as the elements of a features array, nested as in the document.
    // Closed as a part is, so that the reader takes it; an element is read
    // only when the comma or "]" after it is the run's own.
    const std::size_t skip = std::strlen(kTailStart);
    const std::size_t size = state_->Copy(kTailStart, first, last, kHeadEnd);
    const char* runEnd = state_->buffer.get() + skip + (last - first);
    char* text = state_->buffer.get();
    PieceReport found;
    Walker walker(text, size, transform_, firstLine, found);
    const std::size_t start = out.size();
    walker.WriteInto(out, skip);
    ondemand::document document;
    auto error = state_->parser.iterate(text, size, state_->capacity).get(document);
    if (error == simdjson::UTF8_ERROR && walker.MaskNotUtf8())
        error = state_->parser.iterate(text, size, state_->capacity).get(document);
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    ondemand::object top;
    ondemand::array features;
    if (error || document.get_object().get(top) || top.find_field("features").get_array().get(features)) {
        out.resize(start);
        return 0;
    }
    // Each element read whole, up to the comma or "]" after it; the first
    // that is not (cut off at the run's end, or wrong) is left to Feature.
    const char* end = nullptr;
    for (auto element : features) {
        const Walker::ElementMark mark = walker.MarkElement();
        ondemand::value value;
        const char* at = nullptr;
        const bool read = !element.get(value) && !walker.Element(value) && !walker.refused &&
                          !document.current_location().get(at) && at < runEnd && (*at == ',' || *at == ']');
        if (!read) {
            walker.RestoreElement(mark);
            break;
        }
        end = at;
        if (*at == ']') break;
        outAtComma = walker.OutputThrough(at + 1);
    }
    if (end == nullptr) {
        out.resize(start);
        return 0;
    }
    walker.WriteRest(static_cast<std::size_t>(end - text));
    state_->top.esri = state_->top.esri || walker.topMembers.esri;
    AddReport(report, found);
    return static_cast<std::size_t>(end - text) - skip;
}

#else

bool GeoJsonAvailable() { return false; }

bool IsOneJsonObject(const char*, const char*) { return false; }

bool ConvertGeoJsonText(const char*, const char*, const PointTransform&, const GeoJsonTextOptions&, std::int64_t,
                        std::string&, PieceReport&, FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GeoJSON";
    return false;
}

bool CompactGeoJson(const char*, std::size_t) { return false; }

bool RdNapCrs(const PointTransform&) { return false; }

GeoJsonEdit CrsEdit(const char*, std::size_t, std::size_t from, std::size_t to, bool, bool, bool) {
    return {from, to, std::string()};
}

void ApplyGeoJsonEdits(const char* first, std::size_t size, std::vector<GeoJsonEdit>&, std::string& out) {
    out.append(first, size);
}

struct GeoJsonParts::State {};

std::size_t GeoJsonParts::Features(const char*, const char*, std::int64_t, std::string&, PieceReport&, std::size_t&) {
    return 0;
}

GeoJsonParts::GeoJsonParts(const PointTransform& transform) : transform_(transform) {}

GeoJsonParts::~GeoJsonParts() = default;

bool GeoJsonParts::Top(const char*, const char*, bool, std::int64_t, std::vector<GeoJsonEdit>&, std::size_t&,
                       std::size_t&, PieceReport&, FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GeoJSON";
    return false;
}

bool GeoJsonParts::Document(const char*, const char*, std::string&, PieceReport&, FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GeoJSON";
    return false;
}

bool GeoJsonParts::Feature(const char*, const char*, std::int64_t, std::string&, PieceReport&,
                           FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GeoJSON";
    return false;
}

#endif
