// The window system's own state: the window table, the one message queue, timers and
// focus. One thread uses it; a display driver reaches it only through display.h.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "win32.h"

namespace win::core {

struct Window {
    HWND hwnd{};
    WindowKind kind{};
    WNDPROC proc{};
    HWND parent{};  // controls
    HWND owner{};   // top-level windows
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{};  // screen for top-level windows, the parent's client area for controls
    bool iconic = false;
    bool checked = false;
    int textLimit = 0x7FFFFFFE;
    HICON bigIcon{}, smallIcon{};
    bool needsPaint = false;
    HICON paintedIcon{};
    POINT paintedIconAt{};
    std::vector<HWND> children;  // creation order, which is the template order

    // Dialogs and message boxes
    DLGPROC dialogProc{};
    LRESULT dialogMessageResult = 0;
    POINT baseUnits{4, 8};
    std::string fontFace;
    int pointSize = 0;
    std::string boxText;
    UINT boxStyle = 0;
    bool ended = false;
    INT_PTR endResult = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    std::uint64_t due;
    TIMERPROC proc;
};

struct State {
    std::map<std::uint32_t, std::unique_ptr<Window>> windows;  // by handle: creation order
    std::uint32_t nextHandle = 1;
    std::deque<MSG> queue;
    std::vector<Timer> timers;
    HWND focus{};
    bool quitPosted = false;
    int quitCode = 0;
    std::map<std::uint32_t, std::string> pendingTexts;  // texts of queued edit replacements
    std::uint32_t nextPendingText = 1;
};

State& state();
Window* Find(HWND hwnd);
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

// Messages the core queues for itself from user input; never seen by a program.
inline constexpr UINT kInputReplaceText = 0x7FF0;  // lParam: key of the pending text
inline constexpr UINT kInputFocus = 0x7FF1;
inline constexpr UINT kInputMinimize = 0x7FF2;  // wParam: minimized
inline constexpr LPARAM kShiftHeld = 1 << 28;   // in the lParam of a key the user pressed with Shift

// Input the core handles itself when its message is dispatched; false for any other.
bool DispatchInput(const MSG& msg);

// Edits accept a text only when it keeps their rules (digits only, length limit).
bool EditAccepts(const Window& edit, const std::string& text);

HWND NextTabStop(HWND dialog, HWND from, bool forward);
HWND FirstTabStop(HWND dialog);
int DefaultButtonId(HWND dialog);

}  // namespace win::core
