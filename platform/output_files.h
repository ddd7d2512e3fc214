// The two kinds of output, as states over the FileCalls they are given, the
// same on every system:
// - DirectOutput: standard output, a device or FIFO, or a file written in
//   place. What is written stays written.
// - ReplacingOutput: a temporary file beside the target, put in its place by
//   Commit (renamed over it, or, where no rename can replace the target,
//   copied into it once the temporary file is complete) and removed by
//   Abandon. Where the system has unnamed files (Linux) it starts as one and
//   gets its temporary name only at Commit, so that nothing of it can be
//   left behind until then, however the process ends. A named one is held
//   for the signal handler from the start, an unnamed one from its naming.
#pragma once

#include <string>

#include "file_access.h"
#include "file_calls.h"

class DirectOutput final : public OutputFile {
public:
    // `maxChunk`: the most one write may take (a console takes little).
    DirectOutput(FileCalls& calls, FileHandle file, bool owned, std::size_t maxChunk);
    ~DirectOutput() override;

    bool Write(const char* data, std::size_t size, int& error) override;
    bool WriteRuns(const ByteRun* runs, std::size_t count, int& error) override;
    bool Commit(int& error) override;
    void Abandon() override;

private:
    FileCalls& calls_;
    FileHandle file_;
    bool owned_;
    bool open_ = true;
    std::size_t maxChunk_;
    bool committed_ = false;
    int failure_ = 0;
};

class ReplacingOutput final : public OutputFile {
public:
    // `temporary` and `target` are names in `folder` (owned from now on);
    // `shownFolder` is how the user names that folder, for KeptCopy. An
    // `unnamed` file is given the name `temporary` at Commit; a named one
    // has it, and `slot` holds it for the signal handler.
    ReplacingOutput(FileCalls& calls, FileHandle file, FileHandle folder, std::string shownFolder,
                    std::string temporary, bool unnamed, std::string target, int slot);
    ~ReplacingOutput() override;

    bool Write(const char* data, std::size_t size, int& error) override;
    bool WriteRuns(const ByteRun* runs, std::size_t count, int& error) override;
    bool Commit(int& error) override;
    void Abandon() override;
    std::string KeptCopy() const override { return kept_; }

private:
    bool CopyIntoTarget(int& error);
    bool GiveName(int& error);
    void ForgetSlot();
    void CloseFolder();

    FileCalls& calls_;
    FileHandle file_;
    FileHandle folder_;
    std::string shownFolder_;
    bool open_ = true;
    bool unnamed_;
    std::string temporary_;
    std::string target_;
    int slot_;
    bool committed_ = false;
    bool removed_ = false;
    int failure_ = 0;
    std::string kept_;
};
