// The files the user picked, as the file dialogs gave them: wide
// characters, so that names outside the ANSI code page stay what they are.
// The engine gets them as UTF-8 (the program starts with UseUtf8Paths).
#pragma once

#include <windows.h>

#include <string>

constexpr DWORD kPathChars = MAX_PATH;

// Empty until a file is picked. Used on the dialog's thread only.
extern wchar_t chosenInput[kPathChars];
extern wchar_t chosenOutput[kPathChars];
// The chosen input is an Excel workbook (by what it was when chosen).
extern bool chosenWorkbook;

// UTF-8 of a wide text.
std::string Utf8(const wchar_t* text);
// A wide text of UTF-8.
std::wstring Wide(const std::string& text);

// The two paths name one file: the same full name (any case), or the same
// file by its identity (a hard link, another spelling of the folder).
bool SameFile(const wchar_t* first, const wchar_t* second);
