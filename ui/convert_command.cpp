#include "convert_command.h"

#include <process.h>

#include "convert.h"
#include "dialog_state.h"
#include "system_files.h"
#include "message_box_notifier.h"
#include "resource.h"
#include "status_text.h"

// How the dialog's thread and the conversion's worker thread share the work.
// Everything that crosses between them is in this file.
//
// 1. The worker runs the engine and nothing else: it touches no window. It
//    reads the dialog's paths (dialog_state.h) when it starts, while the
//    dialog's thread leaves them alone; it writes none of the dialog's state.
// 2. A notice goes from the worker to the dialog's thread, which shows the
//    message box, while the worker waits for it to be closed. The boxes are
//    therefore the same boxes, in the same order, from the same thread as
//    when the engine ran on the dialog's thread, and they nest the same way:
//    while a box is open the dialog takes input again, and a Convert pressed
//    then runs a whole conversion of its own (with a worker of its own, on
//    the same engine state, which the waiting worker does not use) before
//    that box's call returns.
// 3. The hand-overs are the two events and the worker's end, which order
//    the threads' memory: whatever one thread wrote before it hands over,
//    the other sees after.
// 4. The status bar's count is taken from the notice's outcome on the
//    dialog's thread, when the notice arrives, into recordsRead; a
//    conversion that could not open its input keeps the count before it.
//    It is shown then and when the worker has ended.
// 5. While the worker runs, the user's clicks and keys
//    for the dialog and its controls are thrown away (the window can still
//    be moved, and it repaints), and so are those still queued when the
//    notice arrives: nothing done during a conversion acts after it. Close
//    does nothing meanwhile either (see ConversionHoldsInput).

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

// Sets the hold for one scope and puts back what it was; nested
// conversions and their boxes stack.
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

// The message boxes of an outer Convert (see rule 2) keep their keys:
// Enter and Esc close them as in their own loop.
bool IsKeyForOuterBox(HWND dialog, MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || message.hwnd == nullptr) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    const ATOM dialogClass = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(WC_DIALOG));
    return root != nullptr && root != dialog && GetClassLongPtrA(root, GCW_ATOM) == dialogClass &&
           IsDialogMessageA(root, &message);
}

// Clicks and keys for the dialog that are still queued.
void DropQueuedInput(HWND dialog) {
    MSG message;
    while (PeekMessageA(&message, dialog, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessageA(&message, dialog, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
}

// Shows a notice on the dialog's thread: the new count first, then the box,
// with the dialog taking input while the box is open.
class DialogNotifier final : public Notifier {
public:
    explicit DialogNotifier(HWND dialog) : dialog_(dialog) {}

    void Show(const Notice& notice) override {
        if (notice.outcome->status != ConversionStatus::InputOpenFailed) recordsRead = notice.outcome->report.records;
        ShowRecordCount(dialog_, recordsRead);
        DropQueuedInput(dialog_);
        InputHold released(dialog_, false);
        MessageBoxNotifier boxes;
        boxes.Show(notice);
    }

private:
    HWND dialog_;
};

// The engine's Convert, the one call into it: the dialog program's own
// conversion (the options' defaults) of the chosen files.
void Convert(Notifier& notifier) {
    ConversionRequest request;
    request.inputPath = inputPath;
    request.outputPath = outputPath;
    ConvertFiles(request, SystemFiles(), notifier);
}

struct Handover {
    HANDLE noticeReady = nullptr;   // set by the worker when `notice` is there
    HANDLE noticeClosed = nullptr;  // set by the dialog's thread when its box is closed
    const Notice* notice = nullptr;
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
    HandOffNotifier notifier(*static_cast<Handover*>(argument));
    Convert(notifier);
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
            if (IsKeyForOuterBox(dialog, message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        HANDLE objects[] = {handover.noticeReady, worker};
        const DWORD woke = MsgWaitForMultipleObjectsEx(2, objects, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            DialogNotifier notifier(dialog);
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

void RunConvertCommand(HWND dialog) {
    Handover handover;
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
        DialogNotifier notifier(dialog);
        Convert(notifier);
    }
    if (handover.noticeReady != nullptr) CloseHandle(handover.noticeReady);
    if (handover.noticeClosed != nullptr) CloseHandle(handover.noticeClosed);
    ShowRecordCount(dialog, recordsRead);
}
