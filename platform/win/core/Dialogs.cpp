// Dialogs built from templates: their windows and controls, measured in the template
// font's dialog units; how they end; the order of their tab stops and their groups.
#include <algorithm>

#include "Core.h"
#include "debug/DebugChannels.h"

using namespace win::core;

namespace {

// The product is taken in 64 bits, so it cannot overflow int, and half the denominator is added
// away from zero, so halves round outwards: 7 units at a base of 6 over 4 give (42 + 2) / 4 = 11,
// and -7 units give -11.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product >= 0 ? product + denominator / 2 : product - denominator / 2) / denominator);
}

// Position and size are rounded separately, so controls of equal template size stay equal in
// pixels wherever they start. With a base of 6, x = 1 and cx = 1 give left 2 and right 4, though 2
// units converted at once would give 3.
RECT MapUnits(POINT base, short x, short y, short cx, short cy) {
    const int left = win::core::PixelsAcross(base, x);
    const int top = win::core::PixelsDown(base, y);
    return RECT{left, top, left + win::core::PixelsAcross(base, cx), top + win::core::PixelsDown(base, cy)};
}

WNDPROC ProcFor(win::ControlClass c) {
    switch (c) {
    case win::ControlClass::Button: return ButtonProc;
    case win::ControlClass::Edit: return EditProc;
    case win::ControlClass::Static: return StaticProc;
    }
    return StaticProc;
}

// Must agree with ProcFor: the procedure handles a control's messages, while the kind is what the
// radio group, edit replacement and default button code test.
win::WindowKind KindFor(win::ControlClass c) {
    switch (c) {
    case win::ControlClass::Button: return win::WindowKind::Button;
    case win::ControlClass::Edit: return win::WindowKind::Edit;
    case win::ControlClass::Static: return win::WindowKind::Static;
    }
    return win::WindowKind::Static;
}

// By its own flags: a dialog gives the focus before it is shown.
bool CanTakeFocus(const Window* w) {
    return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

}  // namespace

namespace win::core {

int PixelsAcross(POINT base, int units) { return MulDiv(units, base.x, 4); }
int PixelsDown(POINT base, int units) { return MulDiv(units, base.y, 8); }

// Walks the children in order from `from`, wrapping at the ends. The last step comes back to
// `from` itself, so a lone tab stop is its own successor; null means no child can take the focus.
HWND NextTabStop(HWND dialog, HWND from, bool forward) {
    const Window* d = Find(dialog);
    if (!d || d->children.empty()) return nullptr;
    const auto& order = d->children;
    const auto n = static_cast<long>(order.size());
    long start = std::find(order.begin(), order.end(), from) - order.begin();
    // A null `from`, or one that is not a child, starts just outside the list, so that the first
    // step lands on the first child going forward or the last going back.
    if (start == n) start = forward ? -1 : n;
    for (long step = 1; step <= n; ++step) {
        // The remainder keeps the sign, hence the added n: back from index 0 of 4 gives -1, then
        // 3.
        const long i = ((start + (forward ? step : -step)) % n + n) % n;
        if (CanTakeFocus(Find(order[static_cast<std::size_t>(i)]))) return order[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

HWND FirstTabStop(HWND dialog) { return NextTabStop(dialog, nullptr, true); }

}  // namespace win::core

// A group runs from a child with WS_GROUP up to the next such child. The walk goes round within it
// and returns a lone control itself, which is how callers' loops know to stop. Hidden and disabled
// controls are not skipped here.
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    const Window* d = Find(hDlg);
    const Window* c = Find(hCtl);
    if (!d || !c || c->parent != hDlg) return nullptr;
    const auto& order = d->children;
    const auto self = std::find(order.begin(), order.end(), hCtl);
    if (self == order.end()) return nullptr;
    const auto startsGroup = [](HWND control) {
        const Window* w = Find(control);
        return w && (w->style & WS_GROUP);
    };
    auto first = self;
    while (first != order.begin() && !startsGroup(*first)) --first;
    // Starts after the control, since its own WS_GROUP opens the group rather than ending it.
    auto end = std::next(self);
    while (end != order.end() && !startsGroup(*end)) ++end;
    if (bPrevious) return self != first ? *std::prev(self) : *std::prev(end);
    return std::next(self) != end ? *std::next(self) : *first;
}

namespace win::core {

// The command goes straight to the dialog, without BM_CLICK, so the focus stays put. A dialog
// without such a button still gets the command, which lets Escape work where there is no Cancel
// button.
void PressDialogButton(HWND dialog, int id) {
    const HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        DEBUG_SAY(Input, "button %d of %#x is disabled: nothing pressed", id, dialog.value);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(button.value));
}

// Also false for a dialog already destroyed, so a caller that must tell the two apart checks
// IsWindow first.
bool DialogHasEnded(HWND dialog) {
    const Window* d = Find(dialog);
    return d && d->dialog && d->dialog->ended;
}

int DefaultButtonId(HWND dialog) {
    const Window* d = Find(dialog);
    if (!d) return 0;
    for (HWND child : d->children) {
        const Window* c = Find(child);
        if (c && c->kind == WindowKind::Button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c->id;
    }
    return 0;
}

LRESULT DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* d = Find(hWnd);
    if (d && d->dialog && d->dialog->proc) {
        // Cleared for each message, so a handler that sets no result answers 0 and not the result
        // of an earlier message.
        d->dialog->messageResult = 0;
        const INT_PTR handled = d->dialog->proc(hWnd, msg, wParam, lParam);
        // The answer to WM_INITDIALOG is returned directly, as it tells CreateDialogFromTemplate
        // whether to set the first focus.
        if (msg == WM_INITDIALOG) return handled;
        // Looked up again because the dialog procedure may have destroyed the window.
        if (handled) return (d = Find(hWnd)) && d->dialog ? d->dialog->messageResult : 0;
    }
    return DefDlgProcA(hWnd, msg, wParam, lParam);
}

}  // namespace win::core

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    const win::DialogTemplate* t = win::FindDialogTemplate(instance, templateName);
    return t ? win::core::CreateDialogFromTemplate(t, owner, dialogProc, initParam) : nullptr;
}

