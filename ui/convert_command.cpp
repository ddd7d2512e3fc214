#include "convert_command.h"

#include <process.h>

#include <string>

#include "chosen_files.h"
#include "convert.h"
#include "dialog_words.h"
#include "done_advice.h"
#include "failure_text.h"
#include "message_box.h"
#include "nsgi_grids.h"
#include "option_boxes.h"
#include "resource.h"
#include "status_text.h"
#include "system_files.h"

// How the dialog's thread and the conversion's worker thread share the work.
// Everything that crosses between them is in this file.
//
// 1. The worker runs the engine and nothing else: it touches no window but
//    to post the progress to the dialog. The conversion (its request, the
//    start of the input it records, its outcome) is the worker's from its
//    start until it ends; the worker's end hands it back, and orders the
//    threads' memory: whatever the worker wrote, the dialog's thread sees.
// 2. The status bar changes only on the dialog's thread: to the share of
//    the input read when a progress message arrives, and once the worker
//    has ended to the count of the conversion, or to saying that nothing
//    was converted. Progress still queued then is dropped unread.
// 3. The box that says how it went is shown on the dialog's thread after
//    the worker has ended, owned by the dialog, which takes no input while
//    it is open.
// 4. While the worker owns the conversion, the user's clicks and keys for
//    the dialog and its controls are thrown away (the window can still be
//    moved, and it repaints), and so are those still queued when it ends:
//    nothing done during a conversion acts after it. Close does nothing
//    meanwhile either (see ConversionHoldsInput).

namespace {

bool holdingInput = false;

// Asks the window under the pointer for its cursor, so that the busy cursor
// comes and goes when the hold does, not only when the mouse moves next.
void RefreshCursor(HWND dialog) {
    POINT at;
    if (!GetCursorPos(&at)) return;
    HWND under = WindowFromPoint(at);
    if (under == nullptr || (under != dialog && !IsChild(dialog, under))) return;
    const LPARAM point = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    const LRESULT hit = SendMessageA(under, WM_NCHITTEST, 0, point);
    SendMessageA(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

// Sets the hold for one scope and puts back what it was.
class InputHold {
public:
    InputHold(HWND dialog, bool hold) : dialog_(dialog), saved_(holdingInput) {
        holdingInput = hold;
        if (hold != saved_) RefreshCursor(dialog_);
    }
    ~InputHold() {
        const bool changed = holdingInput != saved_;
        holdingInput = saved_;
        if (changed) RefreshCursor(dialog_);
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    HWND dialog_;
    bool saved_;
};

bool IsUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEMOVE);
}

bool IsForDialog(HWND dialog, HWND window) {
    return window == dialog || IsChild(dialog, window);
}

// Clicks and keys for the dialog that are still queued.
void DropQueuedInput(HWND dialog) {
    MSG message;
    while (PeekMessageA(&message, dialog, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessageA(&message, dialog, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
}

// One press of Convert: what it converts, and what it learns on the way.
struct Conversion {
    OptionBoxes boxes;
    std::string input;   // UTF-8
    std::string output;
    ConversionRequest request;
    std::string start;   // the input's first bytes, for the words after it
    ConversionOutcome outcome;
};

// The beginning of the input that the words look at.
constexpr std::size_t kAdviceBytes = 64 * 1024;

// The engine's notice goes unread: the dialog words the outcome itself.
class Unheard final : public Notifier {
public:
    void Show(const Notice&) override {}
};

// The engine's Convert, the one call into it.
void Convert(Conversion& conversion) {
    Unheard unheard;
    conversion.outcome = ConvertFiles(conversion.request, SystemFiles(), unheard);
}

unsigned __stdcall ConvertOnWorker(void* argument) {
    Convert(*static_cast<Conversion*>(argument));
    return 0;
}

// Runs the dialog's messages, less the user's input to the dialog, until
// the worker ends.
void WaitForWorker(HWND dialog, HANDLE worker) {
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Not ours to act on in the middle of a conversion: passed
                // on once it is over.
                quit = true;
                quitCode = message.wParam;
                continue;
            }
            if (IsUserInput(message.message) && IsForDialog(dialog, message.hwnd)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &worker, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) Sleep(10);  // not seen; keeps a broken wait from spinning a core
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

// The status bar and the box that end a conversion, on the dialog's thread.
void ShowOutcome(HWND dialog, const Conversion& conversion) {
    MSG message;
    while (PeekMessageA(&message, dialog, kProgressMessage, kProgressMessage, PM_REMOVE)) {
    }
    DropQueuedInput(dialog);
    const ConversionOutcome& outcome = conversion.outcome;
    if (outcome.status != ConversionStatus::Converted) {
        ShowNothingConverted(dialog);
        const FailedConversion failed{&outcome, conversion.boxes, conversion.input.c_str(),
                                      conversion.output.c_str(), &conversion.start};
        ShowBox(dialog, kErrorCaption, FailureText(failed), true);
        return;
    }
    ShowRecordCount(dialog, outcome.report.records);
    const DoneAdvice advice = AdviseAfterDone(conversion.boxes, outcome.report, conversion.start);
    ShowBox(dialog, kDoneCaption, DoneText(outcome, conversion.boxes, advice), advice.warn);
}

// The input's size for the share read; 0 when it cannot be had.
std::uint64_t InputSize(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &attributes)) return 0;
    return (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

}  // namespace

bool ConversionHoldsInput() {
    return holdingInput;
}

void ShowRecordCount(HWND dialog, std::int64_t count) {
    char text[64];
    FormatRecordCount(count, text, sizeof text);
    SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), text);
}

void ShowNothingConverted(HWND dialog) { SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), kNothingConverted); }

