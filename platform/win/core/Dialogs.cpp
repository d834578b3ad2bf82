// The dialog manager: dialogs built from templates, default dialog processing, and the
// keyboard interface (Tab, Enter, Escape, Space) of IsDialogMessageA.
#include <algorithm>

#include "Core.h"
#include "modal.h"

using namespace win::core;

namespace {

int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product >= 0 ? product + denominator / 2 : product - denominator / 2) / denominator);
}

RECT MapUnits(POINT base, short x, short y, short cx, short cy) {
    const int left = MulDiv(x, base.x, 4);
    const int top = MulDiv(y, base.y, 8);
    return RECT{left, top, left + MulDiv(cx, base.x, 4), top + MulDiv(cy, base.y, 8)};
}

WNDPROC ProcFor(win::ControlClass c) {
    switch (c) {
    case win::ControlClass::Button: return ButtonProc;
    case win::ControlClass::Edit: return EditProc;
    case win::ControlClass::Static: return StaticProc;
    }
    return StaticProc;
}

win::WindowKind KindFor(win::ControlClass c) {
    switch (c) {
    case win::ControlClass::Button: return win::WindowKind::Button;
    case win::ControlClass::Edit: return win::WindowKind::Edit;
    case win::ControlClass::Static: return win::WindowKind::Static;
    }
    return win::WindowKind::Static;
}

bool IsPushButton(const Window* w) {
    if (!w || w->kind != win::WindowKind::Button) return false;
    const DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// By its own flags: a dialog gives the focus before it is shown.
bool CanTakeFocus(const Window* w) {
    return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

void SendCommand(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(GetDlgItem(dialog, id).value));
}

}  // namespace

