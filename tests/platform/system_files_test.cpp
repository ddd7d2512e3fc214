// The platform layer on real files in a fresh folder: what a conversion
// leaves behind when it commits, abandons, fails or is interrupted.
#include "system_files.h"

#include "faulty_calls.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads a whole file; "<missing>" when it cannot be opened.
std::string Contents(const std::string& path) {
    // The open blocks on a FIFO until some process or thread opens it for writing, and the loop
    // below then reads until the last writer closes. FifoIsWrittenDirectly relies on both.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    std::string text;
    char buffer[65536];
    // A read error ends the loop just as the end of the file does, so a caller gets the bytes read
    // up to then.
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// ASSERT_* returns only from the function it stands in. A failure here is recorded against the
// running test, but the test itself goes on after the call.
void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The mode passed to open counts only for a new file and is cut by the umask, whereas fchmod
    // sets the bits exactly. It comes after the write because a write by an unprivileged process
    // can clear set-ID bits.
    ASSERT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

// Uses lstat, so a symlink is described itself and not what it points to. The S_ISLNK checks in
// the tests depend on this.
struct stat StatusOf(const std::string& path) {
    struct stat status;
    // When lstat fails the result stays all zero: st_mode is 0, so S_ISLNK, S_ISFIFO and S_ISCHR
    // are false and a missing file fails the test's check instead of passing on leftover bytes.
    std::memset(&status, 0, sizeof status);
    lstat(path.c_str(), &status);
    return status;
}

// The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits besides the nine permission
// bits, so a surviving 04000 shows up as a wrong mode.
mode_t ModeOf(const std::string& path) { return StatusOf(path).st_mode & 07777; }

// The iterator leaves out "." and ".." but does return other dot names, so temporary files are
// seen. Its order is unspecified; sorting lets a test compare with a list written in alphabetical
// order.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

// Accepts names such as ".out.txt.Ab12Cd.tmp" for "out.txt": the prefix ".out.txt." has 9
// characters, then come 6 letters or digits and the 4 of ".tmp", 19 in all.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    // The exact length is checked first, so the substr and compare calls below stay within the
    // name.
    if (entry.size() != prefix.size() + 10 || entry.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string random = entry.substr(prefix.size(), 6);
    // isalnum is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    return std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }) &&
           entry.compare(prefix.size() + 6, 4, ".tmp") == 0;
}

// Writes `text` through SystemFiles and commits; 0, or the errno of the first step that failed.
int WriteOutput(const std::string& path, const std::string& text) {
    // Goes to SystemFiles() directly, so a choice made with StartNamed has no effect here. On an
    // early return the unique owner goes out of scope, which abandons the output.
    int error = 0;
    auto output = SystemFiles().CreateOutput(path.c_str(), error);
    if (!output) return error;
    if (!output->Write(text.data(), text.size(), error)) return error;
    return output->Commit(error) ? 0 : error;
}

// The numbers are the fallback for a system whose user database has no "nobody" entry.
struct Nobody {
    uid_t user = 65534;
    gid_t group = 65534;
};

Nobody FindNobody() {
    Nobody nobody;
    // getpwnam returns a pointer to storage that a later lookup may overwrite, so the ids are
    // copied out at once.
    if (const passwd* entry = getpwnam("nobody")) {
        nobody.user = entry->pw_uid;
        nobody.group = entry->pw_gid;
    }
    return nobody;
}

// Runs `body` in a child process (as nobody when `drop` and this is root)
// and returns what it reports: "" when all was well.
std::string InChild(const std::function<std::string()>& body, bool drop) {
    // The pipe carries the report: the child writes its text and exits, and the parent reads until
    // the end of the stream. A report is needed because gtest failures recorded in the child would
    // stay in the child's copy of memory.
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string problem;
        const Nobody nobody = FindNobody();
        // The order matters: supplementary groups first, then the group, then the user. Once
        // setuid has given up root, the process may no longer change its groups and would keep
        // root's.
        if (drop && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody.group) != 0 || setuid(nobody.user) != 0)) {
            problem = "cannot become nobody";
        } else {
            problem = body();
        }
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise run or print a second time. An empty report writes zero bytes,
        // which the parent sees as "".
        if (write(report[1], problem.data(), problem.size()) < 0) _exit(2);
        _exit(0);
    }
    // The parent has to close its own write end, or the read loop below would never see the end of
    // the stream after the child exits.
    close(report[1]);
    std::string problem;
    char buffer[512];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0) problem.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    // Waiting comes after the reading. The other way round, a child with a report larger than the
    // pipe holds would block in write while the parent blocks here.
    waitpid(child, &status, 0);
    // A child that crashed or was killed may have reported nothing. The added text keeps such an
    // empty report from being taken for success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problem += " (the child process ended abnormally)";
    return problem;
}

// Root passes every permission check these cases are about, so as root they
// run in a child process as nobody; as anyone else, here.
std::string AsUnprivileged(const std::function<std::string()>& body) {
    // Called without root, the body runs in the test process itself, so whatever it changes there,
    // such as descriptors, lasts beyond the call.
    return geteuid() == 0 ? InChild(body, true) : body();
}

// Gives "" when the check holds, so a body can append one result after another with += and the
// total stays empty only if every check passed. Failed checks come out as one line, each ending in
// "; ".
std::string Problem(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

// gtest builds a new fixture object for each test, so every test starts with an empty folder of
// its own and with files_ pointing at the system's files.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // With a fixed mask the modes the tests expect do not depend on the shell that started
        // them. The umask belongs to the whole process, so TearDown puts the old one back.
        savedMask_ = umask(022);
        const char* base = std::getenv("TMPDIR");
        // mkdtemp writes the random characters over the six X's in place, so the pattern has to be
        // a writable string ending in them.
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/wgs84rd-platform.XXXXXX";
        // The new folder has mode 0700, which would keep any other unprivileged user out until the
        // chmod below.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        chmod(dir_.c_str(), 0755);  // nobody's child processes work in here too
    }

    void TearDown() override {
        std::error_code ignored;
        // Some tests leave folders at 0555, from which a user other than root cannot delete
        // entries. The iterator enters a folder only when it is advanced, after the body has run,
        // so each folder is opened up before it is read.
        for (auto it = fs::recursive_directory_iterator(dir_, ignored); it != fs::recursive_directory_iterator(); ++it) {
            // is_directory follows symlinks and so does chmod. Without the second condition a link
            // to a folder would change the mode of its target, possibly outside the test folder.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
        }
        fs::remove_all(dir_, ignored);
        umask(savedMask_);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    bool UnnamedFilesHere() const { return UnnamedFilesIn(dir_); }

    // Each test that looks at the temporary file runs twice: with the
    // system's calls, and as on a file system without unnamed files, where
    // the temporary file is named from the start.
    void StartNamed(bool named) {
        // Set before anything is built over named_. namedFiles_ is made on the first call and
        // reused by later ones, and passing false switches back to the system's files, so a loop
        // can go through both kinds in one test.
        named_.noUnnamedFiles = true;
        if (namedFiles_ == nullptr) namedFiles_ = FilesOver(named_);
        files_ = named ? namedFiles_.get() : &SystemFiles();
    }
    // The files a test writes: the system's, or those StartNamed chose.
    FileAccess& Files() const { return *files_; }
    // Entries beside an output while it is written: its temporary file
    // where that has a name.
    std::size_t PendingEntries(bool named) const { return named || !UnnamedFilesHere() ? 1 : 0; }

    std::string dir_;
    mode_t savedMask_ = 022;
    // Members are destroyed in reverse order of declaration, so named_ outlives namedFiles_, which
    // is built over it. Keep named_ declared first.
    FaultyCalls named_;
    std::unique_ptr<FileAccess> namedFiles_;
    // Points at an object without owning it: either the system's files or the one namedFiles_
    // holds. A test that does not call StartNamed gets the system's.
    FileAccess* files_ = &SystemFiles();
};

