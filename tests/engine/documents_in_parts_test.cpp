// Documents in bounded memory: a GeoJSON FeatureCollection read a feature
// at a time gives the bytes and counts of the same document read whole
// (the limits made small here so that small documents take that path),
// GPX fed in blocks the bytes of the file read at once, and what is too
// long to hold is refused with its own sentence.
#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "format_registry.h"
#include "geojson_problems.h"
#include "gpx_problems.h"
#include "conversion_messages.h"
#include "convert.h"
#include "converted.h"
#include "fixture_text.h"
#include "memory_files.h"
#include "nsgi_grids.h"

namespace {

// With `heights`: RDNAPTRANS 2018 with NAP heights as third coordinates.
Converted Convert(FormatKind format, const std::string& input, bool reverse, const DocumentLimits& limits,
                  std::size_t chunk = std::string::npos, bool heights = false) {
    MemoryFiles files;
    files.files["in"] = input;
    files.readChunk = chunk;
    ConversionRequest request;
    request.inputPath = "in";
    request.outputPath = "out";
    request.options.format = format;
    request.options.reverse = reverse;
    request.options.threads = 1;
    request.documents = limits;
    if (heights) {
        std::string error;
        request.nsgi = BuiltInNsgiGrids(error);
        request.options.method = TransformMethod::Rdnaptrans;
        request.options.heights = true;
    }
    Quiet notifier;
    Converted run;
    run.outcome = ConvertFiles(request, files, notifier);
    run.output = files.files.count("out") ? files.files["out"] : std::string("(none)");
    run.said = notifier.text;
    return run;
}

// Every document read in parts, `held` bytes of output held back.
DocumentLimits InParts(std::size_t held = std::size_t{8} << 20) {
    DocumentLimits limits;
    limits.wholeBytes = 0;
    limits.heldBytes = held;
    return limits;
}

void ExpectSameReport(const PieceReport& a, const PieceReport& b) {
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.skipped.count, b.skipped.count);
    EXPECT_EQ(a.skipped.firstLine, b.skipped.firstLine);
    EXPECT_EQ(a.outsideArea.count, b.outsideArea.count);
    EXPECT_EQ(a.outsideArea.firstLine, b.outsideArea.firstLine);
}

const std::string kPoint = "{\"type\": \"Feature\", \"properties\": {\"n\": \"a \\\"]} b\"}, \"geometry\": "
                           "{\"type\": \"Point\", \"coordinates\": [5.38720621, 52.1551744]}}";
const std::string kCompact = "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}}";
const std::string kBad = "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[5.3,95]}}";
// A feature written over several lines, a member a line.
std::string Lines(std::string feature) {
    for (std::size_t at = feature.find(", \""); at != std::string::npos; at = feature.find(", \"", at))
        feature.replace(at, 2, ",\n    ");
    return feature;
}

const std::string kCrs = "\"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:OGC:1.3:CRS84\"}}";

