// Paths on Windows as the file layer takes them: bytes in a code page,
// opened through the wide-character (W) functions. The command line's
// arguments come in the ANSI code page; the dialog program picks files
// through the wide file dialogs, whose names may hold characters the ANSI
// code page lacks ("Łódź" under code page 1252), and hands them over as
// UTF-8. The code page is the process's, chosen once at its start.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// From now on every path the file layer is given is UTF-8. Call it before
// any file is opened and before a second thread starts.
void UseUtf8Paths();

// A path in the process's code page as UTF-16, and back; empty when the
// text does not convert.
std::wstring WidePath(const char* path);
std::string NarrowPath(const wchar_t* path);

// The W functions, given paths in the process's code page.
HANDLE CreateFileAt(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD FileAttributesAt(const char* path);
BOOL MoveFileOver(const char* from, const char* to);
BOOL DeleteFileAt(const char* path);
// GetFullPathName: the length written to `full` (without its zero), or the
// size needed when it is `size` or more, or 0 on failure (GetLastError).
DWORD FullPathAt(const char* path, char* full, DWORD size);

// Bytes of the character at `at` (not its end): 2 for a double-byte
// character of the ANSI code page, up to 4 for UTF-8, otherwise 1; never
// past the terminating zero.
std::size_t PathCharLength(const char* at);
