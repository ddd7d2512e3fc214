/*
 * Checks the reading of coordinate lines at two levels. Small texts go straight through ParseLines
 * into an array, which tests the rules for a single line. Whole inputs go through a temporary
 * stream and ReadCoordinateFile into a CoordinateTable, where block limits, long lines and threads
 * must not change records or line numbers. The two levels count differently: ParseLines gives the
 * first skipped line from 0 with -1 for none, ReadCoordinateFile gives it from 1. The stream tests
 * also check the global recordsRead against the table, and each table is released after its
 * contents were copied or checked.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "parallel.h"

namespace {

using namespace std::string_literals;

struct Expected {
    float x;
    float y;
    std::int32_t z;
};

// Lets EXPECT_EQ compare a record with an Expected directly. The floats are compared exactly, so a
// value that is only close fails.
bool operator==(const CoordinateRecord& a, const Expected& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

struct Parsed {
    std::vector<CoordinateRecord> records;
    ChunkResult result;
};

// ParseLines gets a bare pointer and no capacity, so the array must be large enough beforehand.
// MaxRecordsIn supplies that bound from the byte count, and the vector is cut to the records
// really written afterwards.
Parsed Parse(const std::string& text) {
    Parsed parsed;
    parsed.records.resize(static_cast<std::size_t>(MaxRecordsIn(static_cast<std::int64_t>(text.size()))));
    parsed.result = ParseLines(text.data(), text.data() + text.size(), parsed.records.data());
    parsed.records.resize(static_cast<std::size_t>(parsed.result.records));
    return parsed;
}

struct LineCase {
    const char* name;
    std::string input;
    std::vector<Expected> records;
    std::int64_t skipped;
    std::int64_t firstSkipped;  // 0-based, -1 none
};

const std::vector<LineCase>& LineCases() {
    static const std::vector<LineCase> cases = {
        {"plain", "52.0,5.0,7\n", {{52, 5, 7}}, 0, -1},
        {"spaces after commas", "52.0, 5.0, 7\n", {{52, 5, 7}}, 0, -1},
        {"CR LF", "52.0,5.0,7\r\n53,6,8\r\n", {{52, 5, 7}, {53, 6, 8}}, 0, -1},
        {"lone CR line ends", "52.0,5.0,7\r53,6,8\r", {{52, 5, 7}, {53, 6, 8}}, 0, -1},
        {"mixed line ends", "1,2,3\r\n4,5,6\n7,8,9\r10,11,12", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, 0, -1},
        {"last line without line end", "52.0,5.0,7\n53.0,6.0,8", {{52, 5, 7}, {53, 6, 8}}, 0, -1},
        {"only a line without line end", "52.0,5.0,7", {{52, 5, 7}}, 0, -1},
        {"blank lines are not remarked", "\n\r\n  \t\n,,, ,\n\v\f\n", {}, 0, -1},
        {"header line is skipped", "lat,lon,id\n52,5,1\n", {{52, 5, 1}}, 1, 0},
        {"z missing or not a number is 0", "52.0,5.0\n52.0,5.0,abc\n52.0,5.0, \n", {{52, 5, 0}, {52, 5, 0}, {52, 5, 0}}, 0, -1},
        {"nothing carries over from the line before", "52,5,7\n53\n54,,\n", {{52, 5, 7}}, 2, 1},
        {"letter ends a number, incomplete exponent does not convert", "52.0N,5.0E,7\n", {}, 1, 0},
        {"first field not a number", "abc,5.0,7\n", {}, 1, 0},
        {"empty fields do not count", "52.0,,5.0,7\n,52.0,5.0,7,\n", {{52, 5, 7}, {52, 5, 7}}, 0, -1},
        {"comma runs around spaced fields", ",,52.0,, 5.0 ,7,,\n", {{52, 5, 7}}, 0, -1},
        {"two commas then the integer", "52.0,,7\n", {{52, 7, 0}}, 0, -1},
        {"white-space field does not convert", "52.0, ,7\n", {}, 1, 0},
        {"quoted values", "\"52.0\",\"5.0\",\"7\"\n", {}, 1, 0},
        {"decimal commas and semicolons", "52,1;5,3;7\n", {{52, 1, 3}}, 0, -1},
        {"tabs are part of a field", "52.0\t5.0\t7\n", {}, 1, 0},
        {"integer field", "52.0,5.0,7.9\n52.0,5.0,-7\n5.21e1,5.0,7\n", {{52, 5, 7}, {52, 5, -7}, {52.1f, 5, 7}}, 0, -1},
        {"fields after the third", "52.0,5.0,7,8,9\n", {{52, 5, 7}}, 0, -1},
        {"zero byte ends the text", "52.0,5.0\0,7\n"s, {{52, 5, 0}}, 0, -1},
        {"zero byte alone is not blank", "\0\n1,2,3\n"s, {{1, 2, 3}}, 1, 0},
        {"byte 255 is data", "\xFF\n1,2,3\xFF\n"s, {{1, 2, 3}}, 1, 0},
        {"CR inside a line ends it", "52.0,5.0\r,7\n", {{52, 5, 0}}, 1, 1},
        {"empty input", "", {}, 0, -1},
        {"integer out of range saturates", "1,2,99999999999\n1,2,-99999999999\n", {{1, 2, 2147483647}, {1, 2, -2147483647 - 1}}, 0, -1},
    };
    return cases;
}

TEST(ParseLines, EachLineOnItsOwn) {
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.input);
        // Must stop the test on a mismatch, as the loop below reads both vectors up to the
        // expected size.
        ASSERT_EQ(parsed.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) EXPECT_EQ(parsed.records[i], c.records[i]) << "record " << i;
        EXPECT_EQ(parsed.result.skipped, c.skipped);
        EXPECT_EQ(parsed.result.firstSkipped, c.firstSkipped);
    }
}

// The whole reading stage on a stream, where blocks and threads come in.
struct StreamRead {
    std::vector<CoordinateRecord> records;
    ReadOutcome outcome;
};

// Takes the input through a real stream, then copies the records out, because the table's storage
// is gone after ReleaseRecords.
StreamRead ReadStream(const std::string& bytes, int threads) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Needed twice over: the stream stands at its end after the write, and C requires a
    // repositioning between writing and reading the same stream.
    std::rewind(stream);
    CoordinateTable table;
    WorkerPool pool(threads);
    StreamRead read;
    read.outcome = ReadCoordinateFile(stream, table, &pool);
    std::fclose(stream);
    read.records.assign(table.records, table.records + table.count);
    EXPECT_EQ(recordsRead, table.count);
    ReleaseRecords(table);
    return read;
}

TEST(ReadCoordinateFile, SkipsAUtf8ByteOrderMarkAtTheStartOnly) {
    StreamRead read = ReadStream("\xEF\xBB\xBF" "52,5,1\n\xEF\xBB\xBF" "53,6,2\n", 1);
    EXPECT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.outcome.skipped, 1);
    EXPECT_EQ(read.outcome.firstSkippedLine, 2);
}

TEST(ReadCoordinateFile, LongLinesStayOneLine) {
    // A first field far longer than any block, then ordinary lines.
    std::string longField = "52." + std::string(5u << 20, '0') + "1";
    std::string input = longField + ",5,1\n" + std::string(3000, 'x') + "\n53,6,2\n";
    for (int threads : {1, 3}) {
        StreamRead read = ReadStream(input, threads);
        EXPECT_EQ(read.records.size(), 2u);
        // If the long line were cut at a block limit, its parts would count as lines of their own,
        // and both this count and the skipped line's number 2 would be too high.
        EXPECT_EQ(read.outcome.lines, 3);
        EXPECT_EQ(read.outcome.skipped, 1);
        EXPECT_EQ(read.outcome.firstSkippedLine, 2);
    }
}

TEST(ReadCoordinateFile, SameRecordsAndLineNumbersWithAnyThreadCount) {
    // Several blocks' worth of lines, with CR LF pairs falling on every
    // possible offset of the block and piece boundaries.
    constexpr int kLines = 1000000;
    std::string input;
    std::int64_t junk = 0;
    for (int i = 0; i < kLines; ++i) {
        input += std::to_string(50 + i % 4) + "." + std::to_string(i) + "," + std::to_string(i % 7) + ".5," + std::to_string(i);
        input += (i % 3 == 0) ? "\r\n" : (i % 3 == 1 ? "\n" : "\r");
        if (i % 99991 == 5) {
            input += "junk\n";
            ++junk;
        }
    }
    StreamRead one = ReadStream(input, 1);
    ASSERT_EQ(one.records.size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(one.outcome.skipped, junk);
    EXPECT_EQ(one.outcome.firstSkippedLine, 7);
    for (int threads : {2, 7}) {
        SCOPED_TRACE(threads);
        StreamRead many = ReadStream(input, threads);
        // Ends the test before the loop can index past the shorter vector.
        ASSERT_EQ(many.records.size(), one.records.size());
        for (std::size_t i = 0; i < one.records.size(); ++i)
            ASSERT_TRUE(many.records[i].x == one.records[i].x && many.records[i].y == one.records[i].y &&
                        many.records[i].z == one.records[i].z)
                << "record " << i;
        EXPECT_EQ(many.outcome.skipped, one.outcome.skipped);
        EXPECT_EQ(many.outcome.firstSkippedLine, one.outcome.firstSkippedLine);
        EXPECT_EQ(many.outcome.lines, one.outcome.lines);
    }
}

TEST(ReadCoordinateFile, ReadErrorEmptiesTheTable) {
    // Reading a folder as a stream fails after the open succeeded.
    std::FILE* folder = std::fopen(".", "rb");
    if (folder == nullptr) GTEST_SKIP() << "this platform does not open folders as streams";
    CoordinateTable table;
    // The table starts with room for one record and a count of 1, so the zero expected below can
    // only come from the failed read clearing it.
    AllocateRecords(table, 1);
    table.count = 1;
    ReadOutcome outcome = ReadCoordinateFile(folder, table, nullptr);
    std::fclose(folder);
    EXPECT_EQ(outcome.status, ReadStatus::ReadFailed);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(recordsRead, 0);
    ReleaseRecords(table);
}

}  // namespace