// Whole or in parts, with short reads that cut every part somewhere: the
// same bytes, counts and line numbers, both ways.
TEST(GeoJsonInParts, SameBytesAsTheWholeDocument) {
    const std::string fixture = ReadFile(WGS84RD_GEOJSON_FIXTURES "/every-geometry.geojson");
    const std::string features = kPoint + ",\n  " + kBad + " ,\r\n" + kPoint;
    // Strings holding escaped quotes and backslashes, brackets and braces,
    // the escape at every place of a 16-byte block the parts are cut by.
    std::string escapes;
    for (int n = 0; n < 17; ++n)
        escapes += std::string(n > 0 ? ",\n" : "") + "{\"type\": \"Feature\", \"properties\": {\"n\": \"" +
                   std::string(n, 'x') + "\\\"]}\\\\\", \"[\": \"\\\\\"}, \"geometry\": {\"type\": \"Point\", " +
                   "\"coordinates\": [5.3, 52.1]}}";
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"the fixture of every geometry", fixture},
        {"no crs", "{\"type\": \"FeatureCollection\", \"features\": [\n" + features + "\n]}\n"},
        {"compact, no space anywhere", "{\"type\":\"FeatureCollection\",\"features\":[" + kCompact + "," + kBad + "]}"},
        {"a crs before the features", "{\"type\": \"FeatureCollection\", " + kCrs + ", \"features\": [" + features + "]}"},
        {"a crs after the features", "{\"type\": \"FeatureCollection\", \"features\": [" + features + "], " + kCrs + "}"},
        {"the crs last, after a bbox",
         "{\"features\": [" + features + "],\n \"bbox\": [5.3, 52.1, 5.4, 52.2], " + kCrs + "\n}"},
        {"a bbox before the features, a byte-order mark",
         "\xEF\xBB\xBF{\"bbox\": [5.3, 52.1, 5.4, 52.2], \"type\": \"FeatureCollection\", \"features\": [" + kPoint +
             "]}"},
        {"no features", "{\"type\": \"FeatureCollection\", \"features\": [ ]}"},
        {"elements that are no feature", "{\"features\": [null, 3, \"x\", [" + kPoint + "], " + kPoint + "]}"},
        {"features that is not an array", "{\"features\": null, \"type\": \"Point\", \"coordinates\": [5.3, 52.1]}"},
        {"one Feature", kPoint},
        {"one Feature with a crs, compact", "{\"type\":\"Feature\"," + std::string(kCrs).replace(6, 1, "") +
                                                ",\"geometry\":{\"type\":\"Point\",\"coordinates\":[5.3,52.1]}}"},
        {"escapes, brackets and braces in strings", "{\"features\": [" + escapes + "]}"},
        {"lone CRs as line ends", "{\"features\": [\r" + kPoint + ",\r" + kBad + "\r]}\r"},
        // Features read in runs, cut at a line end inside one.
        {"features of several lines each", "{\"type\": \"FeatureCollection\", \"features\": [\n" + Lines(kPoint) +
                                               ",\n" + Lines(kBad) + ",\n" + Lines(kPoint) + "\n]}\n"},
        {"a feature a line, a crs after them",
         "{\"features\": [\n" + kPoint + ",\n" + kCompact + ",\n" + kPoint + "\n],\n" + kCrs + "\n}"},
        {"a feature a line, one of them wrong", "{\"features\": [\n" + kPoint + ",\n3,\n" + kPoint + "\n]}"},
    };
    for (const auto& c : cases) {
        for (bool reverse : {false, true}) {
            std::string input = c.input;
            if (reverse) {
                const Converted forward = Convert(FormatNamed("geojson"), c.input, false, DocumentLimits());
                ASSERT_EQ(forward.outcome.status, ConversionStatus::Converted) << c.name << ": " << forward.said;
                input = forward.output;
            }
            const Converted whole = Convert(FormatNamed("geojson"), input, reverse, DocumentLimits());
            for (std::size_t chunk : {std::size_t{7}, std::string::npos}) {
                SCOPED_TRACE(std::string(c.name) + (reverse ? ", back" : "") + ", reads of " + std::to_string(chunk));
                const Converted parts = Convert(FormatNamed("geojson"), input, reverse, InParts(), chunk);
                EXPECT_EQ(parts.outcome.status, whole.outcome.status) << parts.said;
                EXPECT_EQ(parts.output, whole.output);
                ExpectSameReport(parts.outcome.report, whole.outcome.report);
                EXPECT_EQ(parts.said, whole.said);
            }
        }
    }
}

// With NAP heights the third coordinates are converted too, or go with
// what separates them where the quasi-geoid has none: the same in parts.
TEST(GeoJsonInParts, HeightsTheSameAsTheWholeDocument) {
    const std::string input =
        "{\"type\": \"FeatureCollection\", \"features\": [\n"
        "{\"type\": \"Feature\", \"geometry\": {\"type\": \"LineString\", \"coordinates\": "
        "[[5.38720621, 52.1551744, 43.2], [9.5, 49.0, 10], [5.3, 52.1]]}},\n"
        "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [4.9, 52.37, -2.5]}}\n]}";
    const Converted whole = Convert(FormatNamed("geojson"), input, false, DocumentLimits(), std::string::npos, true);
    ASSERT_EQ(whole.outcome.status, ConversionStatus::Converted) << whole.said;
    EXPECT_EQ(whole.outcome.report.records, 4);
    EXPECT_EQ(whole.outcome.report.outsideGeoid.count, 1) << whole.output;
    for (std::size_t chunk : {std::size_t{5}, std::string::npos}) {
        const Converted parts = Convert(FormatNamed("geojson"), input, false, InParts(), chunk, true);
        EXPECT_EQ(parts.output, whole.output);
        ExpectSameReport(parts.outcome.report, whole.outcome.report);
        EXPECT_EQ(parts.outcome.report.outsideGeoid.firstLine, whole.outcome.report.outsideGeoid.firstLine);
        EXPECT_EQ(parts.said, whole.said);
    }
}

