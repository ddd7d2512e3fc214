// The plain format: each reading rule on its own line, then whole inputs
// through the streaming converter, whose blocks and threads must change
// nothing.
#include "line_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_parser.h"
#include "memory_files.h"
#include "parallel.h"
#include "stream_converter.h"

namespace {

using namespace std::string_literals;

struct Expected {
    float x;
    float y;
    std::int32_t z;
};

struct Parsed {
    std::vector<Expected> records;
    std::int64_t skipped = 0;
    std::int64_t firstSkipped = 0;  // 1-based, 0 none
};

Parsed Parse(const std::string& text) {
    Parsed parsed;
    std::int64_t line = 0;
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const LineBounds bounds = FindLineEnd(p, text.data() + text.size());
        ++line;
        LineFields<float> fields;
        const LineKind kind = ParseLine(p, bounds.textLast, bounds.lineLast, nullptr, fields);
        if (kind == LineKind::Record) parsed.records.push_back({fields.first, fields.second, fields.z});
        if (kind == LineKind::Skipped && parsed.skipped++ == 0) parsed.firstSkipped = line;
        p = bounds.next;
    }
    return parsed;
}

struct LineCase {
    const char* name;
    std::string input;
    std::vector<Expected> records;
    std::int64_t skipped;
    std::int64_t firstSkipped;
};

const std::vector<LineCase>& LineCases() {
    static const std::vector<LineCase> cases = {
        {"plain", "52.0,5.0,7\n", {{52, 5, 7}}, 0, 0},
        {"spaces after commas", "52.0, 5.0, 7\n", {{52, 5, 7}}, 0, 0},
        {"CR LF", "52.0,5.0,7\r\n53,6,8\r\n", {{52, 5, 7}, {53, 6, 8}}, 0, 0},
        {"lone CR line ends", "52.0,5.0,7\r53,6,8\r", {{52, 5, 7}, {53, 6, 8}}, 0, 0},
        {"mixed line ends", "1,2,3\r\n4,5,6\n7,8,9\r10,11,12", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, 0, 0},
        {"last line without line end", "52.0,5.0,7\n53.0,6.0,8", {{52, 5, 7}, {53, 6, 8}}, 0, 0},
        {"blank lines are not remarked", "\n\r\n  \t\n,,, ,\n\v\f\n", {}, 0, 0},
        {"header line is skipped", "lat,lon,id\n52,5,1\n", {{52, 5, 1}}, 1, 1},
        {"z missing or not a number is 0", "52.0,5.0\n52.0,5.0,abc\n52.0,5.0, \n", {{52, 5, 0}, {52, 5, 0}, {52, 5, 0}}, 0, 0},
        {"nothing carries over from the line before", "52,5,7\n53\n54,,\n", {{52, 5, 7}}, 2, 2},
        {"letter ends a number, incomplete exponent does not convert", "52.0N,5.0E,7\n", {}, 1, 1},
        {"first field not a number", "abc,5.0,7\n", {}, 1, 1},
        {"empty fields do not count", "52.0,,5.0,7\n,52.0,5.0,7,\n", {{52, 5, 7}, {52, 5, 7}}, 0, 0},
        {"two commas then the integer", "52.0,,7\n", {{52, 7, 0}}, 0, 0},
        {"white-space field does not convert", "52.0, ,7\n", {}, 1, 1},
        {"quoted values", "\"52.0\",\"5.0\",\"7\"\n", {}, 1, 1},
        {"decimal commas and semicolons", "52,1;5,3;7\n", {{52, 1, 3}}, 0, 0},
        {"tabs are part of a field", "52.0\t5.0\t7\n", {}, 1, 1},
        {"integer field", "52.0,5.0,7.9\n52.0,5.0,-7\n5.21e1,5.0,7\n", {{52, 5, 7}, {52, 5, -7}, {52.1f, 5, 7}}, 0, 0},
        {"fields after the third", "52.0,5.0,7,8,9\n", {{52, 5, 7}}, 0, 0},
        {"zero byte ends the text", "52.0,5.0\0,7\n"s, {{52, 5, 0}}, 0, 0},
        {"zero byte alone is not blank", "\0\n1,2,3\n"s, {{1, 2, 3}}, 1, 1},
        {"CR inside a line ends it", "52.0,5.0\r,7\n", {{52, 5, 0}}, 1, 2},
        {"integer out of range saturates", "1,2,99999999999\n1,2,-99999999999\n", {{1, 2, 2147483647}, {1, 2, -2147483647 - 1}}, 0, 0},
        {"a huge exponent after many digits", "1" + std::string(200000, '0') + "e-1000000,5,1\n", {{0, 5, 1}}, 0, 0},
    };
    return cases;
}

TEST(ParseLine, EachRuleOnItsOwn) {
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.input);
        ASSERT_EQ(parsed.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(parsed.records[i].x, c.records[i].x) << "record " << i;
            EXPECT_EQ(parsed.records[i].y, c.records[i].y) << "record " << i;
            EXPECT_EQ(parsed.records[i].z, c.records[i].z) << "record " << i;
        }
        EXPECT_EQ(parsed.skipped, c.skipped);
        EXPECT_EQ(parsed.firstSkipped, c.firstSkipped);
    }
}

struct Streamed {
    ConversionOutcome outcome;
    std::string output;
};

