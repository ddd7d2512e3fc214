#include "file_selection.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "chosen_files.h"
#include "convert_command.h"
#include "input_boxes.h"
#include "preview.h"
#include "resource.h"

namespace {

// Pairs of description and pattern, closed by an empty item. The first is
// the one the dialog opens with.
constexpr wchar_t kFilter[] =
    L"Text (*.csv, *.txt *.xyz)\0*.csv;*.txt;*.xyz\0"
    L"All Files (*.*)\0*.*\0";
// The Open dialog offers workbooks too.
constexpr wchar_t kOpenFilter[] =
    L"Text (*.csv, *.txt *.xyz)\0*.csv;*.txt;*.xyz\0"
    L"Spreadsheet Files (*.csv;*.xlsx)\0*.csv;*.xlsx\0"
    L"All Files (*.*)\0*.*\0";
// Saving a workbook's conversion, which is a workbook.
constexpr wchar_t kWorkbookFilter[] =
    L"Excel Workbook (*.xlsx)\0*.xlsx\0"
    L"All Files (*.*)\0*.*\0";
constexpr wchar_t kMacroWorkbookFilter[] =
    L"Excel Macro-Enabled Workbook (*.xlsm)\0*.xlsm\0"
    L"All Files (*.*)\0*.*\0";

// The path buffer is the dialog's file-name buffer both ways: it opens on the
// path chosen last and receives the new one. No default extension, so a name
// typed without one is taken as typed (a workbook's output aside).
OPENFILENAMEW MakeRequest(HWND dialog, wchar_t* path, const wchar_t* title, DWORD flags) {
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog;
    request.lpstrFilter = kFilter;
    request.lpstrFile = path;
    request.nMaxFile = kPathChars;
    request.lpstrTitle = title;
    request.Flags = flags;
    return request;
}

void Mark(HWND dialog, int box, bool checked) { CheckDlgButton(dialog, box, checked ? BST_CHECKED : BST_UNCHECKED); }

// What the preview shows for a workbook, whose bytes are no text to see;
// in lines that fit the box, which does not wrap.
constexpr char kWorkbookPreview[] =
    "An Excel workbook (its cells are not shown here).\r\n\r\n"
    "Convert adds rd_x and rd_y right of the first\r\n"
    "sheet's columns, in a new workbook; every other\r\n"
    "cell, sheet and style stays as it is.";

// The reading boxes as the file needs them, so that the first Convert is
// right; the method box stays as the user left it.
void TickBoxesFor(HWND dialog) {
    std::size_t count = 0;
    const char* start = PreviewedStart(count);
    OptionBoxes current;
    current.rdnaptrans = IsDlgButtonChecked(dialog, IDC_OPTION_RDNAPTRANS) == BST_CHECKED;
    const std::string name = Utf8(chosenInput);
    const OptionBoxes boxes = BoxesForInput(start, start + count, current, name.c_str());
    chosenWorkbook = boxes.workbook;
    Mark(dialog, IDC_OPTION_QUOTES, boxes.spreadsheet);
    Mark(dialog, IDC_OPTION_COMMA, boxes.decimalComma);
    Mark(dialog, IDC_OPTION_SWAP, boxes.longitudeFirst);
}

// A name's extension (".xlsx"), lower case; empty when it has none.
std::wstring ExtensionOf(const std::wstring& name) {
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
    std::wstring extension = name.substr(dot);
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension;
}

// A workbook with macros stays one (.xlsm): Excel opens no macros in a
// file named .xlsx.
bool MacroWorkbook() { return ExtensionOf(chosenInput) == L".xlsm"; }

// The name the Save dialog proposes for a workbook's output: the output
// chosen before, as a workbook, else the input's name with _rd before its
// extension.
void ProposeWorkbookName(wchar_t* path) {
    const std::wstring extension = MacroWorkbook() ? L".xlsm" : L".xlsx";
    const bool before = chosenOutput[0] != L'\0';
    const std::wstring name = before ? std::wstring(chosenOutput) : std::wstring(chosenInput);
    const std::wstring had = ExtensionOf(name);
    if (before && had == extension) return;
    const std::wstring stem = name.substr(0, name.size() - had.size());
    const std::wstring proposed = before ? stem + extension : stem + L"_rd" + extension;
    if (proposed.size() < kPathChars) wcscpy(path, proposed.c_str());
}

}  // namespace

int ChooseInputFile(HWND dialog) {
    OPENFILENAMEW request = MakeRequest(dialog, chosenInput, L"Select file to open",
                                        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    request.lpstrFilter = kOpenFilter;
    if (!GetOpenFileNameW(&request)) return 0;
    // The path shows even when the preview cannot be loaded.
    SetWindowTextW(GetDlgItem(dialog, IDC_INPUT_PATH), chosenInput);
    ClearStatus(dialog);
    const int shown = LoadFileIntoControl(GetDlgItem(dialog, IDC_PREVIEW), chosenInput);
    TickBoxesFor(dialog);
    if (chosenWorkbook) SetWindowTextA(GetDlgItem(dialog, IDC_PREVIEW), kWorkbookPreview);
    return shown;
}

int ChooseOutputFile(HWND dialog) {
    // The dialog writes into the buffer even when it is cancelled.
    wchar_t path[kPathChars];
    wcscpy(path, chosenOutput);
    OPENFILENAMEW request = MakeRequest(dialog, path, L"Select file to save",
                                        OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    if (chosenWorkbook) {
        // A workbook converts to a workbook: offered as one, and a name typed
        // without an extension gets .xlsx (.xlsm for one with macros).
        request.lpstrFilter = MacroWorkbook() ? kMacroWorkbookFilter : kWorkbookFilter;
        request.lpstrDefExt = MacroWorkbook() ? L"xlsm" : L"xlsx";
        ProposeWorkbookName(path);
    }
    if (!GetSaveFileNameW(&request)) return 0;
    wcscpy(chosenOutput, path);
    // Nothing is written yet: Convert creates the file.
    return SetWindowTextW(GetDlgItem(dialog, IDC_OUTPUT_PATH), chosenOutput) ? 1 : 0;
}
