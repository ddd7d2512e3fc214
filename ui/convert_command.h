// The Convert button: one whole conversion of the chosen input into the
// chosen output, as the check boxes ask, with the window alive while it runs.
#pragma once

#include <windows.h>

#include <cstdint>

// Returns when the conversion has ended and its message box has been
// closed, as a plain call of the engine would, but the engine runs on a
// thread of its own meanwhile, and this thread keeps the dialog painted,
// movable and answering, with the busy cursor and no input to its controls.
void RunConvertCommand(HWND dialog);

// True while a conversion runs and its message box is not open: the dialog
// then takes no clicks or keys, shows the busy cursor and does not close.
bool ConversionHoldsInput();

// Shows "Records: N" in the status bar.
void ShowRecordCount(HWND dialog, std::int64_t count);

// Shows that the last Convert converted nothing, after a failure.
void ShowNothingConverted(HWND dialog);
