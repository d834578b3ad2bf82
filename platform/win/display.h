// The seam between the window-system core and a display driver. The core owns every
// window's state and all behaviour; a driver shows that state, reports what the user did
// through the input functions below, provides the clocks and blocks while nothing happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/resources.h"
#include "win/win32.h"

namespace win {

enum class WindowKind { Dialog, Button, Edit, Static };

// What a top-level window is to the user, as assistive technology tells it: the program's
// own window (a frame), a dialog opened over one of its windows, or a message box (an
// alert, whose message is read out when it opens). Controls have none.
enum class WindowRole { None, Frame, Dialog, Alert };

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
    std::string fontFace;  // dialogs: the template's font, which their dialog units are measured in; empty: the desktop's
    int pointSize;
    bool visible;      // its own visibility flag (WS_VISIBLE)
    bool enabled;
    bool iconic;
    bool checked;
    bool focused;
    bool active;              // top-level windows: the one the keyboard works in
    UINT textLimit;           // edits: most characters accepted
    HICON bigIcon, smallIcon;  // top-level windows
    HICON paintedIcon;         // the icon drawn at the last painting, if any
    POINT paintedIconAt;
    WindowRole role;           // top-level windows
    // Edits: the control whose text names it, by place: the static text to the left on the
    // same line, else the static text or check box just above. Null when none does.
    HWND label;
    HWND groupBox;  // controls: the group box that frames it, if any
};

// One change the core tells a driver about.
// Active: the window became the active one or stopped being it; also sent, unchanged, when
// the user reached for a window a modal one blocks, so that the modal comes to the front.
enum class Change { Created, Destroyed, Text, Limit, Shown, Enabled, Checked, Focus, Active, Icon, Moved, Iconic, Painted };

// A popup menu as a driver shows it; texts are Windows-1251.
struct MenuItemView {
    std::string text;
    UINT command;     // 0 for a separator
    bool separator;
    bool isDefault;   // drawn in bold
};

struct MenuView {
    HMENU menu;
    HWND owner;
    POINT at;  // screen pixels of the top-left corner
    std::vector<MenuItemView> items;
};

// An icon in the notification area, known by its window and identifier.
struct TrayIconView {
    HWND window;
    UINT id;
    HICON icon;
    std::string tip;  // Windows-1251
};

struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // row-major, 0 alpha where transparent
};

namespace input {
bool MenuDismissed(HMENU menu);
}

class Display {
public:
    virtual ~Display() = default;

    // The clocks: the machine's own unless a driver keeps time of its own (tests).
    virtual std::uint64_t TickMilliseconds();  // monotonic
    virtual std::int64_t WallSeconds();        // seconds since 1970, may be set back
    virtual POINT DialogBaseUnits(const char* fontFace, int pointSize) = 0;
    // How large a text is, in pixels, in a dialog font (an empty face: the desktop's own):
    // on one line as written when wrapWidth is 0 (its own line breaks kept), else broken
    // at spaces into lines no wider than wrapWidth, as a static control shows it.
    virtual POINT TextExtent(const char* fontFace, int pointSize, const std::string& cp1251, int wrapWidth) = 0;
    virtual RECT WorkArea() = 0;

    virtual void WindowChanged(HWND hwnd, Change change) = 0;

    // Blocks until the driver has reported input, or until the tick clock reaches the
    // deadline (no deadline: until input). May return early.
    virtual void Wait(std::optional<std::uint64_t> deadline) = 0;

    // A popup menu opens and the call returns at once; the driver later reports the
    // choice or the dismissal (input::MenuChosen, input::MenuDismissed). The core runs its
    // own modal loop meanwhile, never the driver a nested one. CloseMenu takes away a menu
    // the core stopped waiting for. A driver that cannot show menus dismisses each one.
    virtual void ShowMenu(const MenuView& menu) { input::MenuDismissed(menu.menu); }
    virtual void CloseMenu(HMENU) {}
    // The pointer, in screen pixels.
    virtual POINT CursorPosition() { return {0, 0}; }

    // The notification area. Adding answers false when this desktop has none, or refuses
    // the icon; the driver then holds nothing of it. Mouse activity over an icon comes back
    // through input::TrayEvent.
    virtual bool AddTrayIcon(const TrayIconView&) { return false; }
    virtual void RemoveTrayIcon(HWND, UINT) {}

    // The thread is about to block on something that can take seconds (a dial), and later
    // is back: what the user does meanwhile is kept for the windows it was done to and
    // reported once the thread is back, as a desktop queues it.
    virtual void SetBusy(bool) {}
};

// The driver in use; the core works without one only until the first window or clock read.
void InstallDisplay(Display* display);
Display& CurrentDisplay();

