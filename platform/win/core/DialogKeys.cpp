// The keyboard interface of dialogs: Tab and Shift+Tab, Enter, Escape, Space and the arrows
// in a radio group. A key acts on the window it was pressed in, which had the focus when it
// was pressed. The dialog manager asks that control first which keys it keeps
// (WM_GETDLGCODE) and leaves those to it. Every display driver reports these keys; none
// acts on them itself.
#include "Core.h"
#include "debug/DebugChannels.h"

using namespace win::core;

namespace {

bool IsRadio(HWND control) { return (DialogCodeOf(control) & DLGC_RADIOBUTTON) != 0; }

// An arrow in a radio group moves to the group's next radio button (the one before, for
// Left and Up) that can take input, going round, and checks it as a click would.
void MoveInRadioGroup(HWND dialog, HWND from, UINT key) {
    const bool previous = key == VK_LEFT || key == VK_UP;
    HWND next = from;
    while ((next = GetNextDlgGroupItem(dialog, next, previous ? TRUE : FALSE)) && next != from) {
        if (!IsRadio(next) || !CanTakeInput(next)) continue;
        DEBUG_SAY(Input, "%s in %#x: to radio button %#x", KeyName(key), from.value, next.value);
        SetFocus(next);
        if (IsWindow(next)) SendMessageA(next, BM_CLICK, 0, 0);
        return;
    }
    DEBUG_SAY(Input, "%s in %#x: no other radio button of its group takes input", KeyName(key), from.value);
}

// The button Enter presses: a push button with the focus presses itself; anywhere else the
// default button is pressed, or IDOK where the dialog has none.
int EnterCommand(HWND dialog, HWND from, LRESULT code) {
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return GetDlgCtrlID(from);
    const auto def = static_cast<uintptr_t>(SendMessageA(dialog, DM_GETDEFID, 0, 0));
    return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

// Whether the dialog manager takes a key pressed in `from` (null: in the dialog itself);
// false leaves it to the control.
bool TakeKey(HWND dialog, HWND from, UINT key, bool shift) {
    const LRESULT code = DialogCodeOf(from);
    if (KeptKeysOf(code).Keeps(key)) {
        DEBUG_SAY(Input, "%s in %#x: the control keeps it (code %#lx)", KeyName(key), from.value, static_cast<long>(code));
        return false;
    }
    switch (key) {
    case VK_TAB: {
        const HWND next = NextTabStop(dialog, from, !shift);
        DEBUG_SAY(Input, "VK_TAB in %#x: focus to %#x", from ? from.value : dialog.value, next.value);
        if (next) SetFocus(next);
        return true;
    }
    case VK_RETURN: {
        const int id = EnterCommand(dialog, from, code);
        DEBUG_SAY(Input, "VK_RETURN in %#x: presses button %d of %#x", from ? from.value : dialog.value, id, dialog.value);
        PressDialogButton(dialog, id);
        return true;
    }
    case VK_ESCAPE:
        DEBUG_SAY(Input, "VK_ESCAPE in %#x: presses IDCANCEL of %#x", from ? from.value : dialog.value, dialog.value);
        PressDialogButton(dialog, IDCANCEL);
        return true;
    case VK_SPACE:
        if (code & DLGC_BUTTON) SendMessageA(from, BM_CLICK, 0, 0);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (!(code & DLGC_RADIOBUTTON)) return false;
        MoveInRadioGroup(dialog, from, key);
        return true;
    default: return false;
    }
}

}  // namespace

BOOL IsDialogMessageA(HWND hDlg, MSG* msg) {
    if (!msg->hwnd || !IsDescendant(hDlg, msg->hwnd)) return FALSE;
    const HWND from = msg->hwnd != hDlg ? msg->hwnd : HWND(nullptr);
    if (msg->message == WM_KEYDOWN && TakeKey(hDlg, from, static_cast<UINT>(msg->wParam), (msg->lParam & kShiftHeld) != 0))
        return TRUE;
    DispatchMessageA(msg);
    return TRUE;
}
