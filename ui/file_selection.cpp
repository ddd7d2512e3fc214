#include "file_selection.h"

#include <commdlg.h>

#include "dialog_state.h"
#include "preview.h"
#include "resource.h"

namespace {

// Pairs of description and pattern, closed by an empty item.
constexpr char kFilter[] =
    "Text (*.csv, *.txt *.xyz)\0*.csv;*.txt;*.xyz\0"
    "All Files (*.*)\0*.*\0";

// The path buffer is the dialog's file-name buffer both ways: it opens on the
// path chosen last and receives the new one. No default extension, so a name
// typed without one is taken as typed.
OPENFILENAMEA MakeRequest(HWND dialog, char* path, const char* title, DWORD flags) {
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog;
    request.lpstrFilter = kFilter;
    request.lpstrFile = path;
    request.nMaxFile = kMaxPath;
    request.lpstrTitle = title;
    request.Flags = flags;
    return request;
}

}  // namespace

int ChooseInputFile(HWND dialog) {
    OPENFILENAMEA request = MakeRequest(dialog, inputPath, "Select file to open",
                                        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    if (!GetOpenFileNameA(&request)) return 0;
    // The path shows even when the preview cannot be loaded.
    SetWindowTextA(GetDlgItem(dialog, IDC_INPUT_PATH), inputPath);
    return LoadFileIntoControl(GetDlgItem(dialog, IDC_PREVIEW), inputPath);
}

int ChooseOutputFile(HWND dialog) {
    OPENFILENAMEA request = MakeRequest(dialog, outputPath, "Select file to save",
                                        OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    if (!GetSaveFileNameA(&request)) return 0;
    // Nothing is written yet: Convert creates the file.
    return SetWindowTextA(GetDlgItem(dialog, IDC_OUTPUT_PATH), outputPath) ? 1 : 0;
}