Streamed Stream(const std::string& input, int threads, std::size_t bytesPerWorker = kBytesPerWorker,
                std::size_t maxHeldLine = kMaxHeldLine, std::size_t readChunk = std::string::npos) {
    MemorySource source(input, readChunk);
    MemorySink sink;
    LineFormat format{LineFormat::DialogValues{}};
    WorkerPool pool(threads);
    StreamOptions options;
    options.bytesPerWorker = bytesPerWorker;
    options.maxHeldLine = maxHeldLine;
    Streamed streamed;
    streamed.outcome = ConvertStream(source, format, sink, &pool, options);
    streamed.output = sink.bytes;
    return streamed;
}

TEST(ConvertStream, SkipsAUtf8ByteOrderMarkAtTheStartOnly) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::string::npos}) {
        const Streamed s = Stream("\xEF\xBB\xBF" "52,5,1\n\xEF\xBB\xBF" "53,6,2\n", 1, 4, 64, chunk);
        EXPECT_EQ(s.outcome.report.records, 1);
        EXPECT_EQ(s.outcome.report.skipped.count, 1);
        EXPECT_EQ(s.outcome.report.skipped.firstLine, 2);
    }
    EXPECT_EQ(Stream("\xEF\xBB", 1).outcome.report.skipped.count, 1) << "half a mark is text";
}

TEST(ConvertStream, LinesLongerThanWhatIsHeldAreReadAsTheirFirstPart) {
    // With 16 bytes held of a line: fields within them count, a number cut
    // at the 16th byte does not, and what follows only decides blank or not.
    struct Case {
        const char* name;
        std::string line;
        std::int64_t records;
        std::int64_t skipped;
        std::string output;
    };
    const std::string kFive = "128409.898438, 445806.281250, ";
    const std::vector<Case> cases = {
        {"rest ignored", "52,5,2" + std::string(10, ' ') + ",7,8,9,lots more", 1, 0, kFive + "2 \r\n"},
        {"z cut at the end is 0", "52,5,          2222", 1, 0, kFive + "0 \r\n"},
        {"longitude cut does not convert", "52,           5.00001", 0, 1, ""},
        {"blank held part, text after", std::string(20, ' ') + "x", 0, 1, ""},
        {"all blank", std::string(40, ','), 0, 0, ""},
        {"exactly what is held", "52,5,    1234567", 1, 0, kFive + "1234567 \r\n"},
    };
    for (const Case& c : cases) {
        for (const char* end : {"\n", "\r\n", "\r", ""}) {
            for (std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
                const bool last = *end == '\0';
                const Streamed s = Stream(c.line + end + (last ? "" : "52,5,3\n"), 2, block, 16);
                EXPECT_EQ(s.outcome.status, ConversionStatus::Converted);
                EXPECT_EQ(s.outcome.report.lines, last ? 1 : 2);
                EXPECT_EQ(s.outcome.report.records, c.records + (last ? 0 : 1));
                EXPECT_EQ(s.outcome.report.skipped.count, c.skipped);
                EXPECT_EQ(s.output, c.output + (last ? "" : kFive + "3 \r\n"));
            }
        }
    }
}

TEST(ConvertStream, SameBytesAndLineNumbersWithAnyThreadCountAndBlockSize) {
    // Several blocks' worth of lines, with CR LF pairs falling on every
    // possible offset of the block and piece boundaries.
    constexpr int kLines = 300000;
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
    const Streamed one = Stream(input, 1);
    EXPECT_EQ(one.outcome.report.records, kLines);
    EXPECT_EQ(one.outcome.report.skipped.count, junk);
    EXPECT_EQ(one.outcome.report.skipped.firstLine, 7);
    struct Run {
        int threads;
        std::size_t bytesPerWorker;
        std::size_t readChunk;
    };
    for (const Run& run : {Run{2, kBytesPerWorker, std::string::npos}, Run{7, 4096, std::string::npos},
                           Run{3, 100000, 777}, Run{1, 509, std::string::npos}}) {
        SCOPED_TRACE(std::to_string(run.threads) + " threads, block " + std::to_string(run.bytesPerWorker));
        const Streamed many = Stream(input, run.threads, run.bytesPerWorker, kMaxHeldLine, run.readChunk);
        EXPECT_TRUE(many.output == one.output);
        EXPECT_EQ(many.outcome.report.lines, one.outcome.report.lines);
        EXPECT_EQ(many.outcome.report.skipped.firstLine, one.outcome.report.skipped.firstLine);
        EXPECT_EQ(many.outcome.report.outsideArea.count, one.outcome.report.outsideArea.count);
        EXPECT_EQ(many.outcome.report.outsideArea.firstLine, one.outcome.report.outsideArea.firstLine);
    }
}

TEST(ConvertStream, ReadErrorAndWriteErrorStopTheConversion) {
    std::string input;
    for (int i = 0; i < 100000; ++i) input += "52.1,5.2," + std::to_string(i) + "\n";
    {
        MemorySource source(input);
        source.failAt = input.size() / 3;
        MemorySink sink;
        LineFormat format{LineFormat::DialogValues{}};
        const ConversionOutcome outcome = ConvertStream(source, format, sink, nullptr, StreamOptions{});
        EXPECT_EQ(outcome.status, ConversionStatus::InputReadFailed);
        EXPECT_EQ(outcome.systemError, EIO);
    }
    {
        MemorySource source(input);
        MemorySink sink;
        sink.failAt = 5000;
        LineFormat format{LineFormat::DialogValues{}};
        StreamOptions options;
        options.bytesPerWorker = 1000;
        const ConversionOutcome outcome = ConvertStream(source, format, sink, nullptr, options);
        EXPECT_EQ(outcome.status, ConversionStatus::OutputWriteFailed);
        EXPECT_EQ(outcome.systemError, ENOSPC);
        EXPECT_LT(outcome.bytesRead, input.size()) << "stops soon after the failure";
    }
}

}  // namespace
