#include "chosen_files.h"

wchar_t chosenInput[kPathChars] = {};
wchar_t chosenOutput[kPathChars] = {};
bool chosenWorkbook = false;

std::string Utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

std::wstring Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], length);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

namespace {

std::wstring FullPath(const wchar_t* path) {
    wchar_t full[kPathChars];
    const DWORD length = GetFullPathNameW(path, kPathChars, full, nullptr);
    return length == 0 || length >= kPathChars ? std::wstring(path) : std::wstring(full, length);
}

// Volume and index of an existing file; false when it cannot be looked at.
bool Identity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& info) {
    // No access asked: this works on a file another program holds open.
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool SameFile(const wchar_t* first, const wchar_t* second) {
    if (lstrcmpiW(FullPath(first).c_str(), FullPath(second).c_str()) == 0)
        return true;
    BY_HANDLE_FILE_INFORMATION a, b;
    return Identity(first, a) && Identity(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}