TEST_F(PlatformFiles, NewOutputAppearsAtCommitWithTheModeOfANewFile) {
    // A mask other than the fixture's 022 shows that the process's mask is applied: 0666 without
    // the bits of 027 is the 0640 expected below. A fixed mode such as 0600 or 0644 would fail.
    umask(027);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "the system's temporary file");
        StartNamed(named);
        // The second round has to start without the file the first one committed, or it would test
        // replacing instead of creating.
        unlink(Path("out.txt").c_str());
        int error = 0;
        auto output = Files().CreateOutput(Path("out.txt").c_str(), error);
        ASSERT_TRUE(output) << std::strerror(error);
        ASSERT_TRUE(output->Write("abc", 3, error));
        // Listed after the write and before the commit, when "out.txt" itself must not exist yet.
        // Only a named temporary file may show up.
        const Names pending = Entries(dir_);
        ASSERT_EQ(pending.size(), PendingEntries(named));
        if (!pending.empty()) {
            EXPECT_TRUE(IsTemporaryOf(pending[0], "out.txt")) << pending[0];
        }
        ASSERT_TRUE(output->Commit(error)) << std::strerror(error);
        EXPECT_EQ(Entries(dir_), Names{"out.txt"});
        EXPECT_EQ(Contents(Path("out.txt")), "abc");
        EXPECT_EQ(ModeOf(Path("out.txt")), 0640u);
    }
}

TEST_F(PlatformFiles, ExistingOutputStaysUntilCommitAndKeepsItsPermissionBits) {
    // The modes include 0664, which the fixture's umask of 022 would turn into 0644. Keeping it
    // shows that the bits come from the old file and not from the mask.
    for (mode_t mode : {0600, 0640, 0604, 0755, 0664}) {
        // The trace prints the mode in decimal: a failure for 0640 is shown as 416.
        SCOPED_TRACE(mode);
        Put(Path("out.txt"), "old", mode);
        int error = 0;
        auto output = Files().CreateOutput(Path("out.txt").c_str(), error);
        ASSERT_TRUE(output) << std::strerror(error);
        ASSERT_TRUE(output->Write("new bytes", 9, error));
        // The nine new bytes are already written, yet a reader of the path still gets the old file
        // whole.
        EXPECT_EQ(Contents(Path("out.txt")), "old");
        ASSERT_TRUE(output->Commit(error)) << std::strerror(error);
        EXPECT_EQ(Contents(Path("out.txt")), "new bytes");
        EXPECT_EQ(ModeOf(Path("out.txt")), mode);
        EXPECT_EQ(Entries(dir_), Names{"out.txt"});
    }
}

TEST_F(PlatformFiles, AbandonedOutputLeavesTheFolderAsItWas) {
    for (bool existed : {true, false}) {
        for (bool byDestructor : {true, false}) {
            // The two loops give four combinations, and the trace names the one that failed, for
            // example "new, destroyed".
            SCOPED_TRACE(std::string(existed ? "existing" : "new") + (byDestructor ? ", destroyed" : ", abandoned"));
            unlink(Path("out.txt").c_str());
            if (existed) Put(Path("out.txt"), "old");
            const Names before = Entries(dir_);
            int error = 0;
            auto output = Files().CreateOutput(Path("out.txt").c_str(), error);
            ASSERT_TRUE(output);
            ASSERT_TRUE(output->Write("partial", 7, error));
            if (byDestructor) {
                // Destroying an output without Commit has to have the same effect as Abandon.
                output.reset();
            } else {
                output->Abandon();
                // Abandon is final: a later Commit on the same object has to fail, and the checks
                // below show that it put nothing in place.
                EXPECT_FALSE(output->Commit(error)) << "an abandoned output was put in place";
            }
            EXPECT_EQ(Entries(dir_), before);
            EXPECT_EQ(Contents(Path("out.txt")), existed ? "old" : "<missing>");
        }
    }
}

TEST_F(PlatformFiles, OwnerAndGroupAreKeptWhereTheProcessMaySetThem) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const Nobody nobody = FindNobody();
    Put(Path("out.txt"), "old", 0640);
    // Root's own new file would belong to user 0, so giving the old file to nobody makes a
    // replacement that lost its owner visible.
    ASSERT_EQ(chown(Path("out.txt").c_str(), nobody.user, nobody.group), 0);
    ASSERT_EQ(WriteOutput(Path("out.txt"), "new"), 0);
    const struct stat status = StatusOf(Path("out.txt"));
    EXPECT_EQ(status.st_uid, nobody.user);
    EXPECT_EQ(status.st_gid, nobody.group);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PlatformFiles, SymlinkedOutputReplacesItsTargetNotTheLink) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in dir_, link text
        std::string target;                                      // the file the chain ends at
        bool targetExists;
    };
    // In the chain, "link" leads to sub/hop, whose text "../target.txt" counts from sub and so
    // ends at target.txt in the test folder. Resolved from the test folder instead, it would land
    // one level above it.
    const std::vector<Case> cases = {
        {"relative, same folder", {{"link", "target.txt"}}, "target.txt", true},
        {"relative, other folder", {{"link", "sub/target.txt"}}, "sub/target.txt", true},
        {"absolute", {{"link", Path("sub/target.txt")}}, "sub/target.txt", true},
        {"chain, relative to each link", {{"link", "sub/hop"}, {"sub/hop", "../target.txt"}}, "target.txt", true},
        {"dangling", {{"link", "sub/new.txt"}}, "sub/new.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& link : c.links) ASSERT_EQ(symlink(link.second.c_str(), Path(link.first).c_str()), 0);
        if (c.targetExists) Put(Path(c.target), "old", 0600);
        // Taken after the links and the target are made, so an equal listing after the commit
        // means that no temporary file was left in either folder.
        const Names top = Entries(dir_), sub = Entries(Path("sub"));

        ASSERT_EQ(WriteOutput(Path("link"), "new"), 0);
        for (const auto& link : c.links) {
            EXPECT_TRUE(S_ISLNK(StatusOf(Path(link.first)).st_mode)) << link.first << " is no longer a link";
            // The link's text is compared too, since a link removed and made again with a resolved
            // path would still pass the S_ISLNK check.
            EXPECT_EQ(fs::read_symlink(Path(link.first)).string(), link.second);
        }
        EXPECT_EQ(Contents(Path(c.target)), "new");
        // The dangling case has no old mode to keep, and it adds sub/new.txt, so neither the mode
        // nor the listings could match there.
        if (c.targetExists) {
            EXPECT_EQ(ModeOf(Path(c.target)), 0600u);
            EXPECT_EQ(Entries(dir_), top);
            EXPECT_EQ(Entries(Path("sub")), sub);
        }

        // The cases share names such as "link" and "target.txt", and symlink fails with EEXIST
        // when the name is taken.
        for (const auto& link : c.links) unlink(Path(link.first).c_str());
        unlink(Path(c.target).c_str());
    }
}

