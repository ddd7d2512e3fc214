// The Convert command: what is read, what is written and put in place, and
// the boxes the user sees, in order, for each outcome.
#include "format_registry.h"
#include "convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "conversion_messages.h"
#include "coordinate_writer.h"
#include "memory_files.h"

namespace {

struct Box {
    std::string text;
    NoticeIcon icon;
};

bool operator==(const Box& a, const Box& b) { return a.text == b.text && a.icon == b.icon; }
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << (b.icon == NoticeIcon::Information ? "information" : "exclamation") << "] " << b.text;
}

// Records every box in the order shown, as a person would see them.
class Recorder final : public Notifier {
public:
    void Show(const Notice& notice) override { boxes.push_back({notice.text, notice.icon}); }
    std::vector<Box> boxes;
};

// A conversion without a word to say.
const Box kDone{"", NoticeIcon::Information};
const Box kOpenError{"Error opening file", NoticeIcon::Exclamation};
const Box kWriteError{"Error writing to file", NoticeIcon::Exclamation};
const Box kReadError{"Error reading file", NoticeIcon::Exclamation};

class ConvertFilesTest : public testing::Test {
protected:
    ConversionOutcome Convert(const char* input, const char* output, int threads = 2) {
        ConversionRequest request;
        request.inputPath = input;
        request.outputPath = output;
        request.options.threads = threads;
        return ConvertFiles(request, files, recorder);
    }

    MemoryFiles files;
    Recorder recorder;
};

TEST_F(ConvertFilesTest, ConvertsAndSaysDone) {
    files.files["in.csv"] = "52.1551744,5.38720621,1\n52,5,2\r\n51,4,-3\n";
    ConversionOutcome outcome = Convert("in.csv", "out.txt");
    EXPECT_EQ(outcome.status, ConversionStatus::Converted);
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kDone});
    EXPECT_EQ(files.files["out.txt"],
              "154999.984375, 462999.968750, 1 \r\n"
              "128409.898438, 445806.281250, 2 \r\n"
              "57624.441406, 335406.625000, -3 \r\n");
    EXPECT_EQ(outcome.report.records, 3);
}

// Written over its own input, a conversion would replace what it converts:
// refused before any output is made, under the input's own name or another.
TEST_F(ConvertFilesTest, OutputThatIsTheInputIsRefusedBeforeAnyOutputIsMade) {
    const std::string input = "52.1551744,5.38720621,1\n";
    files.files["in.csv"] = input;
    files.links["link.csv"] = "in.csv";
    for (const char* output : {"in.csv", "link.csv"}) {
        SCOPED_TRACE(output);
        recorder.boxes.clear();
        const ConversionOutcome outcome = Convert("in.csv", output);
        EXPECT_EQ(outcome.status, ConversionStatus::OutputIsInput);
        EXPECT_EQ(recorder.boxes, std::vector<Box>{kWriteError});
        EXPECT_EQ(FailureLine(Notice{&outcome, NoticeIcon::Exclamation, "Error writing to file", output}),
                  std::string("Error writing to file: ") + output + " is the input file, which would be lost");
        EXPECT_EQ(files.outputsCreated, 0);
        EXPECT_EQ(files.files["in.csv"], input);
    }
    EXPECT_EQ(Convert("in.csv", "out.txt").status, ConversionStatus::Converted);
}

TEST(FormatRecordLine, FalseOriginLineIsThirtyFourBytes) {
    char bytes[kMaxLineLength + kFormatSlack];
    const char* end = FormatRecordLine({155000.0f, 463000.0f, 7}, bytes);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(end - bytes)), "155000.000000, 463000.000000, 7 \r\n");
}

TEST_F(ConvertFilesTest, EachWarningIsAParagraphOfTheDoneBox) {
    files.files["in.csv"] =
        "lat,lon,id\n52,5,1\n\n53\n   \n"  // a header and a lone number are skipped, blank lines are not
        "48.85,2.35,2\n"                     // Paris: outside the area
        "52,5,99999999999\n"                 // z saturated
        "52,5,-99999999999\n";
    ConversionOutcome outcome = Convert("in.csv", "out.txt");
    EXPECT_EQ(outcome.report.skipped.count, 2);
    EXPECT_EQ(outcome.report.skipped.firstLine, 1);
    const Box done{"2 line(s) skipped: no latitude and longitude (first: line 1)\n\n"
                   "1 record(s) outside the area the conversion holds for (latitude 50 to 56, longitude 2 to 8; "
                   "first: line 6)\n\n"
                   "2 integer(s) beyond the 32-bit range written as the nearest (first: line 7)",
                   NoticeIcon::Information};
    EXPECT_EQ(recorder.boxes, std::vector<Box>{done});
    EXPECT_EQ(outcome.report.records, 4);
}

