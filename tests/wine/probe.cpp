// The tests' eyes inside Wine: a console program that answers questions
// about the windows on the screen, one command per line on stdin, one answer
// on stdout. It stays running for a whole scenario, because starting a
// Windows program under Wine costs far more than asking it something.
//
// Commands (window handles in hex, as printed by `windows`):
//   windows             visible top-level windows: hwnd class enabled pid title, then "."
//   kids HWND           child windows: hwnd id class style text, then "."
//   text HWND ID        text of control ID (0: the window itself)
//   wtext HWND ID       the same asked in Unicode, as UTF-8: for texts outside
//                       the ANSI code page
//   owner HWND          the window's owner, 0 when none
//   check HWND ID       BM_GETCHECK of control ID
//   focus HWND          in HWND's thread: the focused control's number, its top-level
//                       window and class, the active window; then the foreground window
//   rect HWND ID        screen rectangle of control ID: left top right bottom
//   xid HWND            the X window Wine draws HWND in
//   icon HWND           nonzero when the window has a class icon
//   class HWND          the window's class name
//   items HWND ID       the items of combo box ID, then "."
//   closebox HWND       a screen point on the window's close box: x y
//   ping HWND MS        sends WM_NULL, waiting up to MS milliseconds: "ok" and the
//                       milliseconds it took, or "timeout"
//   lock PATH           opens PATH (the rest of the line) sharing nothing, so that
//                       no other program can open it until `unlock`: "ok" or "failed"
//   unlock
//   cursor              the handle of the cursor on the screen
//   quit
// Texts are escaped: \\, \n, \r, \t and \xHH for other bytes outside 32-126.
// A window that does not answer within a second gives "timeout".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

void Answer(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

HWND ParseWindow(const char* text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(text, nullptr, 16)));
}

std::string Hex(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
    return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

// WM_GETTEXT rather than GetWindowText, which does not read the text of a
// control in another process.
bool WindowText(HWND window, std::string& text) {
    DWORD_PTR length = 0;
    if (!Ask(window, WM_GETTEXTLENGTH, 0, 0, length)) return false;
    std::vector<char> buffer(length + 1);
    DWORD_PTR copied = 0;
    if (!Ask(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), copied)) return false;
    text.assign(buffer.data(), copied);
    return true;
}

bool WideWindowText(HWND window, std::string& text) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return false;
    std::vector<wchar_t> buffer(length + 1);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG, 1000, &copied))
        return false;
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(copied), nullptr, 0, nullptr, nullptr);
    text.assign(static_cast<std::size_t>(size), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(copied), &text[0], size, nullptr, nullptr);
    return true;
}

HWND Control(HWND window, int id) {
    return id == 0 ? window : GetDlgItem(window, id);
}

std::string ClassOf(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK ListTopLevel(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::string title;
    if (!WindowText(window, title)) title = "?";
    char line[128];
    std::snprintf(line, sizeof line, "\t%d\t%lu\t", IsWindowEnabled(window) ? 1 : 0, static_cast<unsigned long>(pid));
    Answer(Hex(window) + "\t" + ClassOf(window) + line + Escape(title));
    return TRUE;
}

BOOL CALLBACK ListChild(HWND window, LPARAM) {
    std::string text;
    if (!WindowText(window, text)) text = "?";
    char line[128];
    std::snprintf(line, sizeof line, "\t%d\t", GetDlgCtrlID(window));
    char style[32];
    std::snprintf(style, sizeof style, "\t%08lx\t", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)));
    Answer(Hex(window) + line + ClassOf(window) + style + Escape(text));
    return TRUE;
}

HANDLE lockedFile = INVALID_HANDLE_VALUE;

