// The files currently open as inputs, so that an output that could only be
// written in place can be refused when it is one of them: truncating it would
// destroy what is still being read.
#pragma once

#include <cstdint>

struct FileIdentity {
    std::uint64_t device;  // st_dev, or the volume serial number on Windows
    std::uint64_t file;    // st_ino, or the file index on Windows
};

void AddOpenInput(FileIdentity identity);
void RemoveOpenInput(FileIdentity identity);
bool IsOpenInput(FileIdentity identity);
