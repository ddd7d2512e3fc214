// One GeoJSON text (RFC 7946: a FeatureCollection, a Feature or a bare
// geometry, GeometryCollection included) with every position converted,
// and every byte that is not a converted coordinate kept as it was
// written: properties, foreign members, spacing, number spellings, a
// third coordinate. simdjson reads the text; the output is the input with
// the first two numbers of each position (and the bounding boxes)
// replaced in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format_problem.h"
#include "point_transform.h"
#include "record_format.h"

struct GeoJsonTextOptions {
    // A whole document: the top-level "crs" member naming EPSG:28992 is
    // added (and one already there replaced) forward, and dropped in
    // reverse. Lines of newline-delimited GeoJSON get no crs member.
    bool document = true;
};

// Whether this build reads GeoJSON (the 32-bit Windows programs do not:
// Debian has no mingw build of simdjson).
bool GeoJsonAvailable();

// Converts [first, last), appending the result to `out`. The transform's
// direction decides: forward, [longitude, latitude] positions become
// [x, y] in metres with 3 decimals; in reverse, [x, y] become [longitude,
// latitude] with 9 decimals. A bounding box becomes the box around its
// corners and edge midpoints converted. report.records counts the
// positions converted; a longitude beyond ±180 or a latitude beyond ±90
// (or a value that is no finite number) is left as it was and counted in
// report.skipped; outsideArea and outsideGrid as for every format. Line
// numbers count from `firstLine`. false with `problem` (InvalidJson,
// NotGeoJson, FormatNotInThisBuild) when the text cannot be read.
bool ConvertGeoJsonText(const char* first, const char* last, const PointTransform& transform,
                        const GeoJsonTextOptions& options, std::int64_t firstLine, std::string& out,
                        PieceReport& report, FormatProblem& problem);

// A stretch of a text, [from, to) in offsets, replaced by other text.
struct GeoJsonEdit {
    std::size_t from, to;
    std::string text;
};

// Whether a document writes its members without a space after the colon
// (judged by its first 200 bytes): RD's crs member is then written so too.
bool CompactGeoJson(const char* first, std::size_t size);

// Whether the crs member written is RD + NAP's (EPSG:7415): NAP heights as
// third coordinates, with rdnaptrans and heights.
bool RdNapCrs(const PointTransform& transform);

// The edit of a document's top-level crs member, of the text [first,
// first + size) that holds the document's top (its start, or its end):
// the member at [from, to) replaced by RD's (`nap`: RD + NAP's), or
// (`drop`) taken out with one comma beside it; without one (from == to),
// RD's added as the first member of the object that starts the text.
GeoJsonEdit CrsEdit(const char* first, std::size_t size, std::size_t from, std::size_t to, bool drop, bool compact,
                    bool nap);

// [first, first + size) with the edits made (in order of place; an edit
// inside one before it is passed over), appended to `out`.
void ApplyGeoJsonEdits(const char* first, std::size_t size, std::vector<GeoJsonEdit>& edits, std::string& out);

// A document read in parts, so that one of any size is never held whole:
// its top up to the features array's "[", each feature, and its end from
// the "]" that closes the array. Each part is read as one JSON text of its
// own, nested as deep as in the document, and converted as it would be in
// the whole. One per document; the parts come from one thread.
class GeoJsonParts {
public:
    explicit GeoJsonParts(const PointTransform& transform);
    ~GeoJsonParts();
    GeoJsonParts(const GeoJsonParts&) = delete;
    GeoJsonParts& operator=(const GeoJsonParts&) = delete;

    // The document's top (`head`: from its "{" up to and including the
    // "[" of its features array) or its end (from the "]" that closes that
    // array to the end of the input): the edits of its positions and
    // bounding boxes, in offsets of [first, last), are added to `edits`,
    // and the span of its top-level crs member set (from == to without
    // one). false with `problem` as ConvertGeoJsonText's.
    bool Top(const char* first, const char* last, bool head, std::int64_t firstLine, std::vector<GeoJsonEdit>& edits,
             std::size_t& crsFrom, std::size_t& crsTo, PieceReport& report, FormatProblem& problem);

    // A whole document without a features array to read in parts (one
    // Feature, a bare geometry), converted onto `out` as it is walked, so
    // that no list of its replacements is held. The same bytes as
    // ConvertGeoJsonText's, but that of two crs members each is edited.
    bool Document(const char* first, const char* last, std::string& out, PieceReport& report, FormatProblem& problem);

    // Elements of the features array, [first, last) from one's start to a
    // line end (which no string holds): those read whole before the cut
    // are converted onto `out` with what lies between them, as Feature
    // converts each; the bytes taken, up to the comma or "]" after the last
    // (0 when not one element could be read: then Feature reads the next,
    // and says what is wrong with it). One reading for a run of them.
    // `outAtComma`: the size `out` had with the comma after the last
    // element but one written (0 when no comma was), where a reading one
    // at a time would have looked at it.
    std::size_t Features(const char* first, const char* last, std::int64_t firstLine, std::string& out,
                         PieceReport& report, std::size_t& outAtComma);

    // One element of the features array, converted onto `out`.
    bool Feature(const char* first, const char* last, std::int64_t firstLine, std::string& out, PieceReport& report,
                 FormatProblem& problem);

private:
    struct State;
    const PointTransform& transform_;
    std::unique_ptr<State> state_;
};

// Whether [first, last) is by itself one JSON object: how the first line
// of newline-delimited GeoJSON looks (a pretty-printed document's first
// line is not). false when this build reads no GeoJSON.
bool IsOneJsonObject(const char* first, const char* last);
