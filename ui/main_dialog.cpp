#include "main_dialog.h"

#include "file_selection.h"
#include "message_box_notifier.h"
#include "resource.h"
#include "status_text.h"

#include "convert.h"
#include "coordinate_table.h"

namespace {

// The status bar sends WM_NOTIFYFORMAT to us while it is being created, and
// setting its text from inside its own creation faults in comctl32 (seen
// under Wine). From WM_INITDIALOG on every control exists, so the count is
// refreshed from then on; the user sees the same either way.
bool controlsCreated = false;

// Keeps the status bar in step with the last conversion. It runs for every
// message, so the new count shows as soon as anything reaches the dialog
// after Convert, such as the activation of the box that ends the command.
void RefreshRecordCount(HWND dialog) {
    if (!controlsCreated) return;
    char text[256];
    FormatRecordCount(recordsRead, text, sizeof text);
    SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), text);
}

BOOL OnClose(HWND dialog) {
    EndDialog(dialog, 0);
    return TRUE;
}

// The three push buttons act on every command carrying their number, so a
// click, the space bar and Enter (which sends IDOK, the Input File button)
// all do the same. The option boxes toggle their own marks and nothing reads
// them; IDCANCEL (Esc) is left alone so that the dialog stays open.
BOOL OnCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDC_INPUT_FILE:
        ChooseInputFile(dialog);
        return TRUE;
    case IDC_OUTPUT_FILE:
        ChooseOutputFile(dialog);
        return TRUE;
    case IDC_CONVERT: {
        // The boxes have no owner, so the dialog stays usable while one is
        // open and a second Convert runs to its end inside this one.
        MessageBoxNotifier notifier;
        ConvertFiles(notifier);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) controlsCreated = true;
    RefreshRecordCount(dialog);

    switch (message) {
    case WM_INITDIALOG:
        return TRUE;  // the dialog manager focuses the first tab stop, Input File
    case WM_SIZE:
        return TRUE;  // fixed layout: nothing moves
    case WM_CLOSE:
        return OnClose(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}
