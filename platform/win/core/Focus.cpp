// Focus and activation. Focus belongs to the top-level window: each one remembers the
// control that had it, keeps it while it is inactive, hidden or disabled, and gets it back
// when it is active again. One window at a time is active; when it hides, goes or ends a
// modal loop, activation falls back to its owner or to the window that was active before.
#include <algorithm>

#include "Core.h"
#include "debug/DebugChannels.h"

namespace win::core {

namespace {

// A control the window may give its remembered focus back to.
bool CanRestoreTo(HWND topLevel, HWND control) {
    const Window* c = Find(control);
    return c && IsDescendant(topLevel, control) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

// A window activation may fall back to.
bool CanFallBackTo(HWND hwnd, HWND leaving) {
    const Window* w = Find(hwnd);
    return w && hwnd != leaving && !w->destroying && !w->parent && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

bool Owns(HWND owner, HWND owned) {
    for (const Window* w = Find(owned); w && w->owner; w = Find(w->owner))
        if (w->owner == owner) return true;
    return false;
}

}  // namespace

void MoveFocus(HWND to) {
    auto& s = state();
    const HWND previous = s.focus;
    if (to == previous) return;
    assert((!to || IsWindow(to)) && "the focus goes to a window that is there");
    DEBUG_SAY(Focus, "focus %#x -> %#x", previous.value, to.value);
    s.focus = to;
    if (Window* top = Find(TopLevelOf(to))) top->focus = to;
    if (IsWindow(previous)) {
        SendMessageA(previous, WM_KILLFOCUS, static_cast<WPARAM>(to.value), 0);
        Notify(previous, Change::Focus);
    }
    if (IsWindow(to) && s.focus == to) {
        SendMessageA(to, WM_SETFOCUS, static_cast<WPARAM>(previous.value), 0);
        Notify(to, Change::Focus);
    }
}

void RestoreFocus(HWND topLevel) {
    const Window* top = Find(topLevel);
    if (!top) return;
    const HWND control = CanRestoreTo(topLevel, top->focus) ? top->focus : FirstTabStop(topLevel);
    if (control) MoveFocus(control);
}

void ActivateWindow(HWND topLevel, bool giveFocus) {
    auto& s = state();
    const HWND previous = s.active;
    if (previous == topLevel) return;
    assert((!topLevel || (IsWindow(topLevel) && !Find(topLevel)->parent)) && "only a top-level window is active");
    DEBUG_SAY(Focus, "active %#x -> %#x", previous.value, topLevel.value);
    s.active = topLevel;
    if (topLevel) {
        std::erase(s.activationOrder, topLevel);
        s.activationOrder.push_back(topLevel);
        // The root of its owners remembers it as the pop-up active last over it.
        Window* root = Find(topLevel);
        while (root && root->owner && Find(root->owner)) root = Find(root->owner);
        if (root) root->lastActivePopup = topLevel;
    }
    if (IsWindow(previous)) {
        if (IsDescendant(previous, s.focus)) MoveFocus(nullptr);  // the window remembers it
        SendMessageA(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(topLevel.value));
        if (IsWindow(previous)) Notify(previous, Change::Active);
    }
    if (IsWindow(topLevel) && s.active == topLevel) {
        SendMessageA(topLevel, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous.value));
        if (IsWindow(topLevel) && s.active == topLevel) {
            Raise(topLevel);
            Notify(topLevel, Change::Active);
            if (giveFocus) RestoreFocus(topLevel);
        }
    }
}

void ActivateAnotherWindow(HWND leaving) {
    auto& s = state();
    if (s.active != leaving) return;
    HWND next{};
    if (const Window* w = Find(leaving); w && CanFallBackTo(w->owner, leaving)) {
        next = w->owner;
    } else {
        const auto order = s.activationOrder;
        const auto it = std::find_if(order.rbegin(), order.rend(), [&](HWND h) { return CanFallBackTo(h, leaving); });
        if (it != order.rend()) next = *it;
    }
    ActivateWindow(next);
}

void ForgetWindow(HWND hwnd) {
    auto& s = state();
    if (IsDescendant(hwnd, s.focus)) s.focus = nullptr;
    if (s.active == hwnd) s.active = nullptr;
    std::erase(s.activationOrder, hwnd);
    std::erase(s.stackingOrder, hwnd);
}

void Raise(HWND topLevel) {
    auto& order = state().stackingOrder;
    std::erase(order, topLevel);
    order.push_back(topLevel);
}

}  // namespace win::core

using namespace win::core;

// Focusing a control of another top-level window activates that window too.
HWND SetFocus(HWND hWnd) {
    auto& s = state();
    const HWND previous = s.focus;
    if (!hWnd) {
        MoveFocus(nullptr);
        return previous;
    }
    Window* w = Find(hWnd);
    if (!w || (w->style & WS_DISABLED)) {
        DEBUG_SAY(Focus, "focus to %#x refused: %s", hWnd.value, w ? "it is disabled" : "it is gone");
        return nullptr;
    }
    const HWND top = TopLevelOf(hWnd);
    if (s.active != top) ActivateWindow(top, false);
    if (IsWindow(hWnd) && s.active == top) MoveFocus(hWnd);
    return previous;
}

HWND GetFocus() { return state().focus; }

HWND GetActiveWindow() { return state().active; }

// A hidden window stays as it is: it cannot be the one the keyboard works in. A window a
// modal one blocks brings that one forward instead, as a click on it would.
BOOL SetForegroundWindow(HWND hWnd) {
    const HWND top = TopLevelOf(hWnd);
    if (!IsWindow(top)) return FALSE;
    if (!IsWindowVisible(top)) return TRUE;
    const HWND modal = win::BlockingModal(top);
    ActivateWindow(modal ? modal : top);
    return TRUE;
}

HWND GetLastActivePopup(HWND hWnd) {
    const Window* w = Find(hWnd);
    if (!w) return nullptr;
    const HWND popup = w->lastActivePopup;
    if (popup && popup != hWnd && IsWindowVisible(popup) && Owns(hWnd, popup)) return popup;
    return hWnd;
}

namespace win {

HWND ActiveWindow() { return state().active; }

HWND FocusedWindow() { return state().focus; }

std::vector<HWND> StackingOrder() { return state().stackingOrder; }

HWND BlockingModal(HWND window) {
    const HWND top = TopLevelOf(window);
    if (!top || IsWindowEnabled(top)) return nullptr;
    const auto& order = state().activationOrder;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Owns(top, *it) && IsWindowVisible(*it) && IsWindowEnabled(*it)) return *it;
    return nullptr;
}

}  // namespace win
