// The window system's own state: the window table, the one message queue, timers, focus
// and activation. One thread uses it; a display driver reaches it only through display.h.
#pragma once

#include <cassert>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "HandleTable.h"
#include "Window.h"
#include "win/display.h"
#include "win/win32.h"

namespace win::core {

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    std::uint64_t due;
    TIMERPROC proc;
};

// Where a timer due at `due` by its interval alone comes: see Timers.cpp.
std::uint64_t CoalescedDue(std::uint64_t due, UINT interval);

struct QueuedMessage {
    MSG msg;
    bool userInput = false;  // checked again when it is taken: see CanTakeInput
    std::string text;        // the text a user's edit replacement carries
};

struct State {
    HandleTable<HWND, Window> windows;
    std::deque<QueuedMessage> queue;
    std::vector<Timer> timers;
    HWND focus{};
    HWND active{};                      // the active top-level window
    std::vector<HWND> activationOrder;  // top-level windows, the most recently active last
    std::vector<HWND> stackingOrder;    // top-level windows as they lie on the screen, the top last
    bool quitPosted = false;
    int quitCode = 0;
    // Some window was marked for painting since a look at every window last found none
    // marked: the message loop asks at every turn, mostly with nothing to paint.
    bool paintMarked = false;
};

// The one record of the process's windows; inline, as nearly every call of the core asks for
// it: a message passes through several procedures, each looking up its window again, and a
// call made for each look-up cost more than the look-up in a build optimised for size.
[[gnu::always_inline]] inline State& state() {
    static State s;
    return s;
}
[[gnu::always_inline]] inline Window* Find(HWND hwnd) { return state().windows.Find(hwnd); }
// A window that must be there: the one a procedure was called for, one just made, or one
// found a moment ago with nothing run since that could destroy it.
inline Window& Existing(HWND hwnd) {
    Window* w = Find(hwnd);
    assert(w && "a window that must exist is gone");
    return *w;
}
inline void MarkForPaint(Window& w) {
    w.needsPaint = true;
    state().paintMarked = true;
}
HWND TopLevelOf(HWND hwnd);
bool IsDescendant(HWND ancestor, HWND hwnd);
void Notify(HWND hwnd, Change change);

HWND CreateWindowEntry(WindowKind kind, WNDPROC proc, HWND parent, HWND owner, int id, DWORD style,
                       DWORD exStyle, std::string text, RECT rect);

// Window procedures of the controls and of dialogs.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogWindowProc(HWND, UINT, WPARAM, LPARAM);

// Focus and activation (Focus.cpp).
void MoveFocus(HWND to);                  // the focus itself; the control's window remembers it
// Null: no window active. The window activated gets the focus it remembers, unless the
// caller is about to give it one.
void ActivateWindow(HWND topLevel, bool giveFocus = true);
void ActivateAnotherWindow(HWND leaving);  // when the active window hides, goes or is disabled
void RestoreFocus(HWND topLevel);         // the control it remembers, or its first tab stop
void ForgetWindow(HWND hwnd);             // a window that goes takes its focus and activation along
// A top-level window comes to the top: when it is made, activated, or shown or reached for
// while it is the active one.
void Raise(HWND topLevel);

// Whether input for `hwnd` may be delivered now: it exists, is visible and enabled, with
// every window it lies in.
bool CanTakeInput(HWND hwnd);
// Why it may not, in a few words for the input channel ("0x10002 is disabled: modal 0x10008
// blocks it"); empty when it may.
std::string WhyNoInput(HWND hwnd);

// A control's answer to WM_GETDLGCODE; 0 for a window that is not a control.
LRESULT DialogCodeOf(HWND control);
win::KeptKeys KeptKeysOf(LRESULT dialogCode);

// Names for the debug channels' lines: "VK_RETURN"; "WM_KEYDOWN VK_RETURN", "BM_CLICK".
const char* KeyName(UINT virtualKey);
std::string InputName(UINT msg, WPARAM wParam);

// Messages the core queues for itself from user input, above the 16 bits any window's
// messages use, so they can never meet a program's own.
inline constexpr UINT kInputReplaceText = 0x10000;  // the queued entry carries the text
inline constexpr UINT kInputFocus = 0x10001;
inline constexpr UINT kInputMinimize = 0x10002;  // wParam: minimized
inline constexpr UINT kInputActivate = 0x10003;
inline constexpr UINT kInputMenuEnd = 0x10004;  // wParam: the command chosen, 0 for none; lParam: the menu
inline constexpr LPARAM kShiftHeld = 1 << 28;  // in the lParam of a key the user pressed with Shift

// Queues a message; user input is checked again when it is taken from the queue.
bool Enqueue(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool userInput, std::string text = {});
// Input the core handles itself when its message is dispatched; false for any other.
bool DispatchInput(const MSG& msg);
// The text of the edit replacement taken from the queue last.
const std::string& DeliveredText();

// Edits accept a text only when it keeps their rules (read-only, digits only, length limit).
bool EditAccepts(const Window& edit, const std::string& text);
// The user's whole new text for an edit, kept only when the edit accepts it.
void ReplaceEditText(HWND edit, std::string text);

// Dialog units to pixels, in a dialog font of these base units.
int PixelsAcross(POINT base, int units);
int PixelsDown(POINT base, int units);

// A dialog made from a template of the program's or of the core's own (a message box's):
// its window and controls, WM_INITDIALOG, its first focus, shown when the template says so.
HWND CreateDialogFromTemplate(const DialogTemplate* t, HWND owner, DLGPROC dialogProc, LPARAM initParam,
                              bool messageBox = false);

// The dialog manager's view of tab stops and default buttons.
HWND NextTabStop(HWND dialog, HWND from, bool forward);
HWND FirstTabStop(HWND dialog);
int DefaultButtonId(HWND dialog);
// The command of the dialog's button `id`, as a click on it sends it; nothing when that
// button is there and disabled.
void PressDialogButton(HWND dialog, int id);
// EndDialog has been called for it.
bool DialogHasEnded(HWND dialog);

// What a window is to assistive technology (Labels.cpp): the role of a top-level window,
// the static text (or check box) that names an edit, the group box around a control.
WindowRole RoleOf(const Window& w);
HWND LabelOf(HWND field);
HWND GroupBoxOf(HWND control);

// The program's resources.
const IconResource* FindIconResource(LPCSTR name);
const MenuResource* FindMenuResource(LPCSTR name);

// Popup menus (Menus.cpp) and the notification area (Tray.cpp).
void EndMenuTracking(HMENU menu, UINT command);  // the open popup closed, with a command or none
std::size_t MenuCount();
std::size_t TrayIconCount();
std::size_t IconCount();  // Icons.cpp

}  // namespace win::core