TEST_F(PlatformFiles, FifoIsWrittenDirectly) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing waits for a reader, so the reader has to be a second thread. It
    // ends when WriteOutput destroys its output and the write end closes, and only after the join
    // may `received` be looked at.
    std::thread reader([&] { received = Contents(Path("pipe")); });
    const int result = WriteOutput(Path("pipe"), "through the pipe");
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(StatusOf(Path("pipe")).st_mode));
    // A temporary file renamed into place would have turned the FIFO into a regular file; one left
    // behind would be listed here.
    EXPECT_EQ(Entries(dir_), Names{"pipe"});
}

// As root a wrong answer here would rename a file over the system's own
// /dev/null, so root gets device nodes of its own in the test folder; anyone
// else cannot replace /dev/null and uses it.
TEST_F(PlatformFiles, DevicesAreWrittenDirectly) {
    std::string null = "/dev/null", full = "/dev/full";
    if (geteuid() == 0) {
        null = Path("null");
        full = Path("full");
        // Character devices 1,3 and 1,7 are the null and full devices on Linux, so these nodes
        // behave like the ones in /dev. Even root may be refused here, in a container for
        // instance, and then the test is skipped.
        if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            GTEST_SKIP() << "no device nodes here: " << std::strerror(errno);
        }
    }
    ASSERT_EQ(symlink(null.c_str(), Path("null-link").c_str()), 0);
    const Names before = Entries(dir_);
    // The second path reaches the same node through a link. Both rounds check the node itself,
    // because following the link and then replacing its target would be just as wrong.
    for (const std::string& path : {null, Path("null-link")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WriteOutput(path, "gone"), 0);
        EXPECT_TRUE(S_ISCHR(StatusOf(null).st_mode)) << null << " was replaced";
    }
    EXPECT_TRUE(S_ISLNK(StatusOf(Path("null-link")).st_mode));
    EXPECT_EQ(Entries(dir_), before);

    // Without a writable full device the rest cannot run. The checks on the null device have been
    // made by now, so the test ends as passed and not as skipped.
    if (access(full.c_str(), W_OK) != 0) return;
    int error = 0;
    auto output = Files().CreateOutput(full.c_str(), error);
    ASSERT_TRUE(output) << std::strerror(error);
    // The device refuses every write with ENOSPC, and a single byte is enough: the error has to
    // come from Write itself and not first from Commit.
    EXPECT_FALSE(output->Write("x", 1, error));
    EXPECT_EQ(error, ENOSPC);
    // Cleared so that the ENOSPC seen after Commit was set by Commit, which has to remember the
    // failed write and not report success.
    error = 0;
    EXPECT_FALSE(output->Commit(error)) << "a failed write was committed";
    EXPECT_EQ(error, ENOSPC);
    EXPECT_TRUE(S_ISCHR(StatusOf(full).st_mode));
}

TEST_F(PlatformFiles, OutputsThatCannotBeMadeGiveTheSystemsError) {
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    Put(Path("file.txt"), "x");
    // The link's text is its own name, so resolving it never reaches a file and ends with ELOOP.
    ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
    const Names before = Entries(dir_);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"", ENOENT},
        {Path("missing/out.txt"), ENOENT},
        {Path("folder"), EISDIR},
        {Path("file.txt/out.txt"), ENOTDIR},
        {Path("loop"), ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int error = 0;
        // The error has to come from CreateOutput already, before a caller has converted anything.
        EXPECT_FALSE(Files().CreateOutput(c.path.c_str(), error));
        EXPECT_EQ(error, c.error) << std::strerror(error);
    }
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_EQ(Entries(Path("folder")), Names{});
}

TEST_F(PlatformFiles, InputsThatCannotBeOpenedGiveTheSystemsError) {
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {{"", ENOENT}, {Path("missing.csv"), ENOENT}, {Path("folder"), EISDIR}};
    // A plain open of a folder for reading succeeds on Linux and only read fails with EISDIR, yet
    // here OpenInput itself has to report it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int error = 0;
        EXPECT_FALSE(Files().OpenInput(c.path.c_str(), error));
        EXPECT_EQ(error, c.error) << std::strerror(error);
    }
}

// The converter shows a live pipe's lines as they arrive: a read must not
// wait for a full buffer.
TEST_F(PlatformFiles, ReadsReturnWhatAPipeHasAtHand) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    // Carries one byte from the reader back to the writer, which tells it that the first four
    // bytes have been read.
    int acknowledge[2];
    ASSERT_EQ(pipe(acknowledge), 0);
    std::thread writer([&] {
        // Blocks until the main thread opens the FIFO for reading, so the two sides meet whichever
        // starts first.
        const int fd = open(Path("pipe").c_str(), O_WRONLY);
        if (write(fd, "52,5", 4) != 4) return;
        // Waits until the first bytes were read; a read that waits for more
        // gets them all once this gives up after a while.
        pollfd wait{acknowledge[0], POLLIN, 0};
        // The limit of 10 seconds turns a Read that waits for more into a failed check instead of
        // a test that hangs.
        poll(&wait, 1, 10000);
        if (write(fd, ",1\n", 3) != 3) return;
        close(fd);
    });
    int error = 0;
    auto input = Files().OpenInput(Path("pipe").c_str(), error);
    ASSERT_TRUE(input) << std::strerror(error);
    char buffer[4096];
    // The buffer has room for 4096 bytes but only the 4 of "52,5" are there, so the count must be
    // 4.
    EXPECT_EQ(input->Read(buffer, sizeof buffer, error), 4);
    EXPECT_EQ(write(acknowledge[1], "!", 1), 1);
    std::string rest;
    std::ptrdiff_t got;
    while ((got = input->Read(buffer, sizeof buffer, error)) > 0) rest.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(got, 0);
    // Normally `rest` is exactly ",1\n". If the first Read had waited and taken all 7 bytes,
    // `rest` would be empty, and without the size check 0 - 3 would wrap round and make substr
    // throw.
    EXPECT_EQ(rest.substr(rest.size() >= 3 ? rest.size() - 3 : 0), ",1\n");
    // The writer polls acknowledge[0], so the thread has to be finished before the descriptors are
    // closed.
    writer.join();
    close(acknowledge[0]);
    close(acknowledge[1]);
}

