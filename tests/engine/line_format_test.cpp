// The plain format: each reading rule on its own line, then whole inputs
// through the streaming converter, whose blocks and threads must change
// nothing.
#include "line_format.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "exact_decimal.h"
#include "line_parser.h"
#include "line_problems.h"
#include "memory_files.h"
#include "parallel.h"
#include "stream_converter.h"
#include "wide_line_check.h"

namespace {

using namespace std::string_literals;

// The values one converted line must give, as float because Parse reads into LineFields<float>.
struct Expected {
    float x;
    float y;
    std::int32_t z;
};

// What a text gives line by line. Blank lines show up in neither the records nor the skipped
// count, but they do advance the line number.
struct Parsed {
    std::vector<Expected> records;
    std::int64_t skipped = 0;
    std::int64_t firstSkipped = 0;  // 1-based, 0 none
};

// Walks a text as a single piece, without blocks or threads, so that a failure here points at the
// reading rules and not at the streaming. FindLineEnd gives both the end of the text to parse and
// the start of the next line; stepping to bounds.next is what carries the loop over CR, LF and CR
// LF alike.
Parsed Parse(const std::string& text) {
    Parsed parsed;
    std::int64_t line = 0;
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const LineBounds bounds = FindLineEnd(p, text.data() + text.size());
        ++line;
        // Made anew for each line, so a value from the line before cannot be mistaken for one
        // ParseLine has set.
        LineFields<float> fields;
        const LineKind kind = ParseLine(p, bounds.textLast, bounds.lineLast, nullptr, fields);
        if (kind == LineKind::Record) parsed.records.push_back({fields.first, fields.second, fields.z});
        // The increment stands behind the kind check, so only skipped lines reach it, and the old
        // value 0 marks the first of them.
        if (kind == LineKind::Skipped && parsed.skipped++ == 0) parsed.firstSkipped = line;
        p = bounds.next;
    }
    return parsed;
}

// An input with the records it must give and the number and first line of those skipped;
// firstSkipped is 0 when none is.
struct LineCase {
    const char* name;
    std::string input;
    std::vector<Expected> records;
    std::int64_t skipped;
    std::int64_t firstSkipped;
};

// Fields are divided at commas only, and a number ends where its text stops fitting: "52,1;5,3;7"
// has the fields 52, 1;5 and 3;7 and reads as 52, 1, 3. An empty field is passed over, so
// "52.0,,7" takes 7 as its second number and 0 as its integer, but a field of white space counts
// and fails the line. Two numbers make a record; a missing or unreadable integer merely becomes 0.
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
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(parsed.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            // Compared without tolerance: 5.21e1 must give the very float that the literal 52.1f
            // is.
            EXPECT_EQ(parsed.records[i].x, c.records[i].x) << "record " << i;
            EXPECT_EQ(parsed.records[i].y, c.records[i].y) << "record " << i;
            EXPECT_EQ(parsed.records[i].z, c.records[i].z) << "record " << i;
        }
        EXPECT_EQ(parsed.skipped, c.skipped);
        EXPECT_EQ(parsed.firstSkipped, c.firstSkipped);
    }
}

