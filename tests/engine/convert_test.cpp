#include "convert.h"
#include "coordinate_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Box {
    std::string caption;
    std::string text;
    NoticeIcon icon;
};

bool operator==(const Box& a, const Box& b) { return a.caption == b.caption && a.text == b.text && a.icon == b.icon; }
std::ostream& operator<<(std::ostream& os, const Box& b) { return os << "[" << b.caption << "] " << b.text; }

// Records every box in the order shown, as a person would see them.
class Recorder final : public Notifier {
public:
    void Show(const Notice& notice) override { boxes.push_back({notice.caption, notice.text, notice.icon}); }
    std::vector<Box> boxes;
};

const Box kDone{"Done!", "File Convert", NoticeIcon::Information};
const Box kOpenError{"Error!", "Error opening file", NoticeIcon::Exclamation};
const Box kWriteError{"Error!", "Error writing to file", NoticeIcon::Exclamation};
const Box kReadError{"Error!", "Error reading file", NoticeIcon::Exclamation};

class ConvertFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wgs84rd-convert-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    ConversionOutcome Convert(const std::string& input, const std::string& output, int threads = 2) {
        ConversionRequest request;
        request.inputPath = input.c_str();
        request.outputPath = output.c_str();
        request.threads = threads;
        return ConvertFiles(request, recorder);
    }

    fs::path dir_;
    Recorder recorder;
};

TEST_F(ConvertFilesTest, ConvertsAndSaysDone) {
    WriteFile(Path("in.csv"), "52.1551744,5.38720621,1\n52,5,2\r\n51,4,-3\n");
    ConversionOutcome outcome = Convert(Path("in.csv"), Path("out.txt"));
    EXPECT_EQ(outcome.status, ConversionStatus::Converted);
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kDone});
    EXPECT_EQ(ReadFile(Path("out.txt")),
              "154999.984375, 462999.968750, 1 \r\n"
              "128409.898438, 445806.281250, 2 \r\n"
              "57624.441406, 335406.625000, -3 \r\n");
    EXPECT_EQ(recordsRead, 3);
    EXPECT_EQ(coordinateTable.count, 3);
}

TEST_F(ConvertFilesTest, FalseOriginLineIsThirtyFourBytes) {
    // Find the input whose RD image is exactly x 155000, y 463000 by going
    // through the writer directly.
    CoordinateTable table;
    AllocateRecords(table, 1);
    table.records[0] = {155000.0f, 463000.0f, 7};
    table.count = 1;
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(WriteCoordinateFile(table, out, nullptr).written);
    std::rewind(out);
    char bytes[64] = {};
    std::size_t n = std::fread(bytes, 1, sizeof bytes, out);
    std::fclose(out);
    ReleaseRecords(table);
    EXPECT_EQ(std::string(bytes, n), "155000.000000, 463000.000000, 7 \r\n");
    EXPECT_EQ(n, 34u);
}

TEST_F(ConvertFilesTest, SkippedLinesAreCountedInTheDoneBox) {
    WriteFile(Path("in.csv"), "lat,lon,id\n52,5,1\n\n53\n   \n54,6,2\n");
    ConversionOutcome outcome = Convert(Path("in.csv"), Path("out.txt"));
    EXPECT_EQ(outcome.linesSkipped, 2);
    EXPECT_EQ(outcome.firstSkippedLine, 1);
    const Box done{"Done!", "File Convert\n\n2 line(s) skipped: no latitude and longitude (first: line 1)",
                   NoticeIcon::Information};
    EXPECT_EQ(recorder.boxes, std::vector<Box>{done});
    EXPECT_EQ(recordsRead, 2);
}

TEST_F(ConvertFilesTest, InputThatCannotBeOpenedChangesNothing) {
    WriteFile(Path("first.csv"), "52,5,1\n53,6,2\n");
    Convert(Path("first.csv"), Path("first.txt"));
    WriteFile(Path("out.txt"), "keep me");
    for (const std::string& input : {std::string(), Path("missing.csv"), dir_.string()}) {
        SCOPED_TRACE(input);
        recorder.boxes.clear();
        ConversionOutcome outcome = Convert(input, Path("out.txt"));
        EXPECT_EQ(outcome.status, ConversionStatus::InputOpenFailed);
        EXPECT_EQ(recorder.boxes, std::vector<Box>{kOpenError});
        EXPECT_EQ(recordsRead, 2);
        EXPECT_EQ(coordinateTable.count, 2);
        EXPECT_EQ(ReadFile(Path("out.txt")), "keep me");
    }
    EXPECT_FALSE(fs::exists(Path("never.txt")));
}

