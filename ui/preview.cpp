#include "preview.h"

int LoadFileIntoControl(HWND control, const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;

    // One 32-bit size: a preview of a file of 4 GiB or more is not useful anyway.
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) {
        CloseHandle(file);
        return 0;
    }

    // GPTR zero-fills, so a short read still leaves a terminated text.
    char* text = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size) + 1));
    if (text == nullptr) {
        CloseHandle(file);
        return 0;
    }

    int result = 0;
    DWORD bytesRead = 0;
    if (ReadFile(file, text, size, &bytesRead, nullptr)) {
        text[size] = '\0';
        result = SetWindowTextA(control, text) ? 1 : 0;
    }
    GlobalFree(text);
    CloseHandle(file);
    return result;
}