// Where more output than may be held comes before a crs member that stands
// after the features, RD's is at the top already: that one goes, and the
// document still names one crs, RD's.
TEST(GeoJsonInParts, ACrsAfterManyFeaturesGoesWhenRdsIsAtTheTop) {
    // Features a line each are read in one run: the bound is passed at the
    // comma it is passed at when they are read one at a time.
    for (const std::string& features : {"[" + kPoint + ", " + kPoint + "], ", "[\n" + kPoint + ",\n" + kPoint + "\n],\n"}) {
        SCOPED_TRACE(features);
        const std::string input = "{\"type\": \"FeatureCollection\", \"features\": " + features + kCrs + "}";
        const Converted parts = Convert(FormatNamed("geojson"), input, false, InParts(0), 5);
        ASSERT_EQ(parts.outcome.status, ConversionStatus::Converted) << parts.said;
        const std::string rd =
            "\"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:EPSG::28992\"}}";
        EXPECT_EQ(parts.output.find("{" + rd + ", \"type\": \"FeatureCollection\""), 0u) << parts.output;
        EXPECT_EQ(parts.output.find("CRS84"), std::string::npos) << parts.output;
        std::string end = parts.output.substr(parts.output.size() - 5);
        end.erase(std::remove(end.begin(), end.end(), '\n'), end.end());
        EXPECT_EQ(end.substr(end.size() - 3), "}]}");
        EXPECT_EQ(parts.outcome.report.records, 2);
    }
}

// Broken documents read in parts fail as whole ones do: not JSON, with the
// line where the reader stopped; nothing written.
TEST(GeoJsonInParts, BrokenDocumentsAreNotJson) {
    const struct {
        const char* name;
        std::string input;
        std::int64_t line;
        const char* said = "JSON";
    } cases[] = {
        {"no comma between features", "{\"features\": [\n" + kPoint + "\n" + kPoint + "]}", 3},
        {"a feature that is no JSON", "{\"features\": [\n" + kPoint + ",\n{\"type\" \"Feature\"}]}", 3},
        {"a comma after the last feature", "{\"features\": [\n" + kPoint + ",\n]}", 3},
        {"ends inside a feature", "{\"features\": [\n" + kPoint + ",\n" + kPoint.substr(0, 40), 3},
        {"ends after the features", "{\"features\": [\n" + kPoint + "]", 2},
        {"text after the document", "{\"features\": [\n" + kPoint + "]} {}", 2},
        {"no object", "\n\n[" + kPoint + "]", 1},
        // Zeros are no text at all, and said so before the JSON reader sees them.
        {"zero bytes", std::string(100, '\0'), 0, "not text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted parts = Convert(FormatNamed("geojson"), c.input, false, InParts(), 11);
        EXPECT_EQ(parts.outcome.status, ConversionStatus::InputUnreadable);
        EXPECT_EQ(parts.output, "(none)");
        EXPECT_NE(parts.said.find(c.said), std::string::npos) << parts.said;
        EXPECT_EQ(parts.outcome.problem.line, c.line) << parts.said;
    }
}

// A part longer than may be held is refused with the line it starts on,
// whatever follows; a document with no features array is one part.
TEST(GeoJsonInParts, APartLongerThanMayBeHeldIsRefused) {
    const std::string big = "{\"type\": \"Feature\", \"properties\": {\"n\": \"" + std::string(5000, 'x') +
                            "\"}, \"geometry\": null}";
    const struct {
        const char* name;
        std::string input;
        std::int64_t line;
    } cases[] = {
        {"a feature", "{\"features\": [\n" + kPoint + ",\n" + big + "]}", 3},
        {"a feature that never ends", "{\"features\": [\n" + kPoint + ",\n[[[[" + std::string(9000, '[') , 3},
        {"a string that never ends", "{\"features\": [\n\n\"" + std::string(9000, 'a'), 3},
        {"the members before the features", "{\"name\": \"" + std::string(5000, 'x') + "\",\n\"features\": []}", 1},
        {"the members after them", "{\"features\": [" + kPoint + "],\n\"name\": \"" + std::string(5000, 'x') + "\"}",
         1},
        {"a document without features", "\n" + big, 1},
    };
    DocumentLimits limits = InParts();
    limits.geoJsonPartBytes = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted parts = Convert(FormatNamed("geojson"), c.input, false, limits, 100);
        EXPECT_EQ(parts.outcome.status, ConversionStatus::InputUnreadable);
        EXPECT_TRUE(IsGeoJsonProblem(parts.outcome.problem, GeoJsonProblem::PartTooLong)) << parts.said;
        EXPECT_EQ(parts.outcome.problem.line, c.line) << parts.said;
        EXPECT_NE(parts.said.find("4096 bytes without the end of its feature"), std::string::npos) << parts.said;
        EXPECT_EQ(parts.output, "(none)");
    }
}