TEST_F(ConvertFilesTest, OutputThatCannotBeOpenedGetsOnlyItsBox) {
    WriteFile(Path("in.csv"), "52,5,1\n53,6,2\n54,7,3\n");
    for (const std::string& output : {std::string(), Path("no-such-folder/out.txt"), dir_.string()}) {
        SCOPED_TRACE(output);
        recorder.boxes.clear();
        ConversionOutcome outcome = Convert(Path("in.csv"), output);
        EXPECT_EQ(outcome.status, ConversionStatus::OutputWriteFailed);
        EXPECT_EQ(recorder.boxes, std::vector<Box>{kWriteError}) << "and no Done! box";
        EXPECT_EQ(recordsRead, 3) << "the input was read";
    }
    EXPECT_FALSE(fs::exists(Path("no-such-folder")));
}

TEST_F(ConvertFilesTest, FullDiskIsAWriteError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::string input;
    for (int i = 0; i < 200000; ++i) input += "52.1,5.2," + std::to_string(i) + "\n";
    WriteFile(Path("in.csv"), input);
    for (const std::string& lines : {Path("in.csv"), Path("small.csv")}) {
        WriteFile(Path("small.csv"), "52,5,1\n");  // small enough to sit in the stream's buffer until the close
        recorder.boxes.clear();
        EXPECT_EQ(Convert(lines, "/dev/full").status, ConversionStatus::OutputWriteFailed);
        EXPECT_EQ(recorder.boxes, std::vector<Box>{kWriteError});
    }
}

TEST_F(ConvertFilesTest, ReadErrorLeavesTheOutputAlone) {
    std::FILE* folder = std::fopen(dir_.string().c_str(), "rb");
    if (folder == nullptr) GTEST_SKIP() << "this platform does not open folders as streams";
    WriteFile(Path("out.txt"), "keep me");
    ConversionRequest request;
    request.inputPath = "folder";
    request.inputStream = folder;
    const std::string output = Path("out.txt");
    request.outputPath = output.c_str();
    ConversionOutcome outcome = ConvertFiles(request, recorder);
    std::fclose(folder);
    EXPECT_EQ(outcome.status, ConversionStatus::InputReadFailed);
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kReadError});
    EXPECT_EQ(ReadFile(output), "keep me");
    EXPECT_EQ(recordsRead, 0);
}

TEST_F(ConvertFilesTest, OutputOverTheInputAndOverALongerFile) {
    WriteFile(Path("data.csv"), "52,5,1\n53,6,2\n");
    Convert(Path("data.csv"), Path("data.csv"));
    EXPECT_EQ(ReadFile(Path("data.csv")), "128409.898438, 445806.281250, 1 \r\n196139.250000, 557178.875000, 2 \r\n");

    WriteFile(Path("long.txt"), std::string(10000, 'x'));
    WriteFile(Path("one.csv"), "53,6,2");
    Convert(Path("one.csv"), Path("long.txt"));
    EXPECT_EQ(ReadFile(Path("long.txt")), "196139.250000, 557178.875000, 2 \r\n");
}

TEST_F(ConvertFilesTest, EmptyInputGivesAnEmptyFile) {
    WriteFile(Path("empty.csv"), "");
    WriteFile(Path("out.txt"), "old");
    Convert(Path("empty.csv"), Path("out.txt"));
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kDone});
    EXPECT_TRUE(fs::exists(Path("out.txt")));
    EXPECT_EQ(fs::file_size(Path("out.txt")), 0u);
    EXPECT_EQ(recordsRead, 0);
}

TEST_F(ConvertFilesTest, ConvertButtonUsesThePathBuffers) {
    WriteFile(Path("in.csv"), "53,6,8\n");
    const std::string in = Path("in.csv"), out = Path("out.txt");
    ASSERT_LT(in.size(), kMaxPath);
    ASSERT_LT(out.size(), kMaxPath);
    std::strcpy(inputPath, in.c_str());
    std::strcpy(outputPath, out.c_str());
    ConvertFiles(recorder);
    EXPECT_EQ(recorder.boxes, std::vector<Box>{kDone});
    EXPECT_EQ(ReadFile(out), "196139.250000, 557178.875000, 8 \r\n");
    inputPath[0] = outputPath[0] = '\0';
}

}  // namespace