TEST_F(ConvertFilesTest, AreaEdgesAndTheIntegerEndsAreNoWarning) {
    files.files["in.csv"] = "50,2,2147483647\n56,8,-2147483648\n";
    Convert("in.csv", "out.txt");
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kDone});
}

TEST_F(ConvertFilesTest, InputThatCannotBeOpenedChangesNothing) {
    files.files["first.csv"] = "52,5,1\n53,6,2\n";
    Convert("first.csv", "first.txt");
    files.files["out.txt"] = "keep me";
    recorder.boxes.clear();
    ConversionOutcome outcome = Convert("missing.csv", "out.txt");
    EXPECT_EQ(outcome.status, ConversionStatus::InputOpenFailed);
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kOpenError});
    EXPECT_EQ(outcome.report.records, 0) << "no count of the conversion before";
    EXPECT_EQ(files.files["out.txt"], "keep me");
    EXPECT_EQ(files.outputsCreated, 1);
}

TEST_F(ConvertFilesTest, WriteFailuresGetOnlyTheirBoxAndLeaveTheOutput) {
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "52.1,5.2," + std::to_string(i) + "\n";
    files.files["in.csv"] = input;
    files.files["small.csv"] = "52,5,1\n";
    struct Case {
        const char* name;
        const char* input;
        int refuseCreate;
        std::size_t failWriteAt;
        int failCommit;
        const char* kept;  // the whole output left in another file, or ""
        const char* keptSentence;
    };
    for (const Case& c :
         {Case{"cannot create", "in.csv", EACCES, std::string::npos, 0, "", ""},
          Case{"disk full on the way", "in.csv", 0, 1000000, 0, "", ""},
          Case{"rename or close fails", "small.csv", 0, std::string::npos, EIO, "", ""},
          Case{"the copy into place fails", "small.csv", 0, std::string::npos, ENOSPC, "out.txt.kept",
               "The whole output is in out.txt.kept; out.txt may hold only part of it."}}) {
        SCOPED_TRACE(c.name);
        files.files["out.txt"] = "keep me";
        files.refuseCreate = c.refuseCreate;
        files.failWriteAt = c.failWriteAt;
        files.failCommit = c.failCommit;
        files.keptOnFailedCommit = c.kept;
        recorder.boxes.clear();
        const ConversionOutcome outcome = Convert(c.input, "out.txt");
        EXPECT_EQ(outcome.status, ConversionStatus::OutputWriteFailed);
        EXPECT_EQ(outcome.keptCopy, c.kept);
        EXPECT_EQ(KeptCopySentence(outcome, "out.txt"), c.keptSentence);
        EXPECT_EQ(recorder.boxes, std::vector<Box>{kWriteError}) << "and no Done! box";
        EXPECT_EQ(files.files["out.txt"], "keep me");
    }
}

TEST_F(ConvertFilesTest, ReadErrorLeavesTheOutputAlone) {
    std::string input;
    for (int i = 0; i < 300000; ++i) input += "52.1,5.2," + std::to_string(i) + "\n";
    files.files["in.csv"] = input;
    files.files["out.txt"] = "keep me";
    for (std::size_t failAt : {std::size_t{0}, input.size() / 2}) {
        SCOPED_TRACE(failAt);
        files.failReadAt = failAt;
        recorder.boxes.clear();
        ConversionOutcome outcome = Convert("in.csv", "out.txt");
        EXPECT_EQ(outcome.status, ConversionStatus::InputReadFailed);
        EXPECT_EQ(recorder.boxes, std::vector<Box>{kReadError});
        EXPECT_EQ(files.files["out.txt"], "keep me");
        EXPECT_EQ(outcome.report.records, 0);
    }
}

TEST_F(ConvertFilesTest, ACancelledConversionLeavesTheOutput) {
    std::string input;
    for (int i = 0; i < 300000; ++i) input += "52.1,5.2," + std::to_string(i) + "\n";
    files.files["in.csv"] = input;
    files.files["out.txt"] = "keep me";
    ConversionRequest request;
    request.inputPath = "in.csv";
    request.outputPath = "out.txt";
    request.stream.cancelled = [] { return true; };
    const ConversionOutcome outcome = ConvertFiles(request, files, recorder);
    EXPECT_EQ(outcome.status, ConversionStatus::Cancelled);
    EXPECT_EQ(outcome.report.records, 0);
    EXPECT_EQ(files.files["out.txt"], "keep me");
}

