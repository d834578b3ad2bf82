// The controls dialogs are built from: buttons (push, check box, radio, group box),
// single-line edits and static labels.
#include <algorithm>

#include "Core.h"

using namespace win::core;

namespace {

void NotifyParent(const Window& control, WORD code) {
    SendMessageA(control.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), code),
                 static_cast<LPARAM>(control.hwnd.value));
}

void SetCheck(HWND hWnd, bool checked) {
    Window* w = Find(hWnd);
    if (!w || w->checked == checked) return;
    w->checked = checked;
    Notify(hWnd, win::Change::Checked);
}

// An automatic radio button checks itself and clears the other automatic radio buttons of
// its group.
void CheckRadioInGroup(HWND chosen) {
    const Window* w = Find(chosen);
    if (!w || !Find(w->parent)) return;
    const HWND dialog = w->parent;
    HWND other = chosen;
    while ((other = GetNextDlgGroupItem(dialog, other, FALSE)) && other != chosen) {
        const Window* sibling = Find(other);
        if (sibling && sibling->kind == win::WindowKind::Button && (sibling->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SetCheck(other, false);
    }
    SetCheck(chosen, true);
}

// What a button is to the dialog manager. It keeps no key: Space clicks it, Enter presses a
// push button, the arrows move in a radio group. A group box is a frame, not a button.
LRESULT ButtonCode(DWORD style) {
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

}  // namespace

namespace win::core {

bool EditAccepts(const Window& edit, const std::string& text) {
    if (edit.style & ES_READONLY) return false;
    if (text.size() > edit.textLimit) return false;
    if (edit.style & ES_NUMBER)
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return true;
}

LRESULT ButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = &Existing(hWnd);
    switch (msg) {
    case BM_GETCHECK: return static_cast<LRESULT>(w->checked ? BST_CHECKED : BST_UNCHECKED);
    case BM_SETCHECK: SetCheck(hWnd, wParam == BST_CHECKED); return 0;
    case WM_GETDLGCODE: return ButtonCode(w->style);
    case BM_CLICK: {
        const DWORD type = w->style & BS_TYPEMASK;
        if (type == BS_GROUPBOX) return 0;
        if (w->style & WS_TABSTOP) SetFocus(hWnd);
        if (!(w = Find(hWnd))) return 0;  // gone with the focus change
        if (type == BS_AUTOCHECKBOX) SetCheck(hWnd, !w->checked);
        if (type == BS_AUTORADIOBUTTON) CheckRadioInGroup(hWnd);
        if ((w = Find(hWnd))) NotifyParent(*w, BN_CLICKED);
        return 0;
    }
    default: return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

LRESULT EditProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = &Existing(hWnd);
    switch (msg) {
    // What is typed and the arrows are the edit's, read-only or not: a read-only edit refuses
    // the characters itself.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_CHAR: {
        const auto c = static_cast<char>(wParam);
        std::string text = w->text;
        if (c == '\b') {
            if (text.empty()) return 0;
            text.pop_back();
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return 0;
        } else {
            text.push_back(c);
        }
        if (!EditAccepts(*w, text)) return 0;  // refused, as a keystroke the edit will not take
        w->text = std::move(text);
        Notify(hWnd, win::Change::Text);
        NotifyParent(*w, EN_CHANGE);
        return 0;
    }
    case EM_LIMITTEXT:
        // Unsigned, as the message takes it: 0, or anything beyond, is the most an edit holds.
        w->textLimit = wParam == 0 || wParam > kDefaultTextLimit ? kDefaultTextLimit : static_cast<UINT>(wParam);
        Notify(hWnd, win::Change::Limit);
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(w->textLimit);
    default: return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

void ReplaceEditText(HWND edit, std::string text) {
    Window* w = Find(edit);
    if (!w || w->kind != win::WindowKind::Edit || text == w->text) return;
    if (!EditAccepts(*w, text)) {
        Notify(edit, win::Change::Text);  // the driver shows the text the edit kept
        return;
    }
    w->text = std::move(text);
    Notify(edit, win::Change::Text);
    NotifyParent(*w, EN_CHANGE);
}

LRESULT StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETDLGCODE) return DLGC_STATIC;
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

}  // namespace win::core