// GPX fed to expat a few bytes at a time: the same rows; a tag or a text
// longer than may be held is refused, not gathered.
TEST(GpxInBlocks, SameRowsAndTooLongPartsRefused) {
    const std::string fixture = ReadFile(WGS84RD_GPX_FIXTURES "/track.gpx");
    const Converted whole = Convert(FormatNamed("gpx"), fixture, false, DocumentLimits());
    ASSERT_EQ(whole.outcome.status, ConversionStatus::Converted) << whole.said;
    EXPECT_EQ(whole.output, ReadFile(WGS84RD_GPX_FIXTURES "/track.expected.csv"));
    const Converted blocks = Convert(FormatNamed("gpx"), fixture, false, DocumentLimits(), 3);
    EXPECT_EQ(blocks.output, whole.output);
    ExpectSameReport(blocks.outcome.report, whole.outcome.report);

    DocumentLimits limits;
    limits.gpxPartBytes = 4096;
    const std::string start = "<gpx>\n<wpt lat=\"52.1\" lon=\"5.3\"/>\n";
    const struct {
        const char* name;
        std::string input;
        std::int64_t line;
    } cases[] = {
        {"a name's text", start + "<wpt lat=\"52.1\" lon=\"5.3\"><name>" + std::string(9000, 'n') + "</name></wpt></gpx>",
         3},
        {"an attribute", start + "<wpt lat=\"52.1\" lon=\"" + std::string(9000, '5') + "\"/></gpx>", 3},
        {"a tag that never ends", start + "<wpt " + std::string(1 << 20, ' '), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted run = Convert(FormatNamed("gpx"), c.input, false, limits, 1000);
        EXPECT_EQ(run.outcome.status, ConversionStatus::InputUnreadable);
        EXPECT_TRUE(IsGpxProblem(run.outcome.problem, GpxProblem::PartTooLong)) << run.said;
        EXPECT_EQ(run.outcome.problem.line, c.line) << run.said;
        EXPECT_EQ(run.output, "(none)");
    }
    // Within the bound, the same text converts.
    const Converted fits = Convert(FormatNamed("gpx"), start + "<wpt lat=\"52.1\" lon=\"5.3\"><name>" +
                                                        std::string(3000, 'n') + "</name></wpt></gpx>",
                                   false, limits, 1000);
    EXPECT_EQ(fits.outcome.status, ConversionStatus::Converted) << fits.said;
    EXPECT_EQ(fits.outcome.report.records, 2);
}

// A line of newline-delimited GeoJSON is one feature: lines far over the
// megabyte other formats hold convert; one over its own limit is refused
// with GeoJSON's sentence, not CSV's.
TEST(GeoJsonLines, LongLinesConvertUpToTheirOwnLimit) {
    std::string coordinates;
    while (coordinates.size() < (std::size_t{3} << 20)) coordinates += "[5.38720621, 52.1551744], ";
    const std::string line = "{\"type\": \"LineString\", \"coordinates\": [" + coordinates + "[5.3, 52.1]]}\n";
    const std::string input = kPoint + "\n" + line + kPoint + "\n";
    MemoryFiles files;
    files.files["in"] = input;
    ConversionRequest request;
    request.inputPath = "in";
    request.outputPath = "out";
    request.options.format = FormatNamed("geojson");
    request.options.threads = 3;
    Quiet notifier;
    const ConversionOutcome outcome = ConvertFiles(request, files, notifier);
    ASSERT_EQ(outcome.status, ConversionStatus::Converted) << notifier.text;
    EXPECT_EQ(outcome.report.records, static_cast<std::int64_t>(coordinates.size() / 26 + 3));

    request.stream.maxHeldLine = std::size_t{2} << 20;
    const ConversionOutcome refused = ConvertFiles(request, files, notifier);
    EXPECT_EQ(refused.status, ConversionStatus::InputUnreadable);
    EXPECT_EQ(notifier.text, "Line 2 is longer than 2 MiB, the most a line of newline-delimited GeoJSON may hold.");
}

}  // namespace

