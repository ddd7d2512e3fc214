// GeoJSON and GPX through the whole conversion: documents read whole,
// newline-delimited GeoJSON through the streaming converter at every
// thread count and block size; the expected files were checked by hand
// (the positions are the CSV fixtures' Amersfoort, Dam and Rotterdam,
// 155000.000 463000.000 the polynomial's origin) and against PROJ in the
// Python tests.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "format_registry.h"
#include "convert.h"
#include "converted.h"
#include "fixture_text.h"
#include "geojson_text.h"
#include "memory_files.h"

namespace {

// Runs one conversion wholly in memory: the text becomes the file "in", the request names "out" as
// its output, and the result gathers the outcome, the bytes written and what the notifier was
// told. The defaults are the plainest run, one thread with reads not cut short; chunk limits what
// a single read brings and blockBytes sets the stream's bytes per worker, so a test can move the
// edges at which the input is divided.
Converted Convert(FormatKind format, const std::string& input, bool reverse = false, int threads = 1,
            std::size_t chunk = std::string::npos, std::size_t blockBytes = kBytesPerWorker) {
    MemoryFiles files;
    files.files["in"] = input;
    files.readChunk = chunk;
    ConversionRequest request;
    request.inputPath = "in";
    request.outputPath = "out";
    request.options.format = format;
    request.options.reverse = reverse;
    request.options.threads = threads;
    request.stream.bytesPerWorker = blockBytes;
    Quiet notifier;
    Converted run;
    run.outcome = ConvertFiles(request, files, notifier);
    // A run that leaves no output is reported as "(none)", which keeps it apart from an output
    // that exists but is empty. The count comes first because indexing the map would itself create
    // an empty entry.
    run.output = files.files.count("out") ? files.files["out"] : std::string("(none)");
    run.said = notifier.text;
    return run;
}

// Converts the fixture forwards, then feeds that output back in reverse, so the second half
// depends on the first having succeeded; hence the ASSERT on the status before the text is used.
TEST(GeoJson, EveryGeometryTypeConvertedAndTheRestAsWritten) {
    const std::string input = ReadFile(WGS84RD_GEOJSON_FIXTURES "/every-geometry.geojson");
    const Converted run = Convert(FormatNamed("geojson"), input);
    ASSERT_EQ(run.outcome.status, ConversionStatus::Converted) << run.said;
    EXPECT_EQ(run.output, ReadFile(WGS84RD_GEOJSON_FIXTURES "/every-geometry.expected.geojson"));
    // Positions are what is counted as records, not features or geometries.
    EXPECT_EQ(run.outcome.report.records, 20);
    EXPECT_EQ(run.outcome.report.skipped.count, 0);
    // Back again: the crs member goes, every position within 1e-8 degrees
    // (1 mm) of where it came from, the rest as it was.
    const Converted back = Convert(FormatNamed("geojson"), run.output, true);
    ASSERT_EQ(back.outcome.status, ConversionStatus::Converted) << back.said;
    // The search covers the whole text, so no crs may be left at any level.
    EXPECT_EQ(back.output.find("crs"), std::string::npos);
    // Degrees come back with nine decimals, while the height keeps its own text: 3.50 does not
    // become 3.5.
    EXPECT_NE(back.output.find("[5.387206210, 52.155174400, 3.50]"), std::string::npos);
    // A member called coordinates inside properties is plain data, so its [1, 2] must pass through
    // both directions untouched.
    EXPECT_NE(back.output.find("\"properties\": {\"naam\": \"Amersfoort\", \"coordinates\": [1, 2], \"hoogte\": 3.50}"),
              std::string::npos);
}

TEST(GeoJson, EdgesOfTheDocument) {
    // One document with the exact bytes expected from it. The two counts are compared only when an
    // output is expected; for a failing document they are placeholders.
    struct Case {
        const char* name;
        std::string input;
        bool reverse;
        std::string output;  // empty: the conversion fails
        std::int64_t records, skipped;
    };
    // The spaced form serves twice: as what a spaced text gains going forward, and as input to the
    // reverse case that must drop it.
    const std::string crs = "\"crs\": {\"type\": \"name\", \"properties\": {\"name\": \"urn:ogc:def:crs:EPSG::28992\"}}";
    // A text without spaces gets the member without them.
    const std::string compact = "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::28992\"}}";
    // Output is compared byte for byte, so spacing and number text matter. In the MultiPoint
    // [[5.1,51985],[5.38720621,52.1551744]] the latitude 51985 cannot be one: that position keeps
    // its text and counts as skipped, the other becomes 155000.000,463000.000, giving 1 and 1. An
    // empty position [] is kept without being counted, so its case expects 2 skipped, not 3. In a
    // box of six numbers the first, second, fourth and fifth are converted, -2 and 7 stay, and the
    // box adds nothing to the record count.
    const Case cases[] = {
        {"a bare geometry, compact", "{\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}", false,
         "{" + compact + ",\"type\":\"Point\",\"coordinates\":[155000.000,463000.000]}", 1, 0},
        {"spaced as the text spaces its members", "{\"type\": \"Point\", \"coordinates\": [5.38720621, 52.1551744]}", false,
         "{" + crs + ", \"type\": \"Point\", \"coordinates\": [155000.000, 463000.000]}", 1, 0},
        {"a crs already there is replaced",
         "{\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"EPSG:4326\"}},\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}",
         false, "{" + compact + ",\"type\":\"Point\",\"coordinates\":[155000.000,463000.000]}", 1, 0},
        {"dropped in reverse with its comma", "{\"type\": \"Point\", " + crs + ", \"coordinates\": [155000, 463000]}", true,
         "{\"type\": \"Point\", \"coordinates\": [5.387206210, 52.155174400]}", 1, 0},
        {"a latitude beyond the poles is left as it was",
         "{\"type\":\"MultiPoint\",\"coordinates\":[[5.1,51985],[5.38720621,52.1551744]]}", false,
         "{" + compact + ",\"type\":\"MultiPoint\",\"coordinates\":[[5.1,51985],[155000.000,463000.000]]}", 1, 1},
        {"a position of text or of one number is left as it was and counted",
         "{\"type\":\"MultiPoint\",\"coordinates\":[[\"5.3\",52.1],[5.3],[5.38720621,52.1551744],[]]}", false,
         "{" + compact + ",\"type\":\"MultiPoint\",\"coordinates\":[[\"5.3\",52.1],[5.3],[155000.000,463000.000],[]]}", 1,
         2},
        {"a bounding box of six numbers keeps its heights",
         "{\"type\":\"Point\",\"bbox\":[5.38720621,52.1551744,-2,5.38720621,52.1551744,7],\"coordinates\":[5.38720621,52.1551744,1e0]}",
         false,
         "{" + compact + ",\"type\":\"Point\",\"bbox\":[155000.000,463000.000,-2,155000.000,463000.000,7],\"coordinates\":[155000.000,463000.000,1e0]}",
         1, 0},
        {"a byte-order mark before the document is kept",
         "\xEF\xBB\xBF{\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}", false,
         "\xEF\xBB\xBF{" + compact + ",\"type\":\"Point\",\"coordinates\":[155000.000,463000.000]}", 1, 0},
        {"not JSON", "{\"type\": ", false, "", 0, 0},
        {"JSON but no object", "[5, 52]", false, "", 0, 0},
        {"two documents", "{} {}", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted run = Convert(FormatNamed("geojson"), c.input, c.reverse);
        // A document that cannot be read must fail as a whole: no output is left, not even a
        // partial one, and the message has to mention JSON.
        if (c.output.empty()) {
            EXPECT_EQ(run.outcome.status, ConversionStatus::InputUnreadable);
            EXPECT_EQ(run.output, "(none)");
            EXPECT_NE(run.said.find("JSON"), std::string::npos) << run.said;
            continue;
        }
        // ASSERT leaves the whole test, so the cases after a failing one do not run; the trace
        // names the one that stopped it.
        ASSERT_EQ(run.outcome.status, ConversionStatus::Converted) << run.said;
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.outcome.report.records, c.records);
        EXPECT_EQ(run.outcome.report.skipped.count, c.skipped);
    }
    // Valid JSON whose only position is out of range is a different outcome from unreadable input:
    // the status is NothingConverted, and again no output is left. One usable position beside a
    // bad one is enough for Converted, as in the MultiPoint cases above.
    const Converted nothing = Convert(FormatNamed("geojson"), "{\"type\":\"Point\",\"coordinates\":[500,500]}");
    EXPECT_EQ(nothing.outcome.status, ConversionStatus::NothingConverted);
    EXPECT_EQ(nothing.output, "(none)");
}

// The walk recurses into geometries and coordinate arrays: a document
// nested far deeper than any geometry is refused, in a document and in a
// line of newline-delimited GeoJSON, rather than overflowing the stack.
TEST(GeoJson, NestingBeyondAnyGeometryIsRefusedNotACrash) {
    // The brackets are balanced, so the document is well-formed JSON and only its depth, about
    // 200,000 levels against a limit of 1024, can be the reason for refusing it.
    const std::string deep(200000, '[');
    const std::string closed(200000, ']');
    const std::string coordinates = "{\"type\":\"Polygon\",\"coordinates\":" + deep + "5.3,52.1" + closed + "}";
    std::string collections;
    // The same depth reached by the other recursion, through geometries: each round opens an
    // object and an array, which the second loop closes in the opposite order.
    for (int i = 0; i < 100000; ++i) collections += "{\"type\":\"GeometryCollection\",\"geometries\":[";
    collections += "{\"type\":\"Point\",\"coordinates\":[5.3,52.1]}";
    for (int i = 0; i < 100000; ++i) collections += "]}";
    for (const std::string& document : {coordinates, collections}) {
        const Converted run = Convert(FormatNamed("geojson"), document);
        EXPECT_EQ(run.outcome.status, ConversionStatus::InputUnreadable);
        EXPECT_EQ(run.output, "(none)");
        EXPECT_NE(run.said.find("nested more than 1024 levels deep"), std::string::npos) << run.said;
    }
    const std::string point = "{\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}\n";
    // Within newline-delimited input the deep line costs only itself: it is written out as it came
    // and counted as skipped, while the points before and after it are converted. The same text as
    // a whole document fails the conversion.
    const Converted lines = Convert(FormatNamed("geojson"), point + coordinates + "\n" + point, false, 2);
    ASSERT_EQ(lines.outcome.status, ConversionStatus::Converted) << lines.said;
    EXPECT_EQ(lines.outcome.report.records, 2);
    EXPECT_EQ(lines.outcome.report.skipped.count, 1);
    EXPECT_NE(lines.output.find(coordinates), std::string::npos);
    // Real geometries, however nested a collection of them is, still convert.
    std::string nested = "{\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}";
    // A hundred collections add an object and an array each, some 200 levels, which stays well
    // below the limit.
    for (int i = 0; i < 100; ++i) nested = "{\"type\":\"GeometryCollection\",\"geometries\":[" + nested + "]}";
    const Converted fine = Convert(FormatNamed("geojson"), nested);
    ASSERT_EQ(fine.outcome.status, ConversionStatus::Converted) << fine.said;
    EXPECT_NE(fine.output.find("[155000.000,463000.000]"), std::string::npos);
}

// The mark must neither vanish nor spoil the first line: that line is still converted and nothing
// is skipped. The expected lines also show that newline-delimited output gains no crs member,
// unlike a single document.
TEST(GeoJson, ByteOrderMarkBeforeTheFirstLineIsKept) {
    const std::string line = "{\"type\":\"Point\",\"coordinates\":[5.38720621,52.1551744]}\n";
    const std::string converted = "{\"type\":\"Point\",\"coordinates\":[155000.000,463000.000]}\n";
    const Converted run = Convert(FormatNamed("geojson"), "\xEF\xBB\xBF" + line + line);
    ASSERT_EQ(run.outcome.status, ConversionStatus::Converted) << run.said;
    EXPECT_EQ(run.output, "\xEF\xBB\xBF" + converted + converted);
    EXPECT_EQ(run.outcome.report.skipped.count, 0);
}

// Newline-delimited GeoJSON streams: the same bytes from one thread and a
// whole block as from many threads, small blocks and a pipe's short reads.
TEST(GeoJson, NewlineDelimitedStreamsTheSameAtAnyThreadCountAndBlock) {
    const std::string fixture = ReadFile(WGS84RD_GEOJSON_FIXTURES "/lines.geojsonl");
    const Converted run = Convert(FormatNamed("geojson"), fixture);
    ASSERT_EQ(run.outcome.status, ConversionStatus::Converted) << run.said;
    EXPECT_EQ(run.output, ReadFile(WGS84RD_GEOJSON_FIXTURES "/lines.expected.geojsonl"));
    EXPECT_EQ(run.outcome.report.records, 3);
    EXPECT_EQ(run.outcome.report.skipped.count, 1);
    EXPECT_EQ(run.outcome.report.skipped.firstLine, 5);

    // A fixed seed and plain remainders give the same lines on every platform; the standard fixes
    // this generator's sequence, but not that of its distributions.
    std::mt19937_64 random(7);
    std::string lines;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        // Latitudes run from 50 to 55.99999 and longitudes from 3 to 6.99999.
        const double latitude = 50.0 + static_cast<double>(random() % 600000) / 100000.0;
        const double longitude = 3.0 + static_cast<double>(random() % 400000) / 100000.0;
        const std::string position = "[" + std::to_string(longitude) + ", " + std::to_string(latitude) + "]";
        // Each line holds its position twice, so 3000 lines make 6000 records. Every seventh line
        // ends in CR LF and the others in LF, so both line ends meet the block edges.
        lines += "{\"type\": \"Feature\", \"properties\": {\"i\": " + std::to_string(i) +
                 "}, \"geometry\": {\"type\": \"LineString\", \"coordinates\": [" + position + ", " + position + "]}}" +
                 (i % 7 == 0 ? "\r\n" : "\n");
    }
    // One thread with the default block is the reference for the runs below.
    const Converted whole = Convert(FormatNamed("geojson"), lines);
    ASSERT_EQ(whole.outcome.status, ConversionStatus::Converted) << whole.said;
    EXPECT_EQ(whole.outcome.report.records, 6000);
    for (int threads : {2, 7}) {
        for (std::size_t block : {std::size_t{4096}, std::size_t{1} << 16}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(block));
            // Reads bring at most 1000 bytes, less than either size per worker, so a line can be
            // cut by the edge of a read as well as by that of a block.
            const Converted run2 = Convert(FormatNamed("geojson"), lines, false, threads, 1000, block);
            EXPECT_EQ(run2.output, whole.output);
            EXPECT_EQ(run2.outcome.report.records, 6000);
        }
    }
}

