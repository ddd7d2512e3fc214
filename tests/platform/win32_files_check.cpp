// The platform layer on real Windows files, run under Wine by wine.sh in a
// fresh folder. Prints a line for each failed check and exits 1 if any did.
//   platform_check            the checks, in the current folder
//   platform_check --copy     standard input to standard output, through the layer
//   platform_check --read-only-folder
//                             ro\data.csv is writable, its folder is not: the
//                             output is written in place, but never while it is
//                             the input
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system_files.h"

namespace {

// Raised by Check and read at the end of a run to choose the exit code. The --copy mode does not
// use it and has exit codes of its own.
int failures = 0;

// A failed check is counted and the run goes on, so callers must still guard a null input or
// output themselves before using it.
void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

// Gives "<missing>" when the file cannot be opened, which keeps an absent file apart from an empty
// one and makes a comparison with the expected bytes fail.
std::string Contents(const char* path) {
    // All three sharing flags are given because checks call this while the layer still has the
    // file open. Without write sharing, for example, the open would fail beside a handle that has
    // write access.
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

void Put(const char* path, const std::string& text) {
    // CREATE_ALWAYS is refused on an existing file that is hidden or read-only, so those
    // attributes are cleared first. For a file that does not exist yet this call fails harmlessly.
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    // A short write counts as a failure too: the byte count must match the whole text, not just
    // the call succeed.
    const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                    put == text.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Check(ok, std::string("could not set up ") + path);
}

// Everything in the current folder, "." and ".." left out.
std::vector<std::string> Entries() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA("*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first entry, so the body runs before the next one
    // is asked for.
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // The parentheses matter: they pick the separator before name is added, so "a" and "b" give "a
    // b" with no leading space.
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

// True when the folder holds exactly the expected names, in whatever order the search returns
// them. Equal counts plus every expected name found leaves no room for a stray file, as long as
// expected has no duplicates. This is how leftover temporary files are caught, so each group of
// checks must delete what it made.
bool Only(const std::vector<std::string>& expected) {
    std::vector<std::string> names = Entries();
    if (names.size() != expected.size()) return false;
    for (const std::string& name : expected) {
        bool seen = false;
        for (const std::string& entry : names) seen = seen || entry == name;
        if (!seen) return false;
    }
    return true;
}

// Runs the whole create, write and commit sequence and returns 0 or the layer's errno value. On an
// early return the output is destroyed uncommitted, the case NewAndExistingOutputs tests with
// reset.
int WriteOutput(const char* path, const std::string& text) {
    int error = 0;
    auto output = SystemFiles().CreateOutput(path, error);
    if (!output) return error;
    if (!output->Write(text.data(), text.size(), error)) return error;
    return output->Commit(error) ? 0 : error;
}

void NewAndExistingOutputs() {
    int error = 0;
    auto output = SystemFiles().CreateOutput("out.txt", error);
    Check(output != nullptr, "new output not created");
    if (!output) return;
    // The five bytes include a carriage return and line feed, so any newline translation in the
    // layer would show up when the file is read back.
    Check(output->Write("abc\r\n", 5, error), "write failed");
    const std::vector<std::string> pending = Entries();
    // The prefix ".out.txt." takes 9 characters, the varying part 6 and ".tmp" 4, which makes 19
    // and puts the suffix at index 15. The single entry also proves that out.txt itself does not
    // appear before Commit.
    Check(pending.size() == 1 && pending[0].rfind(".out.txt.", 0) == 0 && pending[0].size() == 19 &&
              pending[0].compare(15, 4, ".tmp") == 0,
          "before commit, expected one .out.txt.XXXXXX.tmp, found: " + Joined(pending));
    Check(output->Commit(error), "commit failed");
    Check(Contents("out.txt") == "abc\r\n", "new output has the wrong bytes");
    Check(Only({"out.txt"}), "after commit: " + Joined(Entries()));

    output = SystemFiles().CreateOutput("out.txt", error);
    Check(output && output->Write("second", 6, error), "second output not written");
    // The new bytes are already written here, yet a reader must still see the old ones until
    // Commit.
    Check(Contents("out.txt") == "abc\r\n", "existing output changed before commit");
    Check(output && output->Commit(error), "second commit failed");
    Check(Contents("out.txt") == "second", "existing output not replaced");
    Check(Only({"out.txt"}), "after replacing: " + Joined(Entries()));

    // An output can be given up by an explicit Abandon or by being destroyed without Commit. Both
    // must keep the old bytes and remove the temporary file.
    for (bool byDestructor : {false, true}) {
        output = SystemFiles().CreateOutput("out.txt", error);
        Check(output && output->Write("partial", 7, error), "abandoned output not written");
        if (byDestructor) {
            output.reset();
        } else if (output) {
            output->Abandon();
            Check(!output->Commit(error), "an abandoned output was committed");
        }
        Check(Contents("out.txt") == "second", "abandoning changed the old output");
        Check(Only({"out.txt"}), "after abandoning: " + Joined(Entries()));
    }
    DeleteFileA("out.txt");
}

// The converter reads the input while it writes the output, then closes the
// input and commits: the replacement must work on the file being read.
void OutputOverItsOwnInput() {
    std::string old;
    // Each row is 23 bytes plus the digits of i, 548890 bytes in all. That is far more than the
    // 65536-byte buffer below, so reading goes on over many calls after the output has been
    // written.
    for (int i = 0; i < 20000; ++i) old += "52.1234567,5.1234567," + std::to_string(i) + "\r\n";
    char full[MAX_PATH];
    GetFullPathNameA("data.csv", MAX_PATH, full, nullptr);
    // Three spellings of one file: bare, with a leading dot, and absolute. The layer must cope
    // with each while the input is open under the bare name.
    for (const char* name : {"data.csv", ".\\data.csv", static_cast<const char*>(full)}) {
        const std::string where = std::string(name) + ": ";
        // The previous pass replaced the file with converted bytes, so the old ones are put back
        // each time.
        Put("data.csv", old);
        int error = 0;
        auto input = SystemFiles().OpenInput("data.csv", error);
        Check(input != nullptr, where + "input not opened");
        if (!input) continue;
        // Reading 1000 bytes first leaves the input open and part way through when the output is
        // created.
        std::string read(1000, '\0');
        Check(input->Read(&read[0], read.size(), error) == 1000, where + "first read short");
        auto output = SystemFiles().CreateOutput(name, error);
        Check(output != nullptr, where + "output not created: " + std::strerror(error));
        if (!output) continue;
        // The new text is 12345 bytes longer than the old and made of a letter the old never
        // contains, so a mix of the two or a cut-off file cannot pass.
        const std::string converted(old.size() + 12345, 'x');
        Check(output->Write(converted.data(), converted.size(), error), where + "write failed");
        char buffer[65536];
        // Declared outside the loop because its last value is checked: 0 is the end of the input,
        // a negative value a failed read.
        std::ptrdiff_t got;
        while ((got = input->Read(buffer, sizeof buffer, error)) > 0) read.append(buffer, static_cast<std::size_t>(got));
        Check(got == 0, where + "read failed");
        Check(read == old, where + "the input changed while it was read");
        Check(Contents("data.csv") == old, where + "the input changed before commit");
        input.reset();
        // Kept in a variable so that Commit has set error before the message is built. Inside one
        // call the arguments could be evaluated in either order.
        const bool committed = output->Commit(error);
        Check(committed, where + "commit over the closed input failed: " + std::strerror(error));
        Check(Contents("data.csv") == converted, where + "not replaced");
        Check(Only({"data.csv"}), where + "left: " + Joined(Entries()));
    }
    DeleteFileA("data.csv");
}

void Errors() {
    CreateDirectoryA("folder", nullptr);
    // The output flag selects CreateOutput when true and OpenInput when false; error is the errno
    // value that the failed call must report.
    const struct {
        const char* path;
        bool output;
        int error;
    } cases[] = {
        {"", false, ENOENT},         {"missing.csv", false, ENOENT},    {"folder", false, EISDIR},
        {"", true, ENOENT},          {"missing\\out.txt", true, ENOENT}, {"folder", true, EISDIR},
    };
    for (const auto& c : cases) {
        // Starts at 0 for each case, so a value left by an earlier case cannot pass for the
        // expected one.
        int error = 0;
        const bool opened = c.output ? SystemFiles().CreateOutput(c.path, error) != nullptr
                                     : SystemFiles().OpenInput(c.path, error) != nullptr;
        Check(!opened && error == c.error, std::string(c.output ? "output " : "input ") + "\"" + c.path + "\": error " +
                                               std::to_string(error) + ", expected " + std::to_string(c.error));
    }
    Check(Only({"folder"}), "after the errors: " + Joined(Entries()));
    RemoveDirectoryA("folder");

    Put("readonly.txt", "old");
    SetFileAttributesA("readonly.txt", FILE_ATTRIBUTE_READONLY);
    Check(WriteOutput("readonly.txt", "new") == EACCES, "a read-only output was not refused with EACCES");
    Check(Contents("readonly.txt") == "old", "a read-only output changed");
    Check(Only({"readonly.txt"}), "beside the read-only output: " + Joined(Entries()));
    // DeleteFileA refuses a read-only file, so the attribute has to go before the clean-up.
    SetFileAttributesA("readonly.txt", FILE_ATTRIBUTE_NORMAL);
    DeleteFileA("readonly.txt");
}

void AttributesAndFolderChanges() {
    Put("hidden.txt", "old");
    SetFileAttributesA("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    // The write runs before the read because && evaluates left to right.
    Check(WriteOutput("hidden.txt", "new") == 0 && Contents("hidden.txt") == "new", "a hidden output not replaced");
    const DWORD attributes = GetFileAttributesA("hidden.txt");
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // look hidden.
    Check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0, "the output lost its hidden attribute");
    SetFileAttributesA("hidden.txt", FILE_ATTRIBUTE_NORMAL);
    DeleteFileA("hidden.txt");

    // Held by another program that shares it for reading and writing but not
    // for deletion: it cannot be moved over, so it is written in place.
    Put("held.txt", "old");
    const HANDLE held = CreateFileA("held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle stays open across the whole write, which is what rules out moving a new file over
    // this one.
    Check(WriteOutput("held.txt", "new") == 0, "a file held without delete sharing not written");
    CloseHandle(held);
    Check(Contents("held.txt") == "new", "a file held without delete sharing not written in place");
    Check(Only({"held.txt"}), "beside the held file: " + Joined(Entries()));
    DeleteFileA("held.txt");
    // Held without write sharing: refused at once, as opening it for writing was.
    Put("locked.txt", "old");
    const HANDLE locked = CreateFileA("locked.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(WriteOutput("locked.txt", "new") == EACCES, "a locked output not refused with EACCES");
    CloseHandle(locked);
    Check(Contents("locked.txt") == "old" && Only({"locked.txt"}), "a locked output changed");
    DeleteFileA("locked.txt");

    // A relative output still lands where it was named when the current folder changes before Commit.
    CreateDirectoryA("elsewhere", nullptr);
    int error = 0;
    auto output = SystemFiles().CreateOutput("out.txt", error);
    Check(output && output->Write("here", 4, error), "output not written");
    // Commit now runs with another current folder, so a relative name looked up only at that point
    // would lead into elsewhere.
    SetCurrentDirectoryA("elsewhere");
    Check(output && output->Commit(error), "commit after a change of folder failed");
    SetCurrentDirectoryA("..");
    Check(Contents("out.txt") == "here", "the output went elsewhere after a change of folder");
    // Works only on an empty folder, so an output that landed in there would also keep the folder
    // in place and fail the next check.
    RemoveDirectoryA("elsewhere");
    Check(Only({"out.txt"}), "after the change of folder: " + Joined(Entries()));
    DeleteFileA("out.txt");
}

void Devices() {
    Check(WriteOutput("NUL", "gone") == 0, "NUL not written");
    // NUL discards what it is given, so no file may appear. The empty folder also relies on the
    // earlier groups having cleaned up.
    Check(Entries().empty(), "writing NUL left: " + Joined(Entries()));
}

// Both outputs are open at once and the later Commit wins, whichever was created first.
void TwoOutputsToOneFile() {
    int error = 0;
    auto first = SystemFiles().CreateOutput("out.txt", error);
    auto second = SystemFiles().CreateOutput("out.txt", error);
    Check(first && second, "two outputs to one file not created");
    if (!first || !second) return;
    // out.txt does not exist yet, so two entries mean two separate temporary files.
    Check(Entries().size() == 2, "the two outputs share a temporary file: " + Joined(Entries()));
    // Different letters and lengths show whose bytes are in place: 2000 of b after the second
    // commits, then 3000 of a after the first.
    const std::string a(3000, 'a'), b(2000, 'b');
    first->Write(a.data(), a.size(), error);
    second->Write(b.data(), b.size(), error);
    Check(second->Commit(error) && Contents("out.txt") == b, "the second output not in place");
    Check(first->Commit(error) && Contents("out.txt") == a, "the first output not in place after the second");
    Check(Only({"out.txt"}), "after two outputs: " + Joined(Entries()));
    DeleteFileA("out.txt");
}

// Expects ro and its data.csv to be set up beforehand. The same write is tried twice, first with
// the input open, when it must be refused, then with it closed, when it must succeed.
int ReadOnlyFolder() {
    const std::string old = Contents("ro\\data.csv");
    int error = 0;
    auto input = SystemFiles().OpenInput("ro\\data.csv", error);
    Check(input != nullptr, "input in the read-only folder not opened");
    auto output = SystemFiles().CreateOutput("ro\\data.csv", error);
    Check(!output, "the input was opened to be written in place while it was read");
    Check(!output && error == EACCES, "writing over the input in place not refused with EACCES: " + std::to_string(error));
    output.reset();
    Check(Contents("ro\\data.csv") == old, "the input changed");
    // Closing the input is the only change between the refused attempt above and the accepted one
    // below.
    input.reset();
    Check(WriteOutput("ro\\data.csv", "converted") == 0, "not written in place once the input was closed");
    Check(Contents("ro\\data.csv") == "converted", "wrong bytes written in place");
    // There is no existing file to write in place here, and the folder does not accept a new one.
    Check(WriteOutput("ro\\new.txt", "x") == EACCES, "a new file in the read-only folder not refused with EACCES");
    std::printf("%s\n", failures == 0 ? "read-only folder checks passed" : "read-only folder checks failed");
    return failures == 0 ? 0 : 1;
}

// Returns 2 when a write fails, 3 when a read or the final commit fails, and 0 otherwise.
int CopyStandardStreams() {
    auto input = StandardInput();
    auto output = StandardOutput();
    char buffer[4096];
    int error = 0;
    std::ptrdiff_t got;
    while ((got = input->Read(buffer, sizeof buffer, error)) > 0) {
        if (!output->Write(buffer, static_cast<std::size_t>(got), error)) return 2;
    }
    // The && binds before the ?:, so Commit is reached only after a clean end of input and a
    // failed read gives 3 without it.
    return got == 0 && output->Commit(error) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    // Returns before anything is printed, since standard output must carry only the copied bytes.
    if (argc > 1 && std::strcmp(argv[1], "--copy") == 0) return CopyStandardStreams();
    if (argc > 1 && std::strcmp(argv[1], "--read-only-folder") == 0) return ReadOnlyFolder();
    // The groups share one folder and each expects to find it empty, so a file left by one can
    // fail the checks of the next.
    NewAndExistingOutputs();
    OutputOverItsOwnInput();
    Errors();
    AttributesAndFolderChanges();
    Devices();
    TwoOutputsToOneFile();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
