// What the user did, as a display driver reports it, becomes queued messages. Windows
// that are gone, hidden or disabled (themselves or through their top-level window) take
// no input.
#include "Core.h"

using namespace win::core;

namespace {

bool CanTakeInput(HWND hwnd) {
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return false;
    for (HWND w = hwnd; w; w = Find(w)->parent)
        if (!IsWindowEnabled(w)) return false;
    return true;
}

bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CanTakeInput(hwnd) && PostMessageA(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace win::core {

// Input the core handles itself when its message is dispatched.
bool DispatchInput(const MSG& msg) {
    switch (msg.message) {
    case kInputFocus:
        if (CanTakeInput(msg.hwnd)) SetFocus(msg.hwnd);
        return true;
    case kInputMinimize:
        if (Window* w = Find(msg.hwnd); w && w->iconic != (msg.wParam != 0)) {
            w->iconic = msg.wParam != 0;
            w->needsPaint = true;
            Notify(msg.hwnd, win::Change::Iconic);
        }
        return true;
    default: return false;
    }
}

}  // namespace win::core

namespace win::input {

bool Click(HWND control) { return Post(control, BM_CLICK, 0, 0); }

bool Key(HWND window, UINT virtualKey, bool shift) { return Post(window, WM_KEYDOWN, virtualKey, shift ? kShiftHeld : 0); }

bool Type(HWND edit, char cp1251) { return Post(edit, WM_CHAR, static_cast<unsigned char>(cp1251), 0); }

bool ReplaceText(HWND edit, const std::string& cp1251) {
    if (!CanTakeInput(edit)) return false;
    auto& s = state();
    const std::uint32_t key = s.nextPendingText++;
    s.pendingTexts.emplace(key, cp1251);
    return PostMessageA(edit, kInputReplaceText, 0, static_cast<LPARAM>(key));
}

bool Focus(HWND control) { return Post(control, kInputFocus, 0, 0); }

bool CloseBox(HWND topLevel) { return Post(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool Minimize(HWND topLevel, bool minimized) {
    // The desktop minimizes a window whatever its enabled state.
    return IsWindow(topLevel) && PostMessageA(topLevel, kInputMinimize, minimized ? 1 : 0, 0);
}

}  // namespace win::input
