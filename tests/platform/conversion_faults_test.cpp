// Whole conversions on real files with one system call failing, put in
// through the calls these files are given: what the user is told, and
// that the output that was there stays as it was with nothing left beside
// it. No full disk, no failing drive and no other user is needed.
#include "convert.h"
#include "faulty_calls.h"
#include "system_files.h"
#include "test_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Heard final : public Notifier {
public:
    void Show(const Notice& notice) override { line = FailureLine(notice); }
    std::string line;
};

TEST(ConversionFaults, AFailedCallIsToldWithItsFileAndTheOldOutputStays) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/wgs84rd-conv.XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const std::string dir = pattern, input = dir + "/in.txt", output = dir + "/out.txt";
    struct Case {
        const char* what;
        Call call;
        std::vector<int> faults;  // one per call of that kind, 0 letting it through
        bool named;               // as on a file system without unnamed files
        const char* said;         // the line the user reads; empty: converted
    };
    const Case cases[] = {
        {"the input's read fails mid-file", kRead, {0, EIO}, false, "Error reading file: in.txt: Input/output error"},
        {"the input cannot be opened", kOpenInput, {EMFILE}, false,
         "Error opening file: in.txt: Too many open files"},
        {"no room for the temporary file", kCreateNew, {ENOSPC}, true,
         "Error writing to file: out.txt: No space left on device"},
        {"the temporary file refused: written in place", kCreateNew, {EACCES}, true, ""},
        {"the output's name cannot be looked at (after the look for the input in it)", kStatusAt, {0, EIO}, false,
         "Error writing to file: out.txt: Input/output error"},
        {"the old output's owner not given to the named temporary file", kSetOwner, {EIO}, true,
         "Error writing to file: out.txt: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(input, "52.155174,5.387206\n52.0,5.0\n");
        Put(output, "old");
        FaultyCalls calls;
        calls.noUnnamedFiles = c.named;
        calls.faults[c.call].assign(c.faults.begin(), c.faults.end());
        auto files = FilesOver(calls);
        ConversionRequest request;
        ASSERT_EQ(chdir(dir.c_str()), 0);  // the sentences name the files as given
        request.inputPath = "in.txt";
        request.outputPath = "out.txt";
        request.options.threads = 1;
        Heard heard;
        const ConversionOutcome outcome = ConvertFiles(request, *files, heard);
        if (c.said[0] == '\0') {
            EXPECT_EQ(outcome.status, ConversionStatus::Converted) << heard.line;
            EXPECT_NE(Contents(output), "old");
        } else {
            EXPECT_EQ(heard.line, c.said);
            EXPECT_EQ(Contents(output), "old");
        }
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"in.txt", "out.txt"}));
    }
    ASSERT_EQ(chdir("/"), 0);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
