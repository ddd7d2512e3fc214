// The engine's file interfaces on this system's files: POSIX on Linux,
// the Win32 wide-character functions on Windows (paths in the ANSI code page,
// or UTF-8 after UseUtf8Paths; see wide_path_win32.h).
//
// A named output is written to a temporary file beside it (".NAME.XXXXXX.tmp")
// that Commit renames over it, so that until then an existing output, or the
// input when it is the same file, stays as it was. Outputs that are not
// regular files (a FIFO, a device such as /dev/null or NUL) are written
// directly. Where no temporary file can be made beside the output (a folder
// the user may not write to, or an output the rename could not replace), the
// output is written in place, except when it is the input that is being
// read: that is refused with the error that stopped the temporary file.
#pragma once

#include <memory>

#include "file_access.h"

// The one FileAccess on the system's files; safe to use from any thread.
FileAccess& SystemFiles();

// The process's standard input and output, written and read directly (in
// binary on Windows). The output's Commit reports an earlier failed write
// and closes nothing; neither object closes the underlying stream.
std::unique_ptr<ByteSource> StandardInput();
std::unique_ptr<OutputFile> StandardOutput();

// For the command line: on SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and
// closing the console on Windows) removes the temporary files of outputs not
// yet committed, then ends the process as the signal would have (exit status
// 128+N in a shell). A signal the process was started ignoring stays ignored.
void RemovePendingOutputsOnSignals();
