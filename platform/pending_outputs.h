// Temporary files of outputs not yet committed, kept where a signal handler
// (or a console control handler on Windows) can remove them: fixed buffers,
// no allocation, no lock.
#pragma once

#include <cstddef>

#include "file_calls.h"

constexpr int kNoPendingSlot = -1;

// Remembers `name` in `folder` (see file_calls.h); returns its slot, or
// kNoPendingSlot when every slot is taken or the name is too long (the file
// is then only removed by Abandon).
int AddPendingOutput(FileHandle folder, const char* name);
void RemovePendingOutput(int slot);

// Calls `remove` on every remembered name. Async-signal-safe when `remove` is.
void ForEachPendingOutput(void (*remove)(FileHandle folder, const char* name));

// A Commit that has begun to put an output in place is finished, not cut
// short: a signal that arrives meanwhile is held. Once an output is in
// place the run has succeeded, and later signals are held as well (the
// process is only saying so and ending). When the Commit fails, a held
// signal is acted on then, through the action set below.
void BeginCommitHold();
void EndCommitHold(bool committed);
// For the signal handler: true when `signal` is to be held rather than acted on.
bool HoldSignal(int signal);
// What a held signal does once a Commit failed (the POSIX handler's own
// removal and default action); none is set where no handler is installed.
void SetHeldSignalAction(void (*action)(int signal));
