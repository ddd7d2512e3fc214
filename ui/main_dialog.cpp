#include "main_dialog.h"

#include <commctrl.h>

#include "convert_command.h"
#include "file_selection.h"
#include "resource.h"

namespace {

// What each box does, shown when the pointer rests on it: the captions
// are the template's and say little to someone who has not read the page.
struct BoxTip {
    int box;
    const char* text;
};
constexpr BoxTip kBoxTips[] = {
    {IDC_OPTION_QUOTES,
     "The file is a spreadsheet file (CSV, or an Excel workbook) with a header: every column is kept, and rd_x "
     "and rd_y are added."},
    {IDC_OPTION_COMMA,
     "The spreadsheet file has decimal commas, as Dutch Excel writes it (52,1551744); ticks \"\" too."},
    {IDC_OPTION_SWAP,
     "The longitude comes first (5.38720621,52.1551744), in each line or in a spreadsheet file without a header."},
    {IDC_OPTION_RDNAPTRANS,
     "NSGI's official transformation RDNAPTRANS 2018, within 1 mm (its grid is built in), instead of the "
     "approximation, which is within 0.7 m."},
};

// The tooltip control lives as long as the dialog, which owns it.
void AddBoxTips(HWND dialog) {
    HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (tips == nullptr) return;
    SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, 300);  // wraps the sentences instead of one wide line
    for (const BoxTip& tip : kBoxTips) {
        TOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;  // what comctl32 before version 6 takes
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = dialog;
        tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, tip.box));
        tool.lpszText = const_cast<char*>(tip.text);
        SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// While a conversion runs the dialog stays open: closing it then would cut
// the output short. The conversion is seconds, and the busy cursor shows why
// the window waits.
BOOL OnClose(HWND dialog) {
    if (!ConversionHoldsInput()) EndDialog(dialog, 0);
    return TRUE;
}

// "," reads a spreadsheet file with decimal commas, so it ticks "" too, and
// clearing "" clears ",": the marks always show what Convert will do.
void KeepOptionMarksTogether(HWND dialog, WORD box) {
    const bool checked = IsDlgButtonChecked(dialog, box) == BST_CHECKED;
    if (box == IDC_OPTION_COMMA && checked) CheckDlgButton(dialog, IDC_OPTION_QUOTES, BST_CHECKED);
    if (box == IDC_OPTION_QUOTES && !checked) CheckDlgButton(dialog, IDC_OPTION_COMMA, BST_UNCHECKED);
}

// The three push buttons act on every command carrying their number, so a
// click, the space bar and Enter (which sends IDOK, the Input File button)
// all do the same. The option boxes toggle their own marks, which Convert
// reads; IDCANCEL (Esc) is left alone so that the dialog stays open.
BOOL OnCommand(HWND dialog, WORD command) {
    // The controls take no input during a conversion; this keeps a command
    // from any other source from starting a second one.
    if (ConversionHoldsInput()) return TRUE;
    switch (command) {
    case IDC_INPUT_FILE:
        ChooseInputFile(dialog);
        return TRUE;
    case IDC_OUTPUT_FILE:
        ChooseOutputFile(dialog);
        return TRUE;
    case IDC_CONVERT:
        RunConvertCommand(dialog);
        return TRUE;
    case IDC_OPTION_QUOTES:
    case IDC_OPTION_COMMA:
        KeepOptionMarksTogether(dialog, command);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL OnSetCursor(HWND dialog) {
    if (!ConversionHoldsInput()) return FALSE;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Not earlier: the status bar faults in comctl32 (seen under Wine)
        // when its text is set while it is being created.
        ShowRecordCount(dialog, 0);
        AddBoxTips(dialog);
        return TRUE;  // the dialog manager focuses the first tab stop, Input File
    case WM_CTLCOLORSTATIC:
        // The preview is read-only, but it shows a file: white like a page,
        // not grey like a disabled box.
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_PREVIEW) return FALSE;
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    case WM_SIZE:
        return TRUE;  // fixed layout: nothing moves
    case WM_SETCURSOR:
        return OnSetCursor(dialog);
    case WM_CLOSE:
        return OnClose(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    case kProgressMessage:
        ShowProgress(dialog, wParam, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}