HWND win::core::CreateDialogFromTemplate(const win::DialogTemplate* t, HWND owner, DLGPROC dialogProc, LPARAM initParam,
                                         bool messageBox) {
    const POINT base = win::CurrentDisplay().DialogBaseUnits(t->fontFace, t->pointSize);
    RECT rect = MapUnits(base, t->x, t->y, t->cx, t->cy);
    // A template's position is relative to its owner's client area.
    if (Window* o = Find(owner)) {
        rect.left += o->rect.left, rect.right += o->rect.left;
        rect.top += o->rect.top, rect.bottom += o->rect.top;
    }
    // Created hidden whatever the template says, so the controls and WM_INITDIALOG come before it
    // is shown; the template's own flag is tested again at the end.
    const HWND dialog = CreateWindowEntry(win::WindowKind::Dialog, DialogWindowProc, nullptr, owner, 0,
                                          t->style & ~WS_VISIBLE, t->exStyle, t->caption, rect);
    if (!dialog) return nullptr;
    Window* d = &Existing(dialog);
    d->dialog.emplace();
    d->dialog->proc = dialogProc;
    d->dialog->baseUnits = base;
    d->dialog->fontFace = t->fontFace ? t->fontFace : "";
    d->dialog->pointSize = t->pointSize;
    d->dialog->messageBox = messageBox;
    // Template order matters: tab stops and groups follow the order of the children.
    for (const win::DialogItemTemplate& item : t->items)
        CreateWindowEntry(KindFor(item.controlClass), ProcFor(item.controlClass), dialog, nullptr,
                          item.id == win::kNoId ? -1 : item.id, item.style | WS_CHILD, item.exStyle,
                          item.text ? item.text : "", MapUnits(base, item.x, item.y, item.cx, item.cy));
    // Sent after the loop, so that the controls exist when the creation is reported.
    win::core::Notify(dialog, win::Change::Created);

    const HWND firstTabStop = FirstTabStop(dialog);
    const LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, static_cast<WPARAM>(firstTabStop.value), initParam);
    if (!IsWindow(dialog)) return nullptr;
    // The first tab stop is searched for afresh, as the initialisation may have hidden or disabled
    // the earlier one.
    if (setFocus && !DialogHasEnded(dialog)) SetFocus(FirstTabStop(dialog));
    // A dialog its initialisation already ended is never shown.
    if ((t->style & WS_VISIBLE) && !DialogHasEnded(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// The dialog's modal loop sees the mark and ends; it hides the window once the owner is
// enabled again, so that activation goes back to the owner.
BOOL EndDialog(HWND hDlg, INT_PTR result) {
    // Only marks the dialog: the window still exists on return, and a second call replaces the
    // result.
    Window* d = Find(hDlg);
    if (!d || !d->dialog) return FALSE;
    d->dialog->ended = true;
    d->dialog->endResult = result;
    return TRUE;
}

// Holds the answer DialogWindowProc returns once the dialog procedure reports the message as
// handled.
INT_PTR SetWindowLongPtrA(HWND hWnd, int index, INT_PTR value) {
    Window* w = Find(hWnd);
    if (!w || !w->dialog || index != DWLP_MSGRESULT) return 0;
    const INT_PTR previous = w->dialog->messageResult;
    w->dialog->messageResult = value;
    return previous;
}

HWND GetDlgItem(HWND hDlg, int id) {
    const Window* d = Find(hDlg);
    if (!d) return nullptr;
    // `childIds` and `children` share their indexes and must change together. Of several children
    // with the same id, such as the -1 of items without one, the first is found.
    const auto at = std::find(d->childIds.begin(), d->childIds.end(), id);
    return at == d->childIds.end() ? nullptr : d->children[static_cast<std::size_t>(at - d->childIds.begin())];
}

int GetDlgCtrlID(HWND hWnd) {
    const Window* w = Find(hWnd);
    return w ? w->id : 0;
}
