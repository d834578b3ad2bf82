// What the window system keeps of one window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/display.h"
#include "win/win32.h"

namespace win::core {

// Dialogs and message boxes: their procedure, their template's measure and how they ended.
struct DialogRecord {
    DLGPROC proc{};
    LRESULT messageResult = 0;  // DWLP_MSGRESULT
    POINT baseUnits{4, 8};
    std::string fontFace;
    int pointSize = 0;
    bool messageBox = false;  // a dialog MessageBoxA built: an alert to assistive technology
    bool ended = false;
    INT_PTR endResult = 0;
};

// Edits hold at most this many characters unless told otherwise.
inline constexpr UINT kDefaultTextLimit = 0x7FFFFFFE;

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
    UINT textLimit = kDefaultTextLimit;
    HICON bigIcon{}, smallIcon{};
    bool needsPaint = false;
    HICON paintedIcon{};
    POINT paintedIconAt{};
    std::vector<HWND> children;  // creation order, which is the template order
    // The children's control ids, each beside its child: a dialog finds a control by its id
    // (every data exchange does, once a second) reading only numbers.
    std::vector<int> childIds;

    // Top-level windows. Focus belongs to the window: `focus` is the control that has it,
    // or had it when the window was last deactivated, hidden or disabled.
    HWND focus{};
    // Windows that own others: the one of them, or this window, that was active last.
    HWND lastActivePopup{};

    bool destroying = false;  // DestroyWindow has begun: no second WM_DESTROY

    std::optional<DialogRecord> dialog;
};

}  // namespace win::core