TEST_F(PlatformFiles, OutputOverItsOwnInputKeepsTheInputUntilCommit) {
    std::string old;
    // Each line is 21 characters plus the number and a newline, 528,890 bytes in all. That is
    // about eight times the 65,536-byte buffer below, so most of the input is still to be read
    // when the output is created.
    for (int i = 0; i < 20000; ++i) old += "52.1234567,5.1234567," + std::to_string(i) + "\n";
    const struct {
        const char* what;
        std::string output;
    } cases[] = {{"same name", Path("data.csv")}, {"symlink", Path("link.csv")}, {"hard link", Path("hard.csv")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Path("data.csv"), old);
        unlink(Path("link.csv").c_str());
        unlink(Path("hard.csv").c_str());
        ASSERT_EQ(symlink("data.csv", Path("link.csv").c_str()), 0);
        ASSERT_EQ(link(Path("data.csv").c_str(), Path("hard.csv").c_str()), 0);

        int error = 0;
        auto input = Files().OpenInput(Path("data.csv").c_str(), error);
        ASSERT_TRUE(input);
        // Only the first 1000 bytes are read before the output exists; the rest is read after the
        // output was written, when a shared file would already have been damaged.
        std::string read(1000, '\0');
        ASSERT_EQ(input->Read(&read[0], read.size(), error), 1000);
        auto output = Files().CreateOutput(c.output.c_str(), error);
        ASSERT_TRUE(output) << std::strerror(error);
        // Twice the length of the input, so writing in place would overwrite all of it and also
        // make it longer.
        const std::string converted(old.size() * 2, 'x');
        ASSERT_TRUE(output->Write(converted.data(), converted.size(), error));
        char buffer[65536];
        std::ptrdiff_t got;
        while ((got = input->Read(buffer, sizeof buffer, error)) > 0) read.append(buffer, static_cast<std::size_t>(got));
        // Compared with == inside EXPECT_TRUE, so a failure does not print half a megabyte of
        // text.
        EXPECT_TRUE(read == old) << "the input changed while it was read";
        EXPECT_TRUE(Contents(Path("data.csv")) == old);
        input.reset();
        ASSERT_TRUE(output->Commit(error)) << std::strerror(error);
        // Read through the output's own name. For the hard link the test says nothing about what
        // data.csv holds after the commit, as a rename gives only hard.csv the new file.
        EXPECT_TRUE(Contents(c.output) == converted);
        EXPECT_TRUE(S_ISLNK(StatusOf(Path("link.csv")).st_mode));
    }
}

TEST_F(PlatformFiles, FolderTheUserMayNotWriteIsWrittenInPlace) {
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0755), 0);
    Put(Path("ro/out.txt"), "old", 0666);
    // Comes after Put, since without root no file could be created in the folder from here on. The
    // file itself is 0666, so it may be written although nothing can be made or renamed beside it.
    ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
    const std::string problem = AsUnprivileged([&] {
        std::string found;
        int error = 0;
        auto output = Files().CreateOutput(Path("ro/out.txt").c_str(), error);
        if (!output) return "no output: " + std::string(std::strerror(error));
        found += Problem(output->Write("new", 3, error), "write failed");
        // Seeing the new bytes before Commit is what tells writing in place from replacing. There
        // is no old version to return to in this case.
        found += Problem(Contents(Path("ro/out.txt")) == "new", "not written in place");
        found += Problem(output->Commit(error), "commit failed");
        found += Problem(Contents(Path("ro/out.txt")) == "new", "lost after commit");
        found += Problem(Entries(Path("ro")) == Names{"out.txt"}, "files left beside it");
        // No file can be made there at all.
        found += Problem(WriteOutput(Path("ro/new.txt"), "x") == EACCES, "a new file was not refused with EACCES");
        return found;
    });
    EXPECT_EQ(problem, "");
}

TEST_F(PlatformFiles, InputIsNeverWrittenInPlace) {
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0755), 0);
    Put(Path("ro/data.csv"), "52,5,1\n", 0666);
    ASSERT_EQ(link(Path("ro/data.csv").c_str(), Path("ro/hard.csv").c_str()), 0);
    ASSERT_EQ(symlink("ro/data.csv", Path("link.csv").c_str()), 0);
    ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
    const std::string problem = AsUnprivileged([&] {
        std::string found;
        for (bool fromStandardInput : {false, true}) {
            // Three names for one file: its own path, a symlink in another folder and a second
            // hard link. Comparing paths as text would miss the last two; they share the device
            // and inode number.
            for (const char* name : {"ro/data.csv", "link.csv", "ro/hard.csv"}) {
                const std::string where = std::string(name) + (fromStandardInput ? " (standard input)" : "") + ": ";
                int error = 0;
                std::unique_ptr<ByteSource> input;
                // Without root this body runs in the test process, so its real standard input is
                // saved here and put back at the end of each round.
                const int savedStdin = dup(STDIN_FILENO);
                if (fromStandardInput) {
                    const int fd = open(Path("ro/data.csv").c_str(), O_RDONLY);
                    // Standard input now refers to data.csv without a path having been handed
                    // over, so the clash can be found only from the open descriptor.
                    dup2(fd, STDIN_FILENO);
                    close(fd);
                    input = StandardInput();
                } else {
                    input = Files().OpenInput(Path("ro/data.csv").c_str(), error);
                }
                auto output = Files().CreateOutput(Path(name).c_str(), error);
                // The input is still open at this point, which is the reason for the refusal.
                // Opening the file for writing with truncation would already destroy it, so the
                // contents are checked as well.
                found += Problem(!output, where + "written in place while being read");
                found += Problem(!output && error == EACCES, where + "refused without EACCES");
                found += Problem(Contents(Path("ro/data.csv")) == "52,5,1\n", where + "the input changed");
                input.reset();
                // Also closes the descriptor on data.csv that dup2 put at number 0. Left there,
                // the file would still be standard input in the later rounds.
                dup2(savedStdin, STDIN_FILENO);
                close(savedStdin);
            }
        }
        // Once the input is closed, writing in place is fine again.
        found += Problem(WriteOutput(Path("link.csv"), "converted") == 0, "refused after the input was closed");
        found += Problem(Contents(Path("ro/data.csv")) == "converted", "not written after the input was closed");
        return found;
    });
    EXPECT_EQ(problem, "");
}

