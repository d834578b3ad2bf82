// What the user did, as a display driver reports it, becomes queued messages. Windows
// that are gone, hidden or disabled (themselves or through a window they lie in) take no
// input: neither when it is reported nor when it is delivered.
#include "Core.h"
#include "debug/DebugChannels.h"

using namespace win::core;

namespace {

bool PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::string text = {}) {
    if (!CanTakeInput(hwnd)) {
        DEBUG_SAY(Input, "%s for %#x refused: %s", InputName(msg, wParam).c_str(), hwnd.value, WhyNoInput(hwnd).c_str());
        return false;
    }
    return Enqueue(hwnd, msg, wParam, lParam, true, std::move(text));
}

// What the desktop did to a top-level window, whatever its enabled state.
bool PostFromDesktop(HWND topLevel, UINT msg, WPARAM wParam) {
    if (!IsWindow(topLevel)) {
        DEBUG_SAY(Input, "%s for %#x refused: it is gone", InputName(msg, wParam).c_str(), topLevel.value);
        return false;
    }
    return Enqueue(topLevel, msg, wParam, 0, false);
}

// The user reached for a window: it becomes active, unless a modal window blocks it, which
// then comes to the front instead.
void ActivateByUser(HWND topLevel) {
    if (const HWND modal = win::BlockingModal(topLevel)) {
        DEBUG_SAY(Focus, "activate %#x: modal %#x blocks it and comes forward", topLevel.value, modal.value);
        if (state().active != modal) {
            ActivateWindow(modal);
        } else {
            Raise(modal);
            Notify(modal, win::Change::Active);
        }
        return;
    }
    if (CanTakeInput(topLevel)) ActivateWindow(topLevel);
    else DEBUG_SAY(Focus, "activate %#x refused: %s", topLevel.value, WhyNoInput(topLevel).c_str());
}

}  // namespace

namespace win::core {

bool DispatchInput(const MSG& msg) {
    switch (msg.message) {
    case kInputReplaceText: ReplaceEditText(msg.hwnd, DeliveredText()); return true;
    case kInputFocus: SetFocus(msg.hwnd); return true;
    case kInputActivate: ActivateByUser(msg.hwnd); return true;
    case kInputMenuEnd: EndMenuTracking(HMENU(static_cast<std::uint32_t>(msg.lParam)), static_cast<UINT>(msg.wParam)); return true;
    case kInputMinimize:
        if (Window* w = Find(msg.hwnd); w && w->iconic != (msg.wParam != 0)) {
            w->iconic = msg.wParam != 0;
            MarkForPaint(*w);
            Notify(msg.hwnd, win::Change::Iconic);
        }
        return true;
    default: return false;
    }
}

}  // namespace win::core

namespace win::input {

bool Click(HWND control) { return PostInput(control, BM_CLICK, 0, 0); }

bool Key(HWND window, UINT virtualKey, bool shift) { return PostInput(window, WM_KEYDOWN, virtualKey, shift ? kShiftHeld : 0); }

bool Type(HWND edit, char cp1251) { return PostInput(edit, WM_CHAR, static_cast<unsigned char>(cp1251), 0); }

// The text travels in the queued message, and goes with it when the message is dropped.
bool ReplaceText(HWND edit, const std::string& cp1251) { return PostInput(edit, kInputReplaceText, 0, 0, cp1251); }

bool Focus(HWND control) { return PostInput(control, kInputFocus, 0, 0); }

bool CloseBox(HWND topLevel) { return PostInput(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0); }

// The desktop minimizes a window whatever its enabled state.
bool Minimize(HWND topLevel, bool minimized) { return PostFromDesktop(topLevel, kInputMinimize, minimized ? 1 : 0); }

bool Activate(HWND topLevel) { return PostFromDesktop(topLevel, kInputActivate, 0); }

// Where the window is is a fact, not a request: it holds at once, and nothing is queued.
bool Moved(HWND topLevel, POINT at) {
    Window* w = Find(topLevel);
    if (!w || w->parent || w->destroying) return false;
    const LONG width = w->rect.right - w->rect.left;
    const LONG height = w->rect.bottom - w->rect.top;
    w->rect = RECT{at.x, at.y, at.x + width, at.y + height};
    return true;
}

// The menu's end waits its turn in the queue, behind what the user did before it.
bool MenuChosen(HMENU menu, UINT command) { return Enqueue(nullptr, kInputMenuEnd, command, menu.value, false); }

bool MenuDismissed(HMENU menu) { return MenuChosen(menu, 0); }

}  // namespace win::input