// Read-only views of the core's state, for drivers and tests.
std::optional<WindowView> Describe(HWND hwnd);
std::vector<HWND> TopLevelWindows();   // creation order
std::vector<HWND> Children(HWND hwnd);  // template order
IconPixels DescribeIcon(HICON icon);
std::vector<TrayIconView> TrayIcons();  // in the order they were added
bool InputPending();  // something waits in the queue
HWND ActiveWindow();  // the active top-level window, if any
HWND FocusedWindow();  // the window with the keyboard focus, if any: a control of the active window
// Top-level windows as they lie on the screen, the bottom first: each comes to the top when
// it is made, activated, or shown or reached for while it is the active one.
std::vector<HWND> StackingOrder();
// A control's text as shown where no shortcut is underlined: "&x" as x, "&&" as "&".
std::string WithoutPrefixes(const std::string& cp1251);
// The system icon (IDI_*) an icon static shows; 0 for a control that shows none.
WORD SystemIconOf(const WindowView& control);
// Whether the edit would keep this text as the user's: its rules (read-only, digits only,
// its limit) are the core's. A driver whose toolkit edits text itself asks before showing
// an edit; the core asks again when the text arrives.
bool EditWouldKeep(HWND edit, const std::string& cp1251);
// Whether the window holds this text already, read without a message (false for no window).
bool HoldsText(HWND hwnd, std::string_view cp1251);

// The keys a control keeps for itself, as it answers WM_GETDLGCODE; the dialog manager takes
// every other key pressed in it (Tab, Enter, Escape, Space on a button, the arrows in a radio
// group). A driver whose toolkit acts on keys lets it act on those the control keeps (an
// edit's arrows and typing) and reports the others (input::Key); what is typed goes to a
// control as characters (input::Type) only when it keeps them. A window that is not a
// control keeps none.
struct KeptKeys {
    bool arrows = false;
    bool characters = false;  // what is typed: characters, Space and Backspace among them
    // Whether the control keeps the key (VK_*) pressed in it.
    bool Keeps(UINT virtualKey) const;
};
KeptKeys KeysKeptBy(HWND control);

// The window whose modal loop keeps input from `window`: the window's top-level window is
// disabled, and this is the enabled, visible window it owns (directly or through others)
// that was active last. Null when the window is not blocked by one. A driver refuses
// input for a blocked window and brings this one to the front instead (input::Activate).
HWND BlockingModal(HWND window);

// What the core holds: after a program has ended, nothing should be left.
struct Contents {
    std::size_t windows = 0;
    std::size_t timers = 0;
    std::size_t queuedMessages = 0;
    std::size_t menus = 0;
    std::size_t trayIcons = 0;
    bool quitPending = false;
    std::size_t icons = 0;  // icon images handed out; they last as long as the process
};
Contents CurrentContents();

// What the user did, as the driver reports it. Each call queues the messages the window
// system would produce and answers false when the window cannot take input now (gone,
// hidden or disabled, itself or through its top-level window). The same is checked again
// when the message is delivered: input for a window that can no longer take it is dropped.
namespace input {
bool Click(HWND control);                    // a mouse click on a button
bool Key(HWND window, UINT virtualKey, bool shift = false);  // a key pressed with the focus on `window`
bool Type(HWND edit, char cp1251);            // one character typed into an edit
bool ReplaceText(HWND edit, const std::string& cp1251);  // the edit's whole text as edited
bool Focus(HWND control);                     // focus moved by the mouse
bool CloseBox(HWND topLevel);                 // the caption's close box
bool Minimize(HWND topLevel, bool minimized);  // minimized or restored by the desktop
// The desktop put a top-level window elsewhere (the user dragged it, or the window manager
// placed it): its top-left corner, in screen pixels. What is placed relative to the window
// from then on (a dialog it owns, a message box) is placed where the user sees it.
bool Moved(HWND topLevel, POINT at);
// The user reached for a top-level window (clicked it, or the desktop activated it). A
// window a modal one blocks is not activated: the modal one is brought to the front.
bool Activate(HWND topLevel);
// The open popup menu closed with a command chosen, or with none.
bool MenuChosen(HMENU menu, UINT command);
// NOLINTNEXTLINE(readability-redundant-declaration) also declared above, for Display::ShowMenu
bool MenuDismissed(HMENU menu);
// Mouse activity over a notification-area icon: WM_RBUTTONUP for its context menu,
// WM_LBUTTONDBLCLK for a double click (also a desktop's primary activation where its tray
// knows no double click), other mouse messages as they come. The icon's window gets its
// callback message.
bool TrayEvent(HWND window, UINT id, UINT mouseMessage);
// The desktop's notification area went away (its panel ended), or one started: a first one,
// one again, or one taking over from another with no gap between. Either way it holds none
// of the icons added before: the core forgets them, takes them off the driver, and tells
// every top-level window, as a shell tells programs, by the message registered as
// "TaskbarCreated" for an area that started and as "TaskbarDestroyed" for one that went.
void NotificationAreaGone();
void NotificationAreaStarted();
}  // namespace input

}  // namespace win
