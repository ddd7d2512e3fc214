// Temporary files of outputs not yet committed, kept where a signal handler
// (or a console control handler on Windows) can remove them: fixed buffers,
// no allocation, no lock.
#pragma once

#include <cstddef>

constexpr int kNoPendingSlot = -1;

// Remembers `path`; returns its slot, or kNoPendingSlot when every slot is
// taken or the path is too long (the file is then only removed by Abandon).
int AddPendingOutput(const char* path);
void RemovePendingOutput(int slot);

// Calls `remove` on every remembered path. Async-signal-safe when `remove` is.
void ForEachPendingOutput(void (*remove)(const char* path));