// GPX comes out as CSV rather than GPX. Skipped points and points outside the area are tallied
// separately, each tally with the line of its first case in the input.
TEST(Gpx, WaypointsRoutesAndTracksOfTwoSegments) {
    const Converted run = Convert(FormatNamed("gpx"), ReadFile(WGS84RD_GPX_FIXTURES "/track.gpx"));
    ASSERT_EQ(run.outcome.status, ConversionStatus::Converted) << run.said;
    EXPECT_EQ(run.output, ReadFile(WGS84RD_GPX_FIXTURES "/track.expected.csv"));
    EXPECT_EQ(run.outcome.report.records, 6);
    EXPECT_EQ(run.outcome.report.skipped.firstLine, 13);
    EXPECT_EQ(run.outcome.report.outsideArea.firstLine, 20);

    // The wpt element is never closed, so the parser fails, and the message must carry the line
    // number.
    const Converted notXml = Convert(FormatNamed("gpx"), "<gpx><wpt lat=\"52\" lon=\"5\"></gpx>");
    EXPECT_EQ(notXml.outcome.status, ConversionStatus::InputUnreadable);
    EXPECT_NE(notXml.said.find("not XML (line 1"), std::string::npos) << notXml.said;
    // Well-formed XML with another root gets its own message, so the user can tell a wrong kind of
    // file from a damaged one.
    const Converted notGpx = Convert(FormatNamed("gpx"), "<kml/>");
    EXPECT_NE(notGpx.said.find("not GPX"), std::string::npos) << notGpx.said;
    // The waypoint is recognised through its namespace prefix, although the root has none. Missing
    // name, time, ele, track and segment leave empty columns, lat and lon repeat the input's own
    // text, and lines end in CR LF.
    const Converted empty = Convert(FormatNamed("gpx"), "<gpx version=\"1.0\" xmlns:g=\"http://www.topografix.com/GPX/1/0\"><g:wpt lat=\"52.1551744\" lon=\"5.38720621\"/></gpx>");
    EXPECT_EQ(empty.output, "type,name,time,ele,lat,lon,track,segment,rd_x,rd_y\r\nwaypoint,,,,52.1551744,5.38720621,,,155000.000,463000.000\r\n");
}

}  // namespace