namespace win::core {

HWND NextTabStop(HWND dialog, HWND from, bool forward) {
    const Window* d = Find(dialog);
    if (!d || d->children.empty()) return nullptr;
    const auto& order = d->children;
    const auto n = static_cast<long>(order.size());
    long start = std::find(order.begin(), order.end(), from) - order.begin();
    if (start == n) start = forward ? -1 : n;
    for (long step = 1; step <= n; ++step) {
        const long i = ((start + (forward ? step : -step)) % n + n) % n;
        if (CanTakeFocus(Find(order[static_cast<std::size_t>(i)]))) return order[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

HWND FirstTabStop(HWND dialog) { return NextTabStop(dialog, nullptr, true); }

int DefaultButtonId(HWND dialog) {
    const Window* d = Find(dialog);
    if (!d) return 0;
    for (HWND child : d->children) {
        const Window* c = Find(child);
        if (c->kind == WindowKind::Button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c->id;
    }
    return 0;
}

LRESULT DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* d = Find(hWnd);
    if (d && d->dialogProc) {
        d->dialogMessageResult = 0;
        const INT_PTR handled = d->dialogProc(hWnd, msg, wParam, lParam);
        if (msg == WM_INITDIALOG) return handled;
        if (handled) return (d = Find(hWnd)) ? d->dialogMessageResult : 0;
    }
    return DefDlgProcA(hWnd, msg, wParam, lParam);
}

}  // namespace win::core

namespace win {

const DialogTemplate* FindDialogTemplate(HINSTANCE, LPCSTR name) {
    const ResourceSet* resources = ProgramResources();
    if (!resources || !IS_INTRESOURCE(name)) return nullptr;
    const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    for (const DialogTemplate& t : resources->dialogs)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace win

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    const win::DialogTemplate* t = win::FindDialogTemplate(instance, templateName);
    if (!t) return nullptr;
    const POINT base = win::CurrentDisplay().DialogBaseUnits(t->fontFace, t->pointSize);
    RECT rect = MapUnits(base, t->x, t->y, t->cx, t->cy);
    // A template's position is relative to its owner's client area.
    if (Window* o = Find(owner)) {
        rect.left += o->rect.left, rect.right += o->rect.left;
        rect.top += o->rect.top, rect.bottom += o->rect.top;
    }
    const HWND dialog = CreateWindowEntry(win::WindowKind::Dialog, DialogWindowProc, nullptr, owner, 0,
                                          t->style & ~WS_VISIBLE, t->exStyle, t->caption, rect);
    Window* d = Find(dialog);
    d->dialogProc = dialogProc;
    d->baseUnits = base;
    d->fontFace = t->fontFace ? t->fontFace : "";
    d->pointSize = t->pointSize;
    for (const win::DialogItemTemplate& item : t->items)
        CreateWindowEntry(KindFor(item.controlClass), ProcFor(item.controlClass), dialog, nullptr,
                          item.id == win::kNoId ? -1 : item.id, item.style | WS_CHILD, item.exStyle,
                          item.text ? item.text : "", MapUnits(base, item.x, item.y, item.cx, item.cy));
    win::core::Notify(dialog, win::Change::Created);

    const HWND firstTabStop = FirstTabStop(dialog);
    const LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, static_cast<WPARAM>(firstTabStop.value), initParam);
    if (!IsWindow(dialog)) return nullptr;
    if (setFocus) SetFocus(FirstTabStop(dialog));
    if (t->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

LRESULT DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE: {
        // The close box and the system menu's Close act as the Cancel command.
        const HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel)) SendCommand(hDlg, IDCANCEL);
        return 0;
    }
    case DM_GETDEFID: {
        const int id = DefaultButtonId(hDlg);
        return id ? MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case WM_COMMAND:
    case WM_INITDIALOG: return 0;
    default: return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
}

BOOL EndDialog(HWND hDlg, INT_PTR result) {
    Window* d = Find(hDlg);
    if (!d) return FALSE;
    d->ended = true;
    d->endResult = result;
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

BOOL IsDialogMessageA(HWND hDlg, MSG* msg) {
    if (!msg->hwnd || !IsDescendant(hDlg, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        const Window* focus = Find(GetFocus());
        switch (msg->wParam) {
        case VK_TAB:
            if (const HWND next = NextTabStop(hDlg, GetFocus(), !(msg->lParam & kShiftHeld))) SetFocus(next);
            return TRUE;
        case VK_RETURN: {
            // A focused push button takes Enter; otherwise the default button does.
            if (IsPushButton(focus) && IsDescendant(hDlg, focus->hwnd)) {
                SendCommand(hDlg, focus->id);
                return TRUE;
            }
            const LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
            const int id = HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK;
            const HWND button = GetDlgItem(hDlg, id);
            if (!button || IsWindowEnabled(button)) SendCommand(hDlg, id);
            return TRUE;
        }
        case VK_ESCAPE: {
            const HWND cancel = GetDlgItem(hDlg, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel)) SendCommand(hDlg, IDCANCEL);
            return TRUE;
        }
        case VK_SPACE:
            if (focus && focus->kind == win::WindowKind::Button) SendMessageA(focus->hwnd, BM_CLICK, 0, 0);
            return TRUE;
        default: break;
        }
    }
    DispatchMessageA(msg);
    return TRUE;
}

INT_PTR SetWindowLongPtrA(HWND hWnd, int index, INT_PTR value) {
    Window* w = Find(hWnd);
    if (!w || index != DWLP_MSGRESULT) return 0;
    const INT_PTR previous = w->dialogMessageResult;
    w->dialogMessageResult = value;
    return previous;
}

HWND GetDlgItem(HWND hDlg, int id) {
    const Window* d = Find(hDlg);
    if (!d) return nullptr;
    for (HWND child : d->children)
        if (Find(child)->id == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    const Window* w = Find(hWnd);
    return w ? w->id : 0;
}

namespace win {

bool PumpMessage() {
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    const bool keyboard = msg.message == WM_KEYDOWN || msg.message == WM_CHAR;
    if (keyboard) {
        const HWND top = TopLevelOf(msg.hwnd);
        if (const Window* t = Find(top); t && (t->kind == WindowKind::Dialog || t->kind == WindowKind::MessageBox))
            if (IsDialogMessageA(top, &msg)) return true;
    }
    DispatchMessageA(&msg);
    return true;
}

}  // namespace win