// A point's other elements (cmt, desc, links, sym, ...) as columns after
// rd_y, each when a point of the rows held before the header is written
// has it; a later point with one they have no room for is counted at its
// line.
TEST(GpxInBlocks, DetailsColumnsFromTheHeldRows) {
    const std::string fixture = ReadFile(WGS84RD_GPX_FIXTURES "/details.gpx");
    const Converted whole = Convert(FormatNamed("gpx"), fixture, false, DocumentLimits());
    ASSERT_EQ(whole.outcome.status, ConversionStatus::Converted) << whole.said;
    EXPECT_EQ(whole.output, ReadFile(WGS84RD_GPX_FIXTURES "/details.expected.csv"));
    EXPECT_EQ(Convert(FormatNamed("gpx"), fixture, false, DocumentLimits(), 3).output, whole.output);

    const std::string plain = "<wpt lat=\"52.1551744\" lon=\"5.38720621\"/>\n";
    const std::string row = "waypoint,,,,52.1551744,5.38720621,,,155000.000,463000.000";
    const std::string header = "type,name,time,ele,lat,lon,track,segment,rd_x,rd_y";
    DocumentLimits limits;
    limits.heldBytes = 3 * row.size();
    const struct {
        const char* name;
        std::string input, output;
        std::int64_t notKept, line;
    } cases[] = {
        {"GPX 1.0's url and urlname as the first link",
         "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n<wpt lat=\"52.1551744\" "
         "lon=\"5.38720621\"><url>http://a.example/</url><urlname>A</urlname></wpt>\n" + plain + "</gpx>\n",
         header + ",link1_href,link1_text,link1_type\r\n" + row + ",http://a.example/,A,\r\n" + row + ",,,\r\n",
         0, 0},
        {"details after the held rows: no columns for them", "<gpx>\n" + plain + plain + plain + plain +
         "<wpt lat=\"52.1551744\" lon=\"5.38720621\"><sym>Flag</sym></wpt>\n</gpx>\n",
         header + "\r\n" + row + "\r\n" + row + "\r\n" + row + "\r\n" + row + "\r\n" + row + "\r\n", 1, 6},
        {"a second link after the held rows", "<gpx>\n<wpt lat=\"52.1551744\" lon=\"5.38720621\"><link href=\"a\"/></wpt>\n" +
         plain + plain + plain + "<wpt lat=\"52.1551744\" lon=\"5.38720621\"><link href=\"b\"/><link href=\"c\"/></wpt>\n</gpx>\n",
         header + ",link1_href,link1_text,link1_type\r\n" + row + ",a,,\r\n" + row + ",,,\r\n" + row + ",,,\r\n" +
             row + ",,,\r\n" + row + ",b,,\r\n",
         1, 6},
        {"a sym, then a desc after the held rows", "<gpx>\n<wpt lat=\"52.1551744\" lon=\"5.38720621\"><sym>Flag</sym></wpt>\n" +
         plain + plain + plain + "<wpt lat=\"52.1551744\" lon=\"5.38720621\"><desc>d</desc><sym>Pin</sym></wpt>\n</gpx>\n",
         header + ",sym\r\n" + row + ",Flag\r\n" + row + ",\r\n" + row + ",\r\n" + row + ",\r\n" + row + ",Pin\r\n", 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted run = Convert(FormatNamed("gpx"), c.input, false, limits, 7);
        ASSERT_EQ(run.outcome.status, ConversionStatus::Converted) << run.said;
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.outcome.report.detailsNotKept.count, c.notKept);
        EXPECT_EQ(run.outcome.report.detailsNotKept.firstLine, c.line);
    }
}