// The one-pass reader takes a line only in the shape it knows, and then
// reads what ParseLine reads; every other line is left to ParseLine.
TEST(ReadCommonLine, TakesTheCommonShapeOnlyAndReadsItAsParseLineDoes) {
    struct Case {
        const char* line;  // the line's bytes; padding is put around it
        bool taken;
    };
    // False means only that the fast reader declines, not that the line is bad: "52,4.5,1" is a
    // record to ParseLine. The digit limit counts both sides of the point, so 2 + 13 digits are
    // taken and 2 + 14 are not.
    const Case cases[] = {
        {"52.3439034,4.61239,3\n", true},
        {"52.3439034,4.61239,3\r\n", true},
        {"52.3439034,4.61239,3\r", true},
        {"5.1,6.2,12345678\n", true},
        {"123456.123456789,123.12345678901234,1\n", false},  // the line end lies past the window
        {"52.12345678901234,4.1,1\n", false},                 // 16 digits in a decimal
        {"52.1234567890123,4.1,1\n", true},                   // 15
        {"5.1,6.2,123456789\n", false},                       // nine digits in the integer
        {"5.1,6.2,007\n", true},                              // leading zeros: taken, written as 7
        {"5.1,6.2,0\n", true},
        {"52,4.5,1\n", false},                                // no point
        {"52.,4.5,1\n", false},
        {".5,4.5,1\n", false},
        {"-52.1,4.5,1\n", false},
        {"52.1,4.5\n", false},                                // no integer
        {"52.1,4.5,\n", false},
        {"52.1,4.5,1,2\n", false},
        {"52.1,,4.5,1\n", false},
        {"52.1.2,4.5,1\n", false},
        {"52.1 ,4.5,1\n", false},
        {"52.1,4.5,1 \n", false},
        {"52.1,4.5,1\t\n", false},
        {"52.1,4.5e1,1\n", false},
    };
    // Enough bytes on both sides that the reader's wide loads stay inside the text; a refusal in
    // this table therefore comes from the line's shape and not from its place.
    const std::string before(kCommonLineBefore, ' ');
    const std::string after(kCommonLineReach, ' ');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = before + c.line + after;
        const char* p = text.data() + before.size();
        const char* last = text.data() + text.size();
        CommonLine common;
        const bool taken = ReadCommonLine(text.data(), p, last, common);
        ASSERT_EQ(taken, c.taken);
        // Checked before the continue, so refused lines must show no difference either.
        EXPECT_EQ(WideLineDifference(text.data(), p, last), "");
        if (!taken) continue;
        // A taken line is read again by the slow path, and the two must agree on where the next
        // line starts and on all three values. The decimals are compared as exact doubles, made
        // from the digits and the number of them after the point: 52.3439034 is 523439034 with 7.
        const LineBounds bounds = FindLineEnd(p, last);
        EXPECT_EQ(common.next, bounds.next);
        LineFields<double> fields;
        ASSERT_EQ(ParseLine(p, bounds.textLast, bounds.lineLast, nullptr, fields), LineKind::Record);
        EXPECT_EQ(exact_decimal::DecimalToDouble(common.mantissa[0], common.fractionDigits[0]), fields.first);
        EXPECT_EQ(exact_decimal::DecimalToDouble(common.mantissa[1], common.fractionDigits[1]), fields.second);
        // The integer arrives in one of two forms: as ready text of zLength bytes, or, when that
        // length is 0, as a number in z. Either way it must be what the parsed value prints as, so
        // 007 has to come out as 7.
        if (common.zLength > 0)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&common.zText), common.zLength), std::to_string(fields.z));
        else
            EXPECT_EQ(common.z, fields.z);
    }
    // Too close to the piece's start or end for its loads: left to ParseLine.
    const std::string line = "52.1,4.5,1\n";
    const std::string text = before + line + after;
    CommonLine common;
    const char* p = text.data() + before.size();
    EXPECT_TRUE(ReadCommonLine(text.data(), p, p + kCommonLineReach, common));
    EXPECT_FALSE(ReadCommonLine(text.data() + 1, p, p + kCommonLineReach, common));
    EXPECT_FALSE(ReadCommonLine(text.data(), p, p + kCommonLineReach - 1, common));
}

// The outcome beside the bytes that reached the sink, so runs can be compared on both.
struct Streamed {
    ConversionOutcome outcome;
    std::string output;
};