TEST_F(PlatformFiles, OutputTheUserMayNotWriteStaysRefused) {
    ASSERT_EQ(mkdir(Path("open").c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, 0777 to 0755 with a mask of 022, so the folder is opened
    // to everyone separately.
    chmod(Path("open").c_str(), 0777);
    Put(Path("open/out.txt"), "old", 0444);
    // The folder would allow a new file to be renamed over the read-only one. The output must be
    // refused all the same, because the file's own permissions forbid writing.
    const std::string problem = AsUnprivileged([&] {
        std::string found = Problem(WriteOutput(Path("open/out.txt"), "new") == EACCES, "not refused with EACCES");
        found += Problem(Contents(Path("open/out.txt")) == "old", "changed");
        found += Problem(Entries(Path("open")) == Names{"out.txt"}, "files left beside it");
        return found;
    });
    EXPECT_EQ(problem, "");
}

// In /tmp and the like a rename may not replace another user's file, although
// the file itself may be written: that output is written in place.
TEST_F(PlatformFiles, SomeoneElsesFileInAStickyFolderIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    ASSERT_EQ(mkdir(Path("sticky").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
    Put(Path("sticky/out.txt"), "old", 0666);
    // A file replaced by rename has another inode number, so finding the same number afterwards
    // shows that the existing file was written.
    const ino_t inode = StatusOf(Path("sticky/out.txt")).st_ino;
    const std::string problem = InChild([&] {
        std::string found = Problem(WriteOutput(Path("sticky/out.txt"), "new") == 0, "not written");
        found += Problem(Contents(Path("sticky/out.txt")) == "new", "wrong contents");
        found += Problem(Entries(Path("sticky")) == Names{"out.txt"}, "files left beside it");
        return found;
    }, true);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(StatusOf(Path("sticky/out.txt")).st_ino, inode);
    EXPECT_EQ(StatusOf(Path("sticky/out.txt")).st_uid, 0u);
}

// Containers mount single files (docker run -v out.txt:/data/out.txt): no
// rename can replace such a file, so the finished output is copied into it.
TEST_F(PlatformFiles, FileMountedOnItsOwnGetsTheOutputCopiedIn) {
    Put(Path("host.txt"), "old");
    Put(Path("out.txt"), "");
    // A bind mount makes out.txt show host.txt, and rename onto a mount point fails with EBUSY.
    // The mount needs privileges, so the test is skipped where it is refused.
    if (mount(Path("host.txt").c_str(), Path("out.txt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    // From here to umount the results are only stored. A failing ASSERT in between would return
    // with the mount still there, and TearDown could not remove a mounted file.
    const int result = WriteOutput(Path("out.txt"), "new");
    const Names left = Entries(dir_);
    // As its own input it would be copied over while read: refused.
    int error = 0;
    // The input has to be open before the output is asked for, since it is the open input that
    // makes EBUSY the expected answer.
    auto input = Files().OpenInput(Path("out.txt").c_str(), error);
    auto overInput = Files().CreateOutput(Path("out.txt").c_str(), error);
    const bool refused = input != nullptr && overInput == nullptr && error == EBUSY;
    input.reset();
    overInput.reset();
    umount(Path("out.txt").c_str());
    EXPECT_EQ(result, 0) << std::strerror(result);
    // Read under the host's name after the unmount, so the bytes must have gone into the mounted
    // file and not into the empty out.txt it covered.
    EXPECT_EQ(Contents(Path("host.txt")), "new");
    // The extra parentheses are needed because the macro would take the comma between the braces
    // as the start of another argument.
    EXPECT_EQ(left, (Names{"host.txt", "out.txt"}));
    EXPECT_TRUE(refused) << std::strerror(error);
}

// A link in a sticky world-writable folder is followed only when it is the
// user's own or the folder owner's, as the kernel follows links there;
// another user's link could otherwise send the output onto any of the
// user's files.
TEST_F(PlatformFiles, LinksInAStickyFolderAreFollowedAsTheKernelFollowsThem) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a link of another user";
    const Nobody nobody = FindNobody();
    // The process is root, so owner 0 stands for the user's own link. The middle case gives the
    // folder to nobody, so that link is accepted for being the user's and not for being the folder
    // owner's.
    const struct {
        const char* what;
        uid_t folderOwner;
        uid_t linkOwner;
        int error;
    } cases[] = {
        {"another user's link", 0, nobody.user, EACCES},
        {"the user's own link, another user's folder", nobody.user, 0, 0},
        {"the folder owner's link", nobody.user, nobody.user, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sticky = Path("sticky");
        fs::remove_all(sticky);
        ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
        ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
        // A group of -1 leaves the group as it is.
        ASSERT_EQ(chown(sticky.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        Put(sticky + "/victim.txt", "old");
        ASSERT_EQ(symlink("victim.txt", (sticky + "/report.txt").c_str()), 0);
        // lchown changes the owner of the link itself; chown would follow it and give victim.txt
        // away instead.
        ASSERT_EQ(lchown((sticky + "/report.txt").c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(WriteOutput(sticky + "/report.txt", "new"), c.error);
        // On a refusal the target has to be untouched, and on success the bytes must have gone
        // through the link into victim.txt.
        EXPECT_EQ(Contents(sticky + "/victim.txt"), c.error == 0 ? "new" : "old");
        EXPECT_EQ(Entries(sticky), (Names{"report.txt", "victim.txt"}));
    }
}

// The same rule at every step of the path, not only the last: another
// user's link to a folder of the user's (sticky/rd -> the user's folder)
// would otherwise send the output, or --output-dir's new folders, there.
TEST_F(PlatformFiles, LinksAtEveryStepOfThePathAreFollowedAsTheKernelFollowsThem) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a link of another user";
    const Nobody nobody = FindNobody();
    const uid_t user = geteuid();
    // The refused cases reach another user's link as the first step, behind a link of the user's
    // own, and before a "..". The accepted ones differ from the first only in who owns the link or
    // the folder.
    const struct {
        const char* what;
        uid_t folderOwner;
        std::vector<std::pair<std::string, uid_t>> links;  // in sticky/: name -> its owner; "rd" -> ../mine, "hop" -> rd
        const char* output;                                // in sticky/
        int error;
    } cases[] = {
        {"another user's link to a folder", user, {{"rd", nobody.user}}, "rd/victim.txt", EACCES},
        {"another user's link reached through the user's own", user, {{"rd", nobody.user}, {"hop", user}},
         "hop/victim.txt", EACCES},
        {"another user's link, then back up", user, {{"rd", nobody.user}}, "rd/../mine/victim.txt", EACCES},
        {"the user's own link to a folder", user, {{"rd", user}}, "rd/victim.txt", 0},
        {"the folder owner's link to a folder", nobody.user, {{"rd", nobody.user}}, "rd/victim.txt", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases need different owners and links under the same names, and an accepted case
        // leaves new folders in "mine", so both folders are built afresh.
        fs::remove_all(Path("sticky"));
        fs::remove_all(Path("mine"));
        ASSERT_EQ(mkdir(Path("mine").c_str(), 0755), 0);
        Put(Path("mine/victim.txt"), "old");
        ASSERT_EQ(mkdir(Path("sticky").c_str(), 0755), 0);
        ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
        ASSERT_EQ(chown(Path("sticky").c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        // Shortening "rd/../mine/victim.txt" as text gives sticky/mine/victim.txt, a file that may
        // be written. Following rd first leads to the other "mine" beside sticky, which is why
        // that path must be refused.
        ASSERT_EQ(mkdir(Path("sticky/mine").c_str(), 0755), 0);  // for "back up": sticky/mine is no link
        Put(Path("sticky/mine/victim.txt"), "sticky's own");
        for (const auto& link : c.links) {
            const std::string at = Path("sticky/" + link.first);
            // Link texts count from the folder the link is in, so "../mine" is the folder beside
            // sticky and "rd" is the neighbouring link in sticky.
            ASSERT_EQ(symlink(link.first == "rd" ? "../mine" : "rd", at.c_str()), 0);
            ASSERT_EQ(lchown(at.c_str(), link.second, static_cast<gid_t>(-1)), 0);
        }
        const std::string output = Path(std::string("sticky/") + c.output);
        EXPECT_EQ(WriteOutput(output, "new"), c.error);
        EXPECT_EQ(Contents(Path("mine/victim.txt")), c.error == 0 ? "new" : "old");
        EXPECT_EQ(Contents(Path("sticky/mine/victim.txt")), "sticky's own");
        // Checked before MakeFolders, which adds "made" to this folder in the accepted cases.
        EXPECT_EQ(Entries(Path("mine")), Names{"victim.txt"});
        // Folders made for --output-dir follow the same rule.
        const std::string folder = Path(std::string("sticky/") + c.links[0].first + "/made/deeper");
        // links[0] is "rd" in each case, and two levels are missing below it. A refusal has to
        // come before the first of them is made behind the link.
        EXPECT_EQ(MakeFolders(folder.c_str()), c.error);
        EXPECT_EQ(fs::exists(Path("mine/made/deeper")), c.error == 0);
    }
}

// Root converting over another user's set-user-ID file (in a shared folder,
// say), the bind-mounted file the output is copied into, another user
// writing a file in place: what comes out is no program to run as its owner.
TEST_F(PlatformFiles, NoSetIdBitSurvivesOnAnOutput) {
    if (geteuid() != 0) GTEST_SKIP() << "needs files of another user";
    const Nobody nobody = FindNobody();
    ASSERT_EQ(mkdir(Path("sticky").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
    // The in-place cases give others read and write (the last 6 of 04666 and 02676), because
    // nobody is neither the owner nor in the group of root's file.
    const struct {
        const char* what;
        mode_t mode;
        bool asNobody;  // written by nobody, in place (root's file in the sticky folder)
        mode_t expected;
    } cases[] = {
        {"another user's set-user-ID file, replaced", 04777, false, 0777},
        {"another user's set-group-ID file, replaced", 02775, false, 0775},
        {"both bits, replaced", 06755, false, 0755},
        {"root's set-user-ID file, written in place by another user", 04666, true, 0666},
        {"root's set-group-ID file, written in place by another user", 02676, true, 0676},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = Path("sticky/out.txt");
        unlink(output.c_str());
        Put(output, "old", c.mode);
        if (!c.asNobody) {
            ASSERT_EQ(chown(output.c_str(), nobody.user, nobody.group), 0);
        }
        ASSERT_EQ(chmod(output.c_str(), c.mode), 0);  // chown cleared the bits
        const ino_t inode = StatusOf(output).st_ino;
        // With false the child stays root and replaces nobody's file; with true it is nobody, whom
        // the sticky folder keeps from renaming over root's file, so the file is written in place.
        const std::string problem = InChild([&] { return WriteOutput(output, "new") == 0 ? "" : "not written"; },
                                            c.asNobody);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(Contents(output), "new");
        EXPECT_EQ(ModeOf(output), c.expected);
        // The owner stays as it was in both ways of writing, so a set-ID bit kept here would let
        // the new bytes run with that owner's rights.
        EXPECT_EQ(StatusOf(output).st_uid, c.asNobody ? 0u : nobody.user);
        // The inode number must be unchanged exactly when the file was written in place, which
        // proves that each case went the way its description says.
        EXPECT_EQ(StatusOf(output).st_ino == inode, c.asNobody) << "written in place, or replaced";
    }
    // Copied into a file mounted on its own, as root.
    Put(Path("host.txt"), "old", 04755);
    Put(Path("mounted.txt"), "");
    if (mount(Path("host.txt").c_str(), Path("mounted.txt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    // The kernel does not clear set-ID bits when root writes to a file, so for a copy made as root
    // the platform layer has to drop 04000 itself: 04755 becomes 0755.
    const int result = WriteOutput(Path("mounted.txt"), "new");
    umount(Path("mounted.txt").c_str());
    EXPECT_EQ(result, 0) << std::strerror(result);
    EXPECT_EQ(Contents(Path("host.txt")), "new");
    EXPECT_EQ(ModeOf(Path("host.txt")), 0755u);
}

// Outputs written into an existing file rather than renamed over it (in
// place, or copied into a mounted file) cannot be made whole elsewhere
// first: two at once would mix. The second is refused while the first
// writes; once it is done, the file may be written again.
TEST_F(PlatformFiles, WritersIntoOneFileTakeTurns) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user and a bind mount";
    ASSERT_EQ(mkdir(Path("sticky").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
    Put(Path("sticky/out.txt"), "old", 0666);
    const std::string problem = InChild([&] {
        const std::string output = Path("sticky/out.txt");
        int error = 0;
        auto first = Files().CreateOutput(output.c_str(), error);
        if (!first) return "the first not opened: " + std::string(std::strerror(error));
        std::string found = Problem(first->Write("first", 5, error), "the first not written");
        // Both outputs belong to one process, so the refusal must work between two opens in the
        // same process too and not only between processes.
        auto second = Files().CreateOutput(output.c_str(), error);
        found += Problem(!second && error == EBUSY, "the second not refused with EBUSY while the first writes");
        // Also shows that the refused open did not truncate the file before it noticed the first
        // writer.
        found += Problem(Contents(output) == "first", "the second touched the file");
        found += Problem(first->Commit(error), "the first not committed");
        // `first` still exists here, so Commit itself has to free the file for the next writer,
        // without waiting for the destructor.
        found += Problem(WriteOutput(output, "third") == 0 && Contents(output) == "third", "the third not written");
        return found;
    }, true);
    EXPECT_EQ(problem, "");

    // The copy into a mounted file, while another run writes that file.
    Put(Path("host.txt"), "old");
    Put(Path("mounted.txt"), "");
    if (mount(Path("host.txt").c_str(), Path("mounted.txt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    }
    const int other = open(Path("host.txt").c_str(), O_WRONLY);
    // The lock belongs to the file and not to the path, so holding it through host.txt also blocks
    // a writer that comes through mounted.txt.
    const bool held = other >= 0 && flock(other, LOCK_EX) == 0;
    // WriteOutput gives the errno of whichever step was refused, so the test leaves open whether
    // creating or committing reports EBUSY.
    const int busy = WriteOutput(Path("mounted.txt"), "new");
    const std::string whileHeld = Contents(Path("host.txt"));
    const Names left = Entries(dir_);
    // Closing the only descriptor of this open releases the lock, which clears the way for the
    // second attempt.
    if (other >= 0) close(other);
    const int after = WriteOutput(Path("mounted.txt"), "new");
    umount(Path("mounted.txt").c_str());
    // Checked only now, because returning earlier would have left the mount in place. If the lock
    // was not held, the EBUSY below would mean nothing.
    ASSERT_TRUE(held);
    EXPECT_EQ(busy, EBUSY) << std::strerror(busy);
    EXPECT_EQ(whileHeld, "old");
    EXPECT_EQ(left, (Names{"host.txt", "mounted.txt", "sticky"})) << "the refused output left its temporary file";
    EXPECT_EQ(after, 0) << std::strerror(after);
    EXPECT_EQ(Contents(Path("host.txt")), "new");
}

// /dev/stdout and /proc/self/fd/N name a pipe or a terminal through a link
// whose text is no path ("pipe:[1234]"): written through the link.
TEST_F(PlatformFiles, PipeNamedInProcIsWrittenDirectly) {
    int stream[2];
    ASSERT_EQ(pipe(stream), 0);
    // No reader is waiting, but the 13 bytes fit into the pipe's buffer, so the write returns at
    // once and they can be read afterwards.
    const int result = WriteOutput("/proc/self/fd/" + std::to_string(stream[1]), "through /proc");
    close(stream[1]);
    char buffer[64];
    const ssize_t got = read(stream[0], buffer, sizeof buffer);
    close(stream[0]);
    EXPECT_EQ(result, 0) << std::strerror(result);
    // A failed read gives -1, which as an unsigned length would be enormous; it is turned into an
    // empty string.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "through /proc");
}

// The command line ignores SIGXFSZ: a file size limit is the write error
// EFBIG ("File too large"), not the end of the process with the temporary
// file left behind.
TEST_F(PlatformFiles, FileSizeLimitIsAWriteError) {
    Put(Path("out.txt"), "old");
    // A child is used because signal settings and resource limits hold for a whole process, and
    // without privileges a lowered hard limit cannot be raised again. The report still gets
    // through, since the limit does not apply to pipes.
    const std::string problem = InChild([&] {
        // The default action of SIGXFSZ ends the process, so the test starts from that and shows
        // that RemovePendingOutputsOnSignals changes it.
        signal(SIGXFSZ, SIG_DFL);
        RemovePendingOutputsOnSignals();
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no file size limit");
        int error = 0;
        auto output = Files().CreateOutput(Path("out.txt").c_str(), error);
        if (!output) return std::string("no output");
        // 10,000 bytes go past the limit of 4096: the system takes the first 4096 and the write
        // that follows fails with EFBIG.
        const std::string big(10000, 'x');
        std::string found = Problem(!output->Write(big.data(), big.size(), error) && error == EFBIG, "no EFBIG");
        // Destroyed before the folder is listed, so this test asks only that nothing remains once
        // the output is gone.
        output.reset();
        found += Problem(Entries(dir_) == Names{"out.txt"}, "the temporary file was left");
        return found;
    }, false);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(Contents(Path("out.txt")), "old");
}

TEST_F(PlatformFiles, FailedWriteLeavesTheOldOutputAndNoTemporaryFile) {
    Put(Path("out.txt"), "old");
    const std::string problem = InChild([&] {
        // A file size limit makes the temporary file's writes fail as a full disk would.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no file size limit");
        std::string found;
        int error = 0;
        auto output = Files().CreateOutput(Path("out.txt").c_str(), error);
        if (!output) return std::string("no output");
        const std::string big(10000, 'x');
        found += Problem(!output->Write(big.data(), big.size(), error) && error == EFBIG, "the write did not fail");
        // Cleared so that the second EFBIG has to come from Commit, which repeats the error of the
        // failed write.
        error = 0;
        found += Problem(!output->Commit(error) && error == EFBIG, "a failed output was committed");
        found += Problem(Contents(Path("out.txt")) == "old", "the old output changed");
        // `output` is still alive here, so the temporary file must be gone after the failed commit
        // already and not only after the destructor.
        found += Problem(Entries(dir_) == Names{"out.txt"}, "the temporary file was left");
        return found;
    }, false);
    EXPECT_EQ(problem, "");
}

TEST_F(PlatformFiles, FailedRenameRemovesTheTemporaryFile) {
    int error = 0;
    auto output = Files().CreateOutput(Path("out").c_str(), error);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->Write("new", 3, error));
    // Something else made a folder of that name in the meantime.
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    // A file cannot be renamed over a folder. The entry inside lets the last check show that the
    // folder was left as it was.
    Put(Path("out/inside"), "x");
    EXPECT_FALSE(output->Commit(error));
    // Only some error is asked for, since which one depends on how the commit is attempted.
    EXPECT_NE(error, 0);
    EXPECT_EQ(Entries(dir_), Names{"out"});
    EXPECT_EQ(Entries(Path("out")), Names{"inside"});
}

TEST_F(PlatformFiles, TwoOutputsToOneFileLeaveOneWhole) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary files" : "the system's temporary files");
        StartNamed(named);
        Put(Path("out.txt"), "old");
        int error = 0;
        auto first = Files().CreateOutput(Path("out.txt").c_str(), error);
        auto second = Files().CreateOutput(Path("out.txt").c_str(), error);
        ASSERT_TRUE(first && second);
        // Named temporary files give 1 + 2 * 1 = 3 entries, unnamed ones 1. Two entries would mean
        // that both outputs write to the same file.
        EXPECT_EQ(Entries(dir_).size(), 1 + 2 * PendingEntries(named)) << "the two outputs share a temporary file";
        const std::string a(3000, 'a'), b(2000, 'b');
        // The writes alternate, 1500 bytes of `a` and then 1000 of `b`, twice. With a shared
        // temporary file neither result could be made of one letter only.
        for (int part = 0; part < 2; ++part) {
            ASSERT_TRUE(first->Write(a.data() + part * 1500, 1500, error));
            ASSERT_TRUE(second->Write(b.data() + part * 1000, 1000, error));
        }
        // Committed in the opposite order to their creation: the last commit decides what the file
        // holds, and each one puts its own text in place whole.
        ASSERT_TRUE(second->Commit(error));
        EXPECT_EQ(Contents(Path("out.txt")), b);
        ASSERT_TRUE(first->Commit(error));
        EXPECT_EQ(Contents(Path("out.txt")), a);
        EXPECT_EQ(Entries(dir_), Names{"out.txt"});
    }
}

TEST_F(PlatformFiles, LongestNameStillGetsATemporaryFile) {
    // 255 bytes is the longest file name on Linux. The usual ".name.XXXXXX.tmp" would need 267, so
    // the temporary name has to be made differently. Replacing an existing file takes a name even
    // where temporary files start without one.
    const std::string name(255, 'n');
    Put(Path(name), "old");
    EXPECT_EQ(WriteOutput(Path(name), "new"), 0);
    EXPECT_EQ(Contents(Path(name)), "new");
    EXPECT_EQ(Entries(dir_), Names{name});
}

// What the command line does: every signal whose default action ends the
// process removes the temporary files and ends it as the signal does, so
// the shell sees 128+N; the faults too (SIGSEGV, SIGABRT).
TEST_F(PlatformFiles, SignalsRemoveTemporaryFilesAndEndTheProcess) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN, SIGSEGV, SIGABRT};
    // Two rounds for each of the 14 signals, 28 in all: an even n uses the system's temporary
    // files and an odd one named files. For example, n = 5 is signals[2], SIGHUP, with named
    // files.
    for (int n = 0; n < 2 * static_cast<int>(sizeof signals / sizeof signals[0]); ++n) {
        const int sig = signals[n / 2];
        const bool named = n % 2 == 1;
        SCOPED_TRACE(std::string(strsignal(sig)) + (named ? ", named temporary files" : ""));
        Put(Path("out.txt"), "old");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            // An ignored signal stays ignored, as SignalIgnoredAtTheStartStaysIgnored shows. A
            // setting inherited from the test runner would then leave the child in pause for ever,
            // with the parent waiting for it.
            for (int s : signals) signal(s, SIG_DFL);
            const rlimit noCore{0, 0};  // SIGQUIT and the faults would dump core
            setrlimit(RLIMIT_CORE, &noCore);
            RemovePendingOutputsOnSignals();
            StartNamed(named);
            int error = 0;
            auto existing = Files().CreateOutput(Path("out.txt").c_str(), error);
            auto fresh = Files().CreateOutput(Path("new.txt").c_str(), error);
            if (!existing || !fresh || !existing->Write("part", 4, error)) _exit(3);
            // Tells the parent that the handlers are set and both outputs exist. A signal sent
            // before that could end the child with nothing to clean up, and the test would prove
            // nothing.
            if (write(ready[1], "r", 1) != 1) _exit(3);
            for (;;) pause();
        }
        // With this copy closed, a child that exits early makes the read below return 0, which
        // fails the test instead of blocking it.
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        EXPECT_EQ(Entries(dir_).size(), 1 + 2 * PendingEntries(named));
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child has to be ended by the signal itself. An exit with code 128+N would look the
        // same in a shell but not here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        // waitpid has returned, so whatever the child does on the signal is finished before the
        // folder is listed.
        EXPECT_EQ(Entries(dir_), Names{"out.txt"});
        EXPECT_EQ(Contents(Path("out.txt")), "old");
    }
}

// However the process ends before Commit, SIGKILL too, nothing of the
// output is left where the file system has unnamed files: the temporary
// file is named only once it is whole.
TEST_F(PlatformFiles, UntilCommitNothingOutlivesTheProcess) {
    if (!UnnamedFilesHere()) GTEST_SKIP() << "no unnamed files on this file system";
    Put(Path("out.txt"), "old");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child does not call RemovePendingOutputsOnSignals, and SIGKILL cannot be caught anyway,
    // so no code of the process gets to tidy up.
    const pid_t child = fork();
    if (child == 0) {
        int error = 0;
        auto existing = Files().CreateOutput(Path("out.txt").c_str(), error);
        auto fresh = Files().CreateOutput(Path("new.txt").c_str(), error);
        if (!existing || !fresh || !existing->Write("part", 4, error) || !fresh->Write("part", 4, error)) _exit(3);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // When the child ends, the kernel closes its descriptors, and a file without a name is freed
    // with the last of them.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(Entries(dir_), Names{"out.txt"});
    EXPECT_EQ(Contents(Path("out.txt")), "old");
}

TEST_F(PlatformFiles, SignalIgnoredAtTheStartStaysIgnored) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);  // as nohup starts a program
        signal(SIGTERM, SIG_DFL);
        // Called after the two settings above, because it has to look at what each signal does at
        // that moment and leave the ignored one alone.
        RemovePendingOutputsOnSignals();
        if (write(ready[1], "r", 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // SIGHUP goes first and must have no effect; SIGTERM then ends the child. A status that names
    // SIGTERM shows both that the first was ignored and that the second was not.
    kill(child, SIGHUP);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

TEST_F(PlatformFiles, StandardOutputIsWrittenAsItIsAndStaysOpen) {
    int stream[2];
    ASSERT_EQ(pipe(stream), 0);
    // The child replaces its descriptor 1 with the pipe, so the test runner's own standard output
    // is not touched.
    const pid_t child = fork();
    if (child == 0) {
        close(stream[0]);
        dup2(stream[1], STDOUT_FILENO);
        close(stream[1]);
        int error = 0;
        auto output = StandardOutput();
        // The 11 bytes include "\r\n", which has to arrive unchanged, without any translation of
        // line ends.
        const bool ok = output->Write("converted\r\n", 11, error) && output->Commit(error);
        output.reset();
        // Written straight to descriptor 1 after the output was destroyed. Had the destructor or
        // Commit closed it, this write would fail and "open" would be missing from what the parent
        // receives.
        if (write(STDOUT_FILENO, ok ? "open" : "fail", 4) != 4) _exit(3);
        _exit(0);
    }
    // The parent's own write end has to be closed, or the loop below would wait for ever after the
    // child has exited.
    close(stream[1]);
    std::string received;
    char buffer[256];
    ssize_t got;
    while ((got = read(stream[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(got));
    close(stream[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(received, "converted\r\nopen");
}

}  // namespace
