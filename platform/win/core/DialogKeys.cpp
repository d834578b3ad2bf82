// The keyboard interface of dialogs: Tab and Shift+Tab, Enter, Escape and Space. A key
// acts on the window it was pressed in, which had the focus when it was pressed.
#include "Core.h"

using namespace win::core;

namespace {

bool IsPushButton(const Window* w) {
    if (!w || w->kind != win::WindowKind::Button) return false;
    const DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

BOOL IsDialogMessageA(HWND hDlg, MSG* msg) {
    if (!msg->hwnd || !IsDescendant(hDlg, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        const HWND from = msg->hwnd != hDlg ? msg->hwnd : HWND(nullptr);
        const Window* control = Find(from);
        switch (msg->wParam) {
        case VK_TAB:
            if (const HWND next = NextTabStop(hDlg, from, !(msg->lParam & kShiftHeld))) SetFocus(next);
            return TRUE;
        case VK_RETURN: {
            // A push button takes Enter itself; anywhere else the default button does.
            if (IsPushButton(control)) {
                PressDialogButton(hDlg, control->id);
                return TRUE;
            }
            const LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
            PressDialogButton(hDlg, HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK);
            return TRUE;
        }
        case VK_ESCAPE: PressDialogButton(hDlg, IDCANCEL); return TRUE;
        case VK_SPACE:
            if (control && control->kind == win::WindowKind::Button) SendMessageA(from, BM_CLICK, 0, 0);
            return TRUE;
        default: break;
        }
    }
    DispatchMessageA(msg);
    return TRUE;
}