TEST_F(ConvertFilesTest, EmptyInputGivesAnEmptyFile) {
    files.files["empty.csv"] = "";
    files.files["out.txt"] = "old";
    EXPECT_EQ(Convert("empty.csv", "out.txt").report.records, 0);
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kDone});
    EXPECT_EQ(files.files["out.txt"], "");
}

// Asked to, a conversion that converts nothing fails and keeps the output
// as it was, in either format; one record is enough to convert.
TEST_F(ConvertFilesTest, NothingConvertedFailsWhenAskedAndKeepsTheOutput) {
    struct Case {
        const char* name;
        const char* input;
        FormatKind format;
        ConversionStatus status;
        std::int64_t skipped;
    };
    const Case cases[] = {
        {"empty, plain", "", FormatKind{}, ConversionStatus::NothingConverted, 0},
        {"empty, CSV", "", FormatNamed("csv"), ConversionStatus::NothingConverted, 0},
        {"addresses, plain", "Dorpsstraat 1, Utrecht\nKerkweg 2, Gouda\n", FormatKind{},
         ConversionStatus::NothingConverted, 2},
        {"no positions in the rows, CSV", "lat;lon\nnoord;oost\n", FormatNamed("csv"),
         ConversionStatus::NothingConverted, 1},
        // A program file is refused for what it is before any of it is read as lines.
        {"binary, plain", "\x7f" "ELF\x02\x01\x01\0\0\0\0\0", FormatKind{},
         ConversionStatus::InputUnreadable, 0},
        {"one record among the skipped", "naam\n52,5,1\nnaam\n", FormatKind{}, ConversionStatus::Converted, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.files["in.txt"] = c.input;
        files.files["out.txt"] = "old";
        ConversionRequest request;
        request.inputPath = "in.txt";
        request.outputPath = "out.txt";
        request.options.format = c.format;
        request.nothingConvertedFails = true;
        recorder.boxes.clear();
        const ConversionOutcome outcome = ConvertFiles(request, files, recorder);
        EXPECT_EQ(outcome.status, c.status) << recorder.boxes.front();
        EXPECT_EQ(outcome.report.skipped.count, c.skipped);
        if (c.status != ConversionStatus::Converted) {
            EXPECT_EQ(files.files["out.txt"], "old");
            EXPECT_EQ(recorder.boxes.front().icon, NoticeIcon::Exclamation);
        } else {
            EXPECT_NE(files.files["out.txt"], "old");
        }
    }
}


}  // namespace

// Two conversions at once, as the Python package runs them with the
// interpreter lock released: each outcome is its own. One thread converts
// while the other fails to open its input, again and again; a count kept
// anywhere but in the outcome would leak from one into the other.
TEST(ConvertFilesOnTwoThreads, EachOutcomeIsItsOwn) {
    class Silent final : public Notifier {
    public:
        void Show(const Notice&) override {}
    };
    std::string input;
    for (int i = 0; i < 20000; ++i) input += "52.1,5.2," + std::to_string(i) + "\n";
    auto convert = [&](std::string& output) {
        MemoryFiles files;
        files.files["in.csv"] = input;
        ConversionRequest request;
        request.inputPath = "in.csv";
        request.outputPath = "out.txt";
        request.options.threads = 2;
        Silent silent;
        const std::int64_t records = ConvertFiles(request, files, silent).report.records;
        output = files.files["out.txt"];
        return records;
    };
    std::string expected;
    ASSERT_EQ(convert(expected), 20000);

    constexpr int kRounds = 20;
    std::vector<std::int64_t> converted, failed;
    std::vector<bool> sameOutput;
    std::thread converting([&] {
        for (int round = 0; round < kRounds; ++round) {
            std::string output;
            converted.push_back(convert(output));
            sameOutput.push_back(output == expected);
        }
    });
    std::thread failing([&] {
        for (int round = 0; round < kRounds * 50; ++round) {
            MemoryFiles files;
            ConversionRequest request;
            request.inputPath = "missing.csv";
            request.outputPath = "out.txt";
            request.options.threads = 1;
            Silent silent;
            const ConversionOutcome outcome = ConvertFiles(request, files, silent);
            failed.push_back(outcome.status == ConversionStatus::InputOpenFailed ? outcome.report.records : -1);
        }
    });
    converting.join();
    failing.join();
    EXPECT_EQ(converted, std::vector<std::int64_t>(kRounds, 20000));
    EXPECT_EQ(sameOutput, std::vector<bool>(kRounds, true));
    EXPECT_EQ(failed, std::vector<std::int64_t>(kRounds * 50, 0));
}
