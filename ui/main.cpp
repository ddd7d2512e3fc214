// Start-up: the common controls, our window class, and the one dialog.
#include <windows.h>
#include <commctrl.h>

#include "main_dialog.h"
#include "resource.h"
#include "wide_path_win32.h"

namespace {

constexpr char kClassName[] = "plexmar_Class";

// The dialog template names this class. It is the system dialog class with
// our icon, so the dialog manager treats the window as an ordinary dialog
// and the caption and task switcher show our icon.
bool RegisterDialogClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExA(nullptr, WC_DIALOG, &windowClass)) return false;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
    windowClass.lpszClassName = kClassName;
    return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

// The command line and the show state are ignored: the dialog shows itself
// through WS_VISIBLE in its template, and there is nothing to configure.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The file dialogs give wide paths, handed to the engine as UTF-8.
    UseUtf8Paths();
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;  // brings in the status bar class
    InitCommonControlsEx(&controls);

    if (!RegisterDialogClass(instance)) return 0;
    return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0));
}
