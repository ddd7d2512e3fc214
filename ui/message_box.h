// The dialog's message boxes.
#pragma once

#include <windows.h>

#include <string>

// A box owned by the dialog: centred on it, and the dialog takes no input
// until it is closed, so that no second box can stack on it. `text` is
// UTF-8 (it may hold a path outside the ANSI code page).
void ShowBox(HWND dialog, const char* caption, const std::string& text, bool exclamation);
