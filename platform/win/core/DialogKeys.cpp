// The keyboard interface of dialogs: Tab and Shift+Tab, Enter, Escape, Space and the arrows
// in a radio group. A key acts on the window it was pressed in, which had the focus when it
// was pressed. Every display driver reports these keys; none acts on them itself.
#include "Core.h"

using namespace win::core;

namespace {

bool IsPushButton(const Window* w) {
    if (!w || w->kind != win::WindowKind::Button) return false;
    const DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool IsRadio(HWND control) { return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; }

// An arrow in a radio group moves to the group's next radio button (the one before, for
// Left and Up) that can take input, going round, and checks it as a click would.
void MoveInRadioGroup(HWND dialog, HWND from, bool previous) {
    HWND next = from;
    while ((next = GetNextDlgGroupItem(dialog, next, previous ? TRUE : FALSE)) && next != from) {
        if (!IsRadio(next) || !CanTakeInput(next)) continue;
        SetFocus(next);
        if (IsWindow(next)) SendMessageA(next, BM_CLICK, 0, 0);
        return;
    }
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
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (!control || !IsRadio(from)) break;
            MoveInRadioGroup(hDlg, from, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            return TRUE;
        default: break;
        }
    }
    DispatchMessageA(msg);
    return TRUE;
}
