// The Input File and Output File buttons: the standard open and save dialogs,
// which write the chosen path straight into chosenInput and chosenOutput.
#pragma once

#include <windows.h>

// 0 when the dialog was cancelled or failed, otherwise whether the preview
// took the file's text.
int ChooseInputFile(HWND dialog);

// 0 when the dialog was cancelled or failed, otherwise whether the output
// path box took the path.
int ChooseOutputFile(HWND dialog);
