// The engine's file interfaces on this system's files: POSIX on Linux,
// the Win32 wide-character functions on Windows (paths in the ANSI code page,
// or UTF-8 after UseUtf8Paths; see wide_path_win32.h).
//
// A named output is written to a temporary file beside it (".NAME.XXXXXX.tmp")
// that Commit renames over it, so that until then an existing output, or the
// input when it is the same file, stays as it was. Outputs that are not
// regular files (a FIFO, a device such as /dev/null or NUL) are written
// directly. Where no temporary file can be made beside the output (a folder
// the user may not write to, another user's file in a sticky folder), the
// output is written in place; where no rename can replace the output (a
// file mounted on its own), the finished temporary file is copied into it.
// Neither is done to the input that is being read: that is refused with
// the error that stopped the temporary file (EBUSY for a mount point).
// A symbolic link in a sticky world-writable folder, at any step of the
// path, is followed only when it is the user's own or the folder owner's
// (EACCES otherwise), as the kernel follows links there. On POSIX the path
// is walked once and the output's folder held open, and a file written in
// place is opened only when it is the one looked at (not a link, the same
// file and owner), so that nothing swapped in meanwhile is written; until
// Commit the temporary file has no name where the file system allows
// (Linux), so that no end of the process leaves it behind. An output
// written into an existing file (in place, or copied in) is refused with
// EBUSY while another run of the program writes that file. No output keeps
// a set-user-ID or set-group-ID bit.
#pragma once

#include <memory>
#include <string>

#include "file_access.h"

class FileCalls;

// The one FileAccess on the system's files; safe to use from any thread.
FileAccess& SystemFiles();
// The same files through `calls` (file_calls.h), which outlive it: a test's,
// which put faults between the files and the system for these files only.
std::unique_ptr<FileAccess> FilesOver(FileCalls& calls);

#ifndef _WIN32
// Makes the folder `path` and the folders above it where missing, its
// links followed as an output's are (another user's in a sticky folder:
// EACCES). 0 or an errno value.
int MakeFolders(const char* path);
#endif

// The process's standard input and output, written and read directly (in
// binary on Windows). The output's Commit reports an earlier failed write
// and closes nothing; neither object closes the underlying stream.
std::unique_ptr<ByteSource> StandardInput();
std::unique_ptr<OutputFile> StandardOutput();

// For the command line: on every signal whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, ..., and the
// faults; Ctrl-C, Ctrl-Break and closing the console on Windows) removes
// the temporary files of outputs not yet committed, then ends the process
// as the signal would have (exit status 128+N in a shell). A signal that
// arrives once a Commit has begun to put an output in place is held: the
// Commit finishes, and when it succeeded the run has succeeded. SIGXFSZ is
// ignored, so that a file size limit is the write error EFBIG. A signal the
// process was started ignoring (or a sanitizer handles) stays so.
void RemovePendingOutputsOnSignals();