// One streaming conversion from memory to memory. The pool gets the thread count, bytesPerWorker
// and readChunk move the places where the input is cut, and maxHeldLine limits how much of an
// overlong line is kept. Everything lives in this call, so runs share no state.
Streamed Stream(const std::string& input, int threads, std::size_t bytesPerWorker = kBytesPerWorker,
                std::size_t maxHeldLine = kMaxHeldLine, std::size_t readChunk = std::string::npos,
                bool longitudeFirst = false) {
    MemorySource source(input, readChunk);
    MemorySink sink;
    LineFormat format{LineFormat::DialogValues{}, longitudeFirst};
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
    // Reads of one and two bytes split the three-byte mark, which must be recognised all the same.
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
    // The output for latitude 52 and longitude 5 up to the integer, shared by the cases that
    // convert.
    const std::string kFive = "128409.898438, 445806.281250, ";
    // "52,5,2" and ten spaces fill the 16 bytes, so the 7,8,9 after them is dropped. In the last
    // case 5 + 4 + 7 characters end exactly at byte 16, and since the line ends there too, the
    // number is whole and kept; one that runs on past byte 16 is not used. Twenty spaces and an x
    // are skipped rather than blank, because the unheld rest is still searched for text.
    const std::vector<Case> cases = {
        {"rest ignored", "52,5,2" + std::string(10, ' ') + ",7,8,9,lots more", 1, 0, kFive + "2 \r\n"},
        {"z cut at the end is 0", "52,5,          2222", 1, 0, kFive + "0 \r\n"},
        {"longitude cut does not convert", "52,           5.00001", 0, 1, ""},
        {"blank held part, text after", std::string(20, ' ') + "x", 0, 1, ""},
        {"all blank", std::string(40, ','), 0, 0, ""},
        {"exactly what is held", "52,5,    1234567", 1, 0, kFive + "1234567 \r\n"},
    };
    for (const Case& c : cases) {
        // With an empty end the long line is the last one. Otherwise a short line follows, which
        // shows that reading resumes at the right byte after the dropped part, whichever line end
        // closes it.
        for (const char* end : {"\n", "\r\n", "\r", ""}) {
            // One and five bytes per worker are far less than a line, so the held part has to be
            // gathered over several blocks.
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

TEST(ConvertStream, LongitudeFirstIsTheFileWithItsTwoNumbersExchanged) {
    // Each input beside the same lines with the first two numbers written
    // the other way round: every byte of the output and every count alike.
    struct Case {
        const char* name;
        std::string longitudeFirst;
        std::string exchanged;
    };
    // The first two numbers are exchanged as fields, so leading commas, blanks and further fields
    // stay where they are. A line with one number or none is skipped in either order. For
    // "52.0,5.0,1" the longitude is 52 and the latitude 5, which lies outside the area both ways.
    const std::vector<Case> cases = {
        {"plain", "5.38720621,52.1551744,1\r\n4.8951679,52.3702157\n", "52.1551744,5.38720621,1\r\n52.3702157,4.8951679\n"},
        {"blanks, leading commas, extra fields", ",, 5.1 , 52.2 ,7,x\n", ",, 52.2 , 5.1 ,7,x\n"},
        {"skipped and blank lines stay so", "lon,lat\n\n5.0\n,,\n5.0,53.0,2", "lon,lat\n\n5.0\n,,\n53.0,5.0,2"},
        {"outside the area", "52.0,5.0,1\n", "5.0,52.0,1\n"},
        {"a saturated integer", "5,52,99999999999\n", "52,5,99999999999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exchanged order also runs with two threads and 8 bytes per worker against a plain
        // single-threaded run, so a line cut by a block edge must be exchanged properly too.
        const Streamed swapped = Stream(c.longitudeFirst, 2, 8, kMaxHeldLine, std::string::npos, true);
        const Streamed plain = Stream(c.exchanged, 1);
        EXPECT_EQ(swapped.output, plain.output);
        EXPECT_EQ(swapped.outcome.report.records, plain.outcome.report.records);
        EXPECT_EQ(swapped.outcome.report.skipped.count, plain.outcome.report.skipped.count);
        EXPECT_EQ(swapped.outcome.report.skipped.firstLine, plain.outcome.report.skipped.firstLine);
        EXPECT_EQ(swapped.outcome.report.outsideArea.count, plain.outcome.report.outsideArea.count);
        EXPECT_EQ(swapped.outcome.report.saturated.count, plain.outcome.report.saturated.count);
    }
}

TEST(ConvertStream, SameBytesAndLineNumbersWithAnyThreadCountAndBlockSize) {
    // Several blocks' worth of lines, with CR LF pairs falling on every
    // possible offset of the block and piece boundaries.
    constexpr int kLines = 300000;
    std::string input;
    std::int64_t junk = 0;
    for (int i = 0; i < kLines; ++i) {
        // For i = 12345 the line is "51.12345,4.5,12345" with CR LF. The growing number changes
        // the length of the lines, which moves their ends relative to the block edges.
        input += std::to_string(50 + i % 4) + "." + std::to_string(i) + "," + std::to_string(i % 7) + ".5," + std::to_string(i);
        input += (i % 3 == 0) ? "\r\n" : (i % 3 == 1 ? "\n" : "\r");
        if (i % 99991 == 5) {
            input += "junk\n";
            ++junk;
        }
    }
    // The single-threaded run is checked against known numbers first; the others are then only
    // compared with it.
    const Streamed one = Stream(input, 1);
    EXPECT_EQ(one.outcome.report.records, kLines);
    EXPECT_EQ(one.outcome.report.skipped.count, junk);
    EXPECT_EQ(one.outcome.report.skipped.firstLine, 7);
    struct Run {
        int threads;
        std::size_t bytesPerWorker;
        std::size_t readChunk;
    };
    // From two threads at the default size to one thread with blocks of 509 bytes, and once with
    // reads of 777 bytes. Sizes that are no multiple of a line's length make the cuts fall at
    // changing places within lines.
    for (const Run& run : {Run{2, kBytesPerWorker, std::string::npos}, Run{7, 4096, std::string::npos},
                           Run{3, 100000, 777}, Run{1, 509, std::string::npos}}) {
        SCOPED_TRACE(std::to_string(run.threads) + " threads, block " + std::to_string(run.bytesPerWorker));
        const Streamed many = Stream(input, run.threads, run.bytesPerWorker, kMaxHeldLine, run.readChunk);
        // The outputs run to megabytes, so they are compared as a bool; EXPECT_EQ would print both
        // on a mismatch.
        EXPECT_TRUE(many.output == one.output);
        // Line numbers must come out right although a block does not know by itself how many lines
        // went before it, and a CR LF divided between two blocks may count only once.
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
        // The input is 1,488,890 bytes long, so the source fails after about half a million, with
        // the conversion under way. The system's error number has to reach the outcome unchanged.
        source.failAt = input.size() / 3;
        MemorySink sink;
        LineFormat format{LineFormat::DialogValues{}};
        // Without a pool the conversion still has to work, so null is a valid argument.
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
        // Small blocks bring the first writes early, so that the sink's failure at 5000 comes
        // while most of the input is still unread.
        options.bytesPerWorker = 1000;
        const ConversionOutcome outcome = ConvertStream(source, format, sink, nullptr, options);
        EXPECT_EQ(outcome.status, ConversionStatus::OutputWriteFailed);
        EXPECT_EQ(outcome.systemError, ENOSPC);
        EXPECT_LT(outcome.bytesRead, input.size()) << "stops soon after the failure";
    }
}

}  // namespace

// Where the reads, the conversion and the writes run: an input that fits in
// one block on the calling thread, since starting threads would cost more
// than the work (one line, above all); the workers only for a block worth
// splitting; the reading and writing threads once a second block comes.
TEST(ConvertStream, ThreadsStartOnlyForAnInputOfMoreThanOneBlock) {
    // Source and sink in one object that passes the bytes on to the memory versions and notes
    // whether any call came from a thread other than its maker's.
    class ThreadNoting final : public ByteSource, public ByteSink {
    public:
        ThreadNoting(std::string input, std::size_t readChunk) : source_(std::move(input), readChunk) {}
        std::ptrdiff_t Read(char* into, std::size_t size, int& error) override {
            Note();
            return source_.Read(into, size, error);
        }
        bool Write(const char* data, std::size_t size, int& error) override {
            Note();
            return sink_.Write(data, size, error);
        }
        bool elsewhere = false;  // a read or write ran on another thread

    private:
        void Note() {
            if (std::this_thread::get_id() != caller_) elsewhere = true;
        }
        MemorySource source_;
        MemorySink sink_;
        // Taken when the object is made, so it must be made on the thread that calls
        // ConvertStream.
        std::thread::id caller_ = std::this_thread::get_id();
    };
    std::string large;
    while (large.size() < (std::size_t{2} << 20)) large += "52.1551744,5.38720621,1\n";
    const struct {
        const char* what;
        std::string input;
        std::size_t readChunk;  // the most a read brings, as from a pipe
        bool readsAndWritesElsewhere;
        int workers;  // 1, 0, or -1: as the blocks come (the pace of the reading thread)
    } cases[] = {
        {"one line", "52,5,1\n", std::string::npos, false, 0},
        {"one line from a pipe", "52,5,1\n", 7, false, 0},
        {"one line without its line end", "52,5,1", std::string::npos, false, 0},
        {"nothing", "", std::string::npos, false, 0},
        {"a few lines", large.substr(0, 5000), std::string::npos, false, 0},
        {"one block worth splitting", large.substr(0, 100000), std::string::npos, false, 1},
        {"many blocks", large, std::string::npos, true, 1},
        {"a pipe that keeps bringing bytes", large.substr(0, 300000), 65536, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same object is passed as source and as sink, so a single flag covers both
        // directions.
        ThreadNoting files(c.input, c.readChunk);
        LineFormat format{LineFormat::DialogValues{}};
        WorkerPool pool(8);
        StreamOptions options;
        options.bytesPerWorker = 32 * 1024;  // blocks of 256 KiB
        const ConversionOutcome outcome = ConvertStream(files, format, files, &pool, options);
        EXPECT_EQ(outcome.status, ConversionStatus::Converted);
        EXPECT_EQ(files.elsewhere, c.readsAndWritesElsewhere);
        // With -1 the number of started workers depends on how fast the reads come, so it is left
        // unchecked.
        if (c.workers >= 0) {
            EXPECT_EQ(pool.started() > 0, c.workers == 1);
        }
    }
}

// Read as bytes, UTF-16 would be lines of nothing, an empty output that
// looked like a success: it is refused before anything is written, however
// the first bytes arrive.
TEST(ConvertStream, RefusesUtf16BeforeWritingAnything) {
    // Both byte orders, with a mark and without; without one, only the zero bytes in alternate
    // places give the encoding away. The literals are split because an octal escape would take in
    // a digit after it: \0 directly before 5 would be a single character.
    for (const std::string& input : {"\xFF\xFE" "5\0" "2\0"s, "\xFE\xFF" "\0" "5"s, "5\0" "2\0" ",\0"s, "\0" "5\0" "2"s}) {
        // With one byte a read the first read shows too little to judge by, so the check must wait
        // for more bytes before anything is converted.
        for (std::size_t chunk : {std::size_t{1}, std::string::npos}) {
            SCOPED_TRACE(testing::PrintToString(input) + (chunk == 1 ? ", a byte a read" : ""));
            const Streamed s = Stream(input, 2, kBytesPerWorker, kMaxHeldLine, chunk);
            EXPECT_EQ(s.outcome.status, ConversionStatus::InputUnreadable);
            EXPECT_TRUE(IsLineProblem(s.outcome.problem, LineProblem::Utf16));
            EXPECT_EQ(s.output, "");
        }
    }
    // The check must not wait for a second byte that never comes: a single byte is an ordinary
    // short text.
    EXPECT_EQ(Stream("5", 1).outcome.status, ConversionStatus::Converted) << "one byte is no UTF-16";
}