void ShowProgress(HWND dialog, WPARAM wParam, LPARAM lParam) {
    // Posted by the worker: the bytes read in MB, and the share in percent
    // or kShareUnknown.
    char text[64];
    const std::uint64_t megabytes = static_cast<std::uint64_t>(lParam);
    if (wParam == kShareUnknown)
        FormatProgress(megabytes * 1000000, 0, text, sizeof text);
    else
        FormatProgress(wParam, 100, text, sizeof text);
    SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), text);
}

void ClearStatus(HWND dialog) { SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), ""); }

namespace {

bool Checked(HWND dialog, int box) { return IsDlgButtonChecked(dialog, box) == BST_CHECKED; }

// What is wrong before anything is read: no file chosen, or the output is
// the input, which the conversion would destroy. Empty when nothing is.
std::string RefusalOf(const Conversion& conversion) {
    if (conversion.input.empty()) return NoInputText();
    if (conversion.output.empty()) return NoOutputText();
    if (SameFile(chosenInput, chosenOutput)) return OutputIsInputText(conversion.output.c_str());
    return std::string();
}

}  // namespace

void RunConvertCommand(HWND dialog) {
    Conversion conversion;
    conversion.boxes.spreadsheet = Checked(dialog, IDC_OPTION_QUOTES);
    conversion.boxes.decimalComma = Checked(dialog, IDC_OPTION_COMMA);
    conversion.boxes.longitudeFirst = Checked(dialog, IDC_OPTION_SWAP);
    conversion.boxes.rdnaptrans = Checked(dialog, IDC_OPTION_RDNAPTRANS);
    conversion.boxes.workbook = chosenWorkbook;
    conversion.input = Utf8(chosenInput);
    conversion.output = Utf8(chosenOutput);
    const std::string refusal = RefusalOf(conversion);
    if (!refusal.empty()) {
        ShowNothingConverted(dialog);
        ShowBox(dialog, kErrorCaption, refusal, true);
        return;
    }

    ConversionRequest& request = conversion.request;
    request.inputPath = conversion.input.c_str();
    request.outputPath = conversion.output.c_str();
    request.options = OptionsFor(conversion.boxes);
    request.words = &DialogWords();
    // An empty file put in the place of yesterday's result is a loss, not
    // a result.
    request.nothingConvertedFails = true;
    if (conversion.boxes.rdnaptrans) {
        std::string error;
        request.nsgi = BuiltInNsgiGrids(error);
        if (request.nsgi == nullptr) {
            ShowNothingConverted(dialog);
            ShowBox(dialog, kErrorCaption, error, true);
            return;
        }
    }
    std::string& start = conversion.start;
    request.stream.inspectStart = [&start](const char* first, const char* last) {
        const std::size_t size = static_cast<std::size_t>(last - first);
        start.assign(first, size < kAdviceBytes ? size : kAdviceBytes);
    };
    // Posted only when what the bar says changes, a hundred times at most
    // for a file of known size.
    const std::uint64_t size = InputSize(chosenInput);
    std::uint64_t shown = ~std::uint64_t{0};
    request.stream.progress = [dialog, size, &shown](std::uint64_t bytesRead) {
        const std::uint64_t share = size > 0 && bytesRead <= size ? bytesRead * 100 / size : kShareUnknown;
        const std::uint64_t megabytes = bytesRead / 1000000;
        const std::uint64_t now = share != kShareUnknown ? share : kShareUnknown + megabytes;
        if (now == shown) return;
        shown = now;
        PostMessageA(dialog, kProgressMessage, static_cast<WPARAM>(share), static_cast<LPARAM>(megabytes));
    };

    HANDLE worker = nullptr;
    {
        InputHold hold(dialog, true);
        worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ConvertOnWorker, &conversion, 0, nullptr));
        if (worker != nullptr) {
            WaitForWorker(dialog, worker);
            CloseHandle(worker);
        }
    }
    // No thread to be had: the conversion runs here, the window frozen
    // meanwhile, and does everything else the same.
    if (worker == nullptr) Convert(conversion);
    ShowOutcome(dialog, conversion);
}
