// The outputs' states under the faults a real system gives now and then:
// a full disk, a close that reports a lost write, a target no rename can
// replace (a bind-mounted file: EBUSY; another file system: EXDEV) and
// calls interrupted by a signal (EINTR). The faults are put between the
// outputs and the system's own calls, so no root, no mount and no full disk
// is needed.
#include "faulty_calls.h"
#include "file_calls.h"
#include "output_files.h"
#include "system_files.h"
#include "test_files.h"

#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

ino_t InodeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class OutputFaults : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/wgs84rd-faults.XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        target_ = dir_ + "/out.txt";
        Put(target_, "old");
        files_ = FilesOver(calls_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string dir_, target_;
    FaultyCalls calls_;
    std::unique_ptr<FileAccess> files_;  // these files only: the process's stay the system's
};

using Names = std::vector<std::string>;

TEST_F(OutputFaults, EachFaultEndsInTheWholeNewOutputOrTheOldOneWithTheError) {
    const std::string text = "new bytes";
    struct Case {
        const char* what;
        std::vector<std::pair<Call, std::vector<int>>> faults;
        int error;            // what Write or Commit reports; 0: committed
        bool copiedInPlace;   // the target keeps its inode: written, not renamed over
        bool unnamedOnly = false;  // a fault of the unnamed temporary file's
    };
    const Case cases[] = {
        {"an interrupted write is written again", {{kWrite, {EINTR, EINTR}}}, 0, false},
        {"an interrupted rename is done again", {{kRename, {EINTR}}}, 0, false},
        {"an interrupted close has closed", {{kClose, {EINTR}}}, 0, false},
        {"a full disk", {{kWrite, {ENOSPC}}}, ENOSPC, false},
        {"a write lost at close (NFS)", {{kClose, {EIO}}}, EIO, false},
        {"a rename refused", {{kRename, {EACCES}}}, EACCES, false},
        {"a mount point: copied in", {{kRename, {EBUSY}}}, 0, true},
        {"another file system: copied in", {{kRename, {EXDEV}}}, 0, true},
        {"a mount point, the copy interrupted", {{kRename, {EBUSY}}, {kWrite, {0, EINTR}}, {kRead, {EINTR}}}, 0, true},
        {"no room to name the temporary file", {{kLink, {ENOSPC}}}, ENOSPC, false, true},
        {"naming the temporary file interrupted", {{kLink, {EINTR}}}, 0, false, true},
    };
    // With the system's temporary files, and as on a file system without unnamed ones.
    for (int n = 0; n < 2 * static_cast<int>(sizeof cases / sizeof cases[0]); ++n) {
        const Case& c = cases[n / 2];
        const bool named = n % 2 == 1;
        if (c.unnamedOnly && (named || !UnnamedFilesIn(dir_))) continue;
        SCOPED_TRACE(std::string(c.what) + (named ? ", named temporary file" : ""));
        calls_.noUnnamedFiles = named;
        Put(target_, "old");
        const ino_t inode = InodeOf(target_);
        for (const auto& fault : c.faults) calls_.faults[fault.first].assign(fault.second.begin(), fault.second.end());
        int error = 0;
        auto output = files_->CreateOutput(target_.c_str(), error);
        ASSERT_TRUE(output) << std::strerror(error);
        const bool ok = output->Write(text.data(), text.size(), error) && output->Commit(error);
        EXPECT_EQ(ok ? 0 : error, c.error) << std::strerror(error);
        EXPECT_EQ(output->KeptCopy(), "");
        output.reset();
        EXPECT_EQ(Contents(target_), c.error == 0 ? text : "old");
        EXPECT_EQ(Entries(dir_), Names{"out.txt"});
        if (c.error == 0) {
            EXPECT_EQ(InodeOf(target_) == inode, c.copiedInPlace);
        }
        for (auto& queue : calls_.faults) queue.clear();
    }
    calls_.noUnnamedFiles = false;
}

// Runs written together come out as written one after another, whatever
// part of them each gathered write takes, interrupted or not; a failure
// among them is the output's, and leaves the old file.
TEST_F(OutputFaults, GatheredWritesLoseNothingAndFailAsOne) {
    std::vector<std::string> texts;  // each byte tells its place
    for (std::size_t size : {1000, 0, 1, 7, 0, 2500, 3, 64, 1}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('!' + (i * 7 + texts.size()) % 90);
        texts.push_back(text);
    }
    std::vector<ByteRun> runs;
    std::string whole;
    for (const std::string& text : texts) {
        runs.push_back({text.data(), text.size()});
        whole += text;
    }
    struct Case {
        std::size_t limit;
        std::vector<int> faults;
        int error;
    };
    const Case cases[] = {{0, {}, 0},          {1, {}, 0},      {6, {}, 0},      {999, {}, 0},  {1001, {0, EINTR, 0, EINTR}, 0},
                          {4000, {}, 0},       {5, {0, 0, ENOSPC}, ENOSPC},      {0, {EIO}, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Put(target_, "old");
        calls_.gatheredLimit = c.limit;
        calls_.faults[kWrite].assign(c.faults.begin(), c.faults.end());
        int error = 0;
        auto output = files_->CreateOutput(target_.c_str(), error);
        ASSERT_TRUE(output) << std::strerror(error);
        const bool ok = output->WriteRuns(runs.data(), runs.size(), error) && output->Commit(error);
        EXPECT_EQ(ok ? 0 : error, c.error) << std::strerror(error);
        output.reset();
        EXPECT_EQ(Contents(target_), c.error == 0 ? whole : "old");
        calls_.faults[kWrite].clear();
    }
    calls_.gatheredLimit = 0;
}

// Where the output can only be copied into its target and the copy fails,
// the target holds part of the output at most: the complete temporary file
// stays, named for the user.
TEST_F(OutputFaults, FailedCopyKeepsTheCompleteOutputAndNamesIt) {
    calls_.faults[kRename] = {EBUSY};
    calls_.faults[kWrite] = {0, ENOSPC};  // the temporary file takes it, the target does not
    int error = 0;
    auto output = files_->CreateOutput(target_.c_str(), error);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->Write("new bytes", 9, error));
    EXPECT_FALSE(output->Commit(error));
    EXPECT_EQ(error, ENOSPC);
    const std::string kept = output->KeptCopy();
    output.reset();
    ASSERT_NE(kept, "");
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(dir_));
    EXPECT_EQ(Contents(kept), "new bytes");
    EXPECT_EQ(Entries(dir_).size(), 2u);
}

// A signal that arrives while the output is being put in place: when that
// succeeds, the run has succeeded and ends so; when it fails, the signal
// ends the process once the temporary file is gone.
TEST_F(OutputFaults, SignalDuringTheRenameEndsAsTheRenameDoes) {
    for (int renameFault : {0, EBUSY, EACCES}) {
        SCOPED_TRACE(renameFault);
        Put(target_, "old");
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGTERM, SIG_DFL);
            RemovePendingOutputsOnSignals();
            calls_.beforeRename = [] { kill(getpid(), SIGTERM); };
            if (renameFault != 0) calls_.faults[kRename] = {renameFault};
            int error = 0;
            auto output = files_->CreateOutput(target_.c_str(), error);
            if (!output || !output->Write("new", 3, error)) _exit(3);
            _exit(output->Commit(error) ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (renameFault == EACCES) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
            EXPECT_EQ(Contents(target_), "old");
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(Contents(target_), "new");
        }
        EXPECT_EQ(Entries(dir_), Names{"out.txt"});
    }
}

}  // namespace
