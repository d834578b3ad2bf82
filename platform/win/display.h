// The seam between the window-system core and a display driver. The core owns every
// window's state and all behaviour; a driver shows that state, reports what the user did
// through the input functions below, provides the clocks and blocks while nothing happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resources.h"
#include "win32.h"

namespace win {

enum class WindowKind { Dialog, MessageBox, Button, Edit, Static };

// What a driver may need to show one window; texts are Windows-1251.
struct WindowView {
    HWND hwnd;
    HWND parent;  // for controls
    HWND owner;   // for top-level windows
    WindowKind kind;
    int id;  // control number; 0 for top-level windows
    DWORD style;
    DWORD exStyle;
    std::string text;  // caption or control text
    RECT rect;         // pixels: screen for top-level windows, the parent's client area for controls
    std::string fontFace;  // dialogs: the template's font, which their dialog units are measured in
    int pointSize;
    bool visible;      // its own visibility flag (WS_VISIBLE)
    bool enabled;
    bool iconic;
    bool checked;
    bool focused;
    int textLimit;            // edits: most characters accepted
    HICON bigIcon, smallIcon;  // top-level windows
    std::string boxText;       // message boxes: the message; `text` is the caption
    UINT boxStyle;             // message boxes: MB_* flags
    HICON paintedIcon;         // the icon drawn at the last painting, if any
    POINT paintedIconAt;
};

// One change the core tells a driver about.
enum class Change { Created, Destroyed, Text, Limit, Shown, Enabled, Checked, Focus, Icon, Moved, Iconic, Painted };

struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // row-major, 0 alpha where transparent
};

class Display {
public:
    virtual ~Display() = default;

    virtual std::uint64_t TickMilliseconds() = 0;  // monotonic
    virtual std::int64_t WallSeconds() = 0;        // seconds since 1970, may be set back
    virtual POINT DialogBaseUnits(const char* fontFace, int pointSize) = 0;
    virtual RECT WorkArea() = 0;

    virtual void WindowChanged(HWND hwnd, Change change) = 0;

    // Blocks until the driver has reported input, or until the tick clock reaches the
    // deadline (no deadline: until input). May return early.
    virtual void Wait(std::optional<std::uint64_t> deadline) = 0;
};

// The driver in use; the core works without one only until the first window or clock read.
void InstallDisplay(Display* display);
Display& CurrentDisplay();

// Read-only views of the core's state, for drivers and tests.
std::optional<WindowView> Describe(HWND hwnd);
std::vector<HWND> TopLevelWindows();   // creation order
std::vector<HWND> Children(HWND hwnd);  // template order
IconPixels DescribeIcon(HICON icon);
bool InputPending();  // something waits in the queue

// What the user did, as the driver reports it. Each call queues the messages the window
// system would produce and answers false when the window cannot take input now (gone,
// hidden or disabled, itself or through its top-level window).
namespace input {
bool Click(HWND control);                    // a mouse click on a button
bool Key(HWND window, UINT virtualKey, bool shift = false);  // a key pressed with the focus on `window`
bool Type(HWND edit, char cp1251);            // one character typed into an edit
bool ReplaceText(HWND edit, const std::string& cp1251);  // the edit's whole text as edited
bool Focus(HWND control);                     // focus moved by the mouse
bool CloseBox(HWND topLevel);                 // the caption's close box
bool Minimize(HWND topLevel, bool minimized);  // minimized or restored by the desktop
}  // namespace input

}  // namespace win
