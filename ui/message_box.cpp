#include "message_box.h"

#include "chosen_files.h"

namespace {

HWND boxOwner = nullptr;

// Wine puts a message box in the middle of the screen whatever its owner;
// the box is moved onto the middle of the dialog as it is activated.
LRESULT CALLBACK CentreOnOwner(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && boxOwner != nullptr) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        RECT owner, own;
        if (GetWindowRect(boxOwner, &owner) && GetWindowRect(box, &own)) {
            const int width = own.right - own.left;
            const int height = own.bottom - own.top;
            const int left = owner.left + ((owner.right - owner.left) - width) / 2;
            const int top = owner.top + ((owner.bottom - owner.top) - height) / 2;
            SetWindowPos(box, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        boxOwner = nullptr;  // once: the box's own later activations are its own
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowBox(HWND dialog, const char* caption, const std::string& text, bool exclamation) {
    const std::wstring wideText = Wide(text);
    const std::wstring wideCaption = Wide(caption);
    boxOwner = dialog;
    HHOOK hook = SetWindowsHookExW(WH_CBT, CentreOnOwner, nullptr, GetCurrentThreadId());
    MessageBoxW(dialog, wideText.c_str(), wideCaption.c_str(), MB_OK | (exclamation ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    boxOwner = nullptr;
}
