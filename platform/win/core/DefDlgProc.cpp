// Default dialog processing: the close box as the Cancel command, and the default button.
#include "Core.h"

using namespace win::core;

LRESULT DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        // The close box and the system menu's Close act as the Cancel command.
        PressDialogButton(hDlg, IDCANCEL);
        return 0;
    case DM_GETDEFID: {
        const int id = DefaultButtonId(hDlg);
        return id ? MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case WM_COMMAND:
    case WM_INITDIALOG: return 0;
    default: return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
}
