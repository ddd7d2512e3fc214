/*
 * Each wrapper converts its narrow path to UTF-16 afresh and passes it to the matching W function,
 * so nothing is cached between calls. All conversions, and the character stepping, read one
 * unsynchronised process-wide code page, so it must be settled before other threads use paths.
 */
#include "wide_path_win32.h"

namespace {

UINT pathCodePage = CP_ACP;

}  // namespace

void UseUtf8Paths() { pathCodePage = CP_UTF8; }

// A path that does not convert becomes empty, and the W function then fails
// as for a missing file.
std::wstring WidePath(const char* path) {
    // The length -1 makes the count include the terminating zero: "abc" gives 4, trimmed to 3
    // below, and an empty path gives 1, so 0 means failure.
    const int length = MultiByteToWideChar(pathCodePage, 0, path, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(pathCodePage, 0, path, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

std::string NarrowPath(const wchar_t* path) {
    // Both default-character arguments must stay null: Windows rejects them for CP_UTF8.
    const int length = WideCharToMultiByte(pathCodePage, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(pathCodePage, 0, path, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

HANDLE CreateFileAt(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(WidePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

DWORD FileAttributesAt(const char* path) { return GetFileAttributesW(WidePath(path).c_str()); }

// Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
BOOL MoveFileOver(const char* from, const char* to) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

BOOL DeleteFileAt(const char* path) { return DeleteFileW(WidePath(path).c_str()); }

DWORD FullPathAt(const char* path, char* full, DWORD size) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return 0;
    std::wstring fullWide(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, &fullWide[0], nullptr);
    // Success excludes the zero, so `length >= needed` means the path grew between the calls;
    // returning `size` reports a buffer too small.
    if (length == 0 || length >= needed) return length == 0 ? 0 : size;
    fullWide.resize(length);
    const std::string narrow = NarrowPath(fullWide.c_str());
    if (narrow.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // Counted in code page bytes, not UTF-16 units: 10 bytes with `size` 10 return 11.
    if (narrow.size() >= size) return static_cast<DWORD>(narrow.size() + 1);
    narrow.copy(full, narrow.size());
    full[narrow.size()] = '\0';
    return static_cast<DWORD>(narrow.size());
}

std::size_t PathCharLength(const char* at) {
    const unsigned char lead = static_cast<unsigned char>(*at);
    std::size_t length = 1;
    if (pathCodePage == CP_UTF8) {
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    } else if (IsDBCSLeadByte(lead)) {
        length = 2;
    }
    // Stops at the zero, so a character cut short counts only the bytes present.
    std::size_t have = 1;
    while (have < length && at[have] != '\0') ++have;
    return have;
}