void Run(const std::string& line) {
    char command[32] = "";
    char first[64] = "";
    char second[64] = "";
    std::sscanf(line.c_str(), "%31s %63s %63s", command, first, second);
    const std::string name = command;
    HWND window = ParseWindow(first);
    const int id = std::atoi(second);

    if (name == "windows") {
        EnumWindows(ListTopLevel, 0);
        Answer(".");
    } else if (name == "kids") {
        EnumChildWindows(window, ListChild, 0);
        Answer(".");
    } else if (name == "text") {
        HWND control = Control(window, id);
        std::string text;
        if (control == nullptr) Answer("none");
        else if (!WindowText(control, text)) Answer("timeout");
        else Answer("=" + Escape(text));
    } else if (name == "wtext") {
        HWND control = Control(window, id);
        std::string text;
        if (control == nullptr) Answer("none");
        else if (!WideWindowText(control, text)) Answer("timeout");
        else Answer("=" + Escape(text));
    } else if (name == "owner") {
        Answer(Hex(GetWindow(window, GW_OWNER)));
    } else if (name == "check") {
        HWND control = Control(window, id);
        DWORD_PTR state = 0;
        if (control == nullptr) Answer("none");
        else if (!Ask(control, BM_GETCHECK, 0, 0, state)) Answer("timeout");
        else Answer(std::to_string(state));
    } else if (name == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        DWORD thread = GetWindowThreadProcessId(window, nullptr);
        if (!GetGUIThreadInfo(thread, &info)) Answer("none");
        else if (info.hwndFocus == nullptr) Answer("none " + Hex(info.hwndActive) + " " + Hex(GetForegroundWindow()));
        else Answer(std::to_string(GetDlgCtrlID(info.hwndFocus)) + " " + Hex(GetAncestor(info.hwndFocus, GA_ROOT)) + " " +
                    ClassOf(info.hwndFocus) + " " + Hex(info.hwndActive) + " " + Hex(GetForegroundWindow()));
    } else if (name == "rect") {
        RECT r{};
        HWND control = Control(window, id);
        if (control == nullptr || !GetWindowRect(control, &r)) Answer("none");
        else Answer(std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                    std::to_string(r.bottom));
    } else if (name == "xid") {
        Answer(Hex(GetPropA(window, "__wine_x11_whole_window")));
    } else if (name == "icon") {
        Answer(Hex(reinterpret_cast<void*>(GetClassLongPtrA(window, GCLP_HICON))));
    } else if (name == "items") {
        HWND control = Control(window, id);
        DWORD_PTR count = 0;
        if (control != nullptr && Ask(control, CB_GETCOUNT, 0, 0, count)) {
            // The file dialogs' combo boxes are Unicode windows, and across
            // processes Wine hands their items back unconverted: ask in
            // Unicode, with room to spare, and convert here.
            for (DWORD_PTR i = 0; i < count; ++i) {
                std::vector<wchar_t> item(2048);
                DWORD_PTR copied = 0;
                if (!SendMessageTimeoutW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()),
                                         SMTO_ABORTIFHUNG, 1000, &copied))
                    break;
                item.back() = L'\0';
                char text[4096] = "";
                WideCharToMultiByte(CP_ACP, 0, item.data(), -1, text, sizeof text, nullptr, nullptr);
                Answer(Escape(text));
            }
        }
        Answer(".");
    } else if (name == "closebox") {
        // Walk in from the top right corner until the window itself says
        // the point is its close box, wherever the frame metrics put it.
        RECT r{};
        GetWindowRect(window, &r);
        std::string point = "none";
        for (int y = r.top + 2; y < r.top + 40 && point == "none"; y += 2) {
            for (int x = r.right - 2; x > r.right - 60; x -= 2) {
                DWORD_PTR hit = 0;
                if (Ask(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), hit) && hit == HTCLOSE) {
                    point = std::to_string(x - 4) + " " + std::to_string(y + 4);
                    break;
                }
            }
        }
        Answer(point);
    } else if (name == "ping") {
        // No SMTO_ABORTIFHUNG: the point is to see how long the window
        // takes, not whether the system already counts it as hung.
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        DWORD_PTR result = 0;
        const bool answered =
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(id), &result) != 0;
        QueryPerformanceCounter(&end);
        const long long ms = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
        Answer(answered ? "ok " + std::to_string(ms) : std::string("timeout"));
    } else if (name == "lock") {
        const std::string path = line.size() > 5 ? line.substr(5) : std::string();
        if (lockedFile != INVALID_HANDLE_VALUE) CloseHandle(lockedFile);
        lockedFile = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        Answer(lockedFile != INVALID_HANDLE_VALUE ? "ok" : "failed");
    } else if (name == "unlock") {
        if (lockedFile != INVALID_HANDLE_VALUE) CloseHandle(lockedFile);
        lockedFile = INVALID_HANDLE_VALUE;
        Answer("ok");
    } else if (name == "cursor") {
        // Only the handle: Wine tells no more about another process's
        // cursor, and each process has handles of its own for the
        // system's cursors.
        CURSORINFO info{};
        info.cbSize = sizeof info;
        Answer(GetCursorInfo(&info) ? Hex(info.hCursor) : std::string("none"));
    } else if (name == "class") {
        Answer(ClassOf(window));
    } else {
        Answer("unknown command");
    }
}

}  // namespace

int main() {
    char line[512];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (std::strcmp(line, "quit") == 0) break;
        Run(line);
        std::fflush(stdout);
    }
    return 0;
}
