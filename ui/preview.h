// The preview box: the input file's whole text, for the user's eyes only.
#pragma once

#include <windows.h>

// Sets the file's bytes, as they are, as the control's text; a zero byte in
// the file ends the text there. 1 on success, 0 on any failure, which leaves
// the control as it was.
int LoadFileIntoControl(HWND control, const char* path);
