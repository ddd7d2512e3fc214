#include "convert_command.h"

#include <process.h>

#include <string>

#include "chosen_files.h"
#include "convert.h"
#include "done_advice.h"
#include "failure_text.h"
#include "message_box.h"
#include "option_boxes.h"
#include "resource.h"
#include "status_text.h"
#include "system_files.h"

// How the dialog's thread and the conversion's worker thread share the work.
// Everything that crosses between them is in this file.
//
// 1. The worker runs the engine and nothing else: it touches no window. The
//    conversion (its request and the start of the input it records) is the
//    worker's from its start until it ends, except while it waits in
//    HandOffNotifier::Show: then it is the dialog thread's again.
// 2. A notice goes from the worker to the dialog's thread, which shows the
//    message box, while the worker waits for it to be closed. The boxes are
//    therefore the same boxes, in the same order, from the same thread as
//    when the engine ran on the dialog's thread. They are owned by the
//    dialog, which takes no input while one is open.
// 3. The hand-overs are the two events and the worker's end, which order
//    the threads' memory: whatever one thread wrote before it hands over,
//    the other sees after.
// 4. The status bar changes only on the dialog's thread, when a notice
//    arrives: to the count of a conversion that ended, or to saying that
//    nothing was converted. In between it keeps the count of the last one.
// 5. While the worker owns the conversion, the user's clicks and keys for
//    the dialog and its controls are thrown away (the window can still be
//    moved, and it repaints), and so are those still queued when the notice
//    arrives: nothing done during a conversion acts after it. Close does
//    nothing meanwhile either (see ConversionHoldsInput).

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

// Sets the hold for one scope and puts back what it was: a box shown in
// the middle of a conversion releases it while it is open.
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
    std::string start;   // the input's first bytes, for the advice after Done
};

// The beginning of the input that the advice looks at.
constexpr std::size_t kAdviceBytes = 64 * 1024;

// Shows a notice on the dialog's thread: the status bar first, then the box.
class DialogNotifier final : public Notifier {
public:
    DialogNotifier(HWND dialog, const Conversion& conversion) : dialog_(dialog), conversion_(conversion) {}

    void Show(const Notice& notice) override {
        DropQueuedInput(dialog_);
        InputHold released(dialog_, false);
        if (notice.outcome->status != ConversionStatus::Converted) {
            ShowNothingConverted(dialog_);
            ShowBox(dialog_, notice.caption, FailureText(notice), true);
            return;
        }
        const PieceReport& report = notice.outcome->report;
        ShowRecordCount(dialog_, report.records);
        const DoneAdvice advice = AdviseAfterDone(conversion_.boxes, report, conversion_.start);
        std::string text = notice.text;
        if (!advice.sentence.empty()) text += "\n\n" + advice.sentence;
        ShowBox(dialog_, notice.caption, text, advice.warn);
    }

private:
    HWND dialog_;
    const Conversion& conversion_;
};

// The engine's Convert, the one call into it.
void Convert(const Conversion& conversion, Notifier& notifier) {
    ConvertFiles(conversion.request, SystemFiles(), notifier);
}

struct Handover {
    HANDLE noticeReady = nullptr;   // set by the worker when `notice` is there
    HANDLE noticeClosed = nullptr;  // set by the dialog's thread when its box is closed
    const Notice* notice = nullptr;
    const Conversion* conversion = nullptr;
};

// The worker's notifier: hands the notice over and waits until it is closed.
class HandOffNotifier final : public Notifier {
public:
    explicit HandOffNotifier(Handover& handover) : handover_(handover) {}

    void Show(const Notice& notice) override {
        handover_.notice = &notice;
        SetEvent(handover_.noticeReady);
        WaitForSingleObject(handover_.noticeClosed, INFINITE);
    }

private:
    Handover& handover_;
};

unsigned __stdcall ConvertOnWorker(void* argument) {
    Handover& handover = *static_cast<Handover*>(argument);
    HandOffNotifier notifier(handover);
    Convert(*handover.conversion, notifier);
    return 0;
}

// Runs the dialog's messages, less the user's input to the dialog, until
// the worker ends; shows each notice it hands over.
void WaitForWorker(HWND dialog, Handover& handover, HANDLE worker) {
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
        HANDLE objects[] = {handover.noticeReady, worker};
        const DWORD woke = MsgWaitForMultipleObjectsEx(2, objects, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            DialogNotifier notifier(dialog, *handover.conversion);
            notifier.Show(*handover.notice);
            SetEvent(handover.noticeClosed);
        } else if (woke == WAIT_OBJECT_0 + 1) {
            break;
        } else if (woke == WAIT_FAILED) {
            Sleep(10);  // not seen; keeps a broken wait from spinning a core
        }
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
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
    conversion.input = Utf8(chosenInput);
    conversion.output = Utf8(chosenOutput);
    const std::string refusal = RefusalOf(conversion);
    if (!refusal.empty()) {
        ShowNothingConverted(dialog);
        ShowBox(dialog, "Error!", refusal, true);
        return;
    }

    ConversionRequest& request = conversion.request;
    request.inputPath = conversion.input.c_str();
    request.outputPath = conversion.output.c_str();
    request.options = OptionsFor(conversion.boxes);
    std::string& start = conversion.start;
    request.stream.inspectStart = [&start](const char* first, const char* last) {
        const std::size_t size = static_cast<std::size_t>(last - first);
        start.assign(first, size < kAdviceBytes ? size : kAdviceBytes);
    };

    Handover handover;
    handover.conversion = &conversion;
    handover.noticeReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    handover.noticeClosed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE worker = nullptr;
    if (handover.noticeReady != nullptr && handover.noticeClosed != nullptr) {
        InputHold hold(dialog, true);
        worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ConvertOnWorker, &handover, 0, nullptr));
        if (worker != nullptr) {
            WaitForWorker(dialog, handover, worker);
            CloseHandle(worker);
        }
    }
    if (worker == nullptr) {
        // No thread to be had: the conversion runs here, the window frozen
        // meanwhile, and does everything else the same.
        DialogNotifier notifier(dialog, conversion);
        Convert(conversion, notifier);
    }
    if (handover.noticeReady != nullptr) CloseHandle(handover.noticeReady);
    if (handover.noticeClosed != nullptr) CloseHandle(handover.noticeClosed);
}
