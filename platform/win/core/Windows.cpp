// The window table and the operations on one window: existence, destruction, visibility,
// enabled state, text, position and painting.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Core.h"

namespace win::core {

// Climbs parent links, never owner links, so a dialog opened over another window is its own
// top-level window. The answer is null when the window, or a parent on the way, is not in the
// table.
HWND TopLevelOf(HWND hwnd) {
    Window* w = Find(hwnd);
    while (w && w->parent) w = Find(w->parent);
    return w ? w->hwnd : HWND(nullptr);
}

// A window counts as its own descendant, which lets callers ask in one test whether the focus is
// on a window or inside it. Owned windows do not count.
bool IsDescendant(HWND ancestor, HWND hwnd) {
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (w->hwnd == ancestor) return true;
    return false;
}

void Notify(HWND hwnd, Change change) { CurrentDisplay().WindowChanged(hwnd, change); }

HWND CreateWindowEntry(WindowKind kind, WNDPROC proc, HWND parent, HWND owner, int id, DWORD style, DWORD exStyle,
                       std::string text, RECT rect) {
    Window window;
    window.kind = kind;
    window.proc = proc;
    window.parent = parent;
    window.owner = owner;
    window.id = id;
    window.style = style;
    window.exStyle = exStyle;
    window.text = std::move(text);
    window.rect = rect;
    // The handle is known only once the table has taken the record, so it is written into the
    // stored entry afterwards.
    const HWND hwnd = state().windows.Add(std::move(window));
    if (!hwnd) return nullptr;
    Existing(hwnd).hwnd = hwnd;
    // Handle and id are appended together, because the two vectors must stay index for index
    // alike. A window with no parent in the table goes into the stacking order instead.
    if (Window* p = Find(parent)) {
        p->children.push_back(hwnd);
        p->childIds.push_back(id);
    } else {
        Raise(hwnd);
    }
    return hwnd;
}

// Both flags are checked up the whole parent chain: an enabled control in a disabled dialog takes
// no input.
bool CanTakeInput(HWND hwnd) {
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return false;
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (w->style & WS_DISABLED) return false;
    return true;
}

// Names the first obstacle in a fixed order: gone, hidden, then disabled. The text is empty when
// none of them applies.
std::string WhyNoInput(HWND hwnd) {
    char why[96] = "";
    if (!IsWindow(hwnd)) {
        std::snprintf(why, sizeof why, "%#x is gone", hwnd.value);
        return why;
    }
    for (const Window* w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE)) {
            std::snprintf(why, sizeof why, "%#x is hidden", w->hwnd.value);
            return why;
        }
    }
    // A second walk, so that a hidden ancestor is reported even when the control itself is
    // disabled.
    for (const Window* w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_DISABLED)) continue;
        // A modal is named only when the disabled window is top-level; a control disabled in its
        // own right is reported as just that.
        if (const HWND modal = win::BlockingModal(w->hwnd); modal && !w->parent)
            std::snprintf(why, sizeof why, "%#x is disabled: modal %#x blocks it", w->hwnd.value, modal.value);
        else
            std::snprintf(why, sizeof why, "%#x is disabled", w->hwnd.value);
        return why;
    }
    return why;
}

}  // namespace win::core

using namespace win::core;

BOOL IsWindow(HWND hWnd) { return Find(hWnd) != nullptr; }

// Owned windows go first, then the window's own WM_DESTROY, then its controls. Procedures
// called on the way may destroy this window, its owner or anything else: a window being
// destroyed is marked, so it never gets a second WM_DESTROY, and every look-up after a
// call is made again.
BOOL DestroyWindow(HWND hWnd) {
    Window* w = Find(hWnd);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    auto& s = state();

    // Handles are collected first and destroyed afterwards, since each destruction removes entries
    // from the table being walked. One that has gone by its turn just answers FALSE.
    std::vector<HWND> owned;
    s.windows.ForEach([&](HWND handle, Window& other) {
        if (other.owner == hWnd) owned.push_back(handle);
    });
    for (HWND o : owned) DestroyWindow(o);

    // The style is read again because the owned windows' procedures may have changed it. Hiding
    // comes before WM_DESTROY, so the focus and activation have moved on by then.
    if (Existing(hWnd).style & WS_VISIBLE) ShowWindow(hWnd, SW_HIDE);
    ActivateAnotherWindow(hWnd);  // when it was active without being shown
    SendMessageA(hWnd, WM_DESTROY, 0, 0);
    // Marked as being destroyed, the window outlives what its procedures do meanwhile.
    const std::vector<HWND> children = Existing(hWnd).children;
    // The loop runs over a copy, as each child erases itself from the parent's own list.
    for (HWND child : children) DestroyWindow(child);
    SendMessageA(hWnd, WM_NCDESTROY, 0, 0);

    // Timers and queued messages are purged after the last message is sent, which also catches
    // those the procedure added while handling WM_DESTROY or WM_NCDESTROY.
    std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hWnd; });
    std::erase_if(s.queue, [&](const QueuedMessage& m) { return m.msg.hwnd == hWnd; });
    ForgetWindow(hWnd);
    if (Window* p = Find(Existing(hWnd).parent)) {
        // The position is searched by handle and used for both vectors; ids would not do, since
        // several controls may share one, such as kNoId.
        const auto at = std::find(p->children.begin(), p->children.end(), hWnd) - p->children.begin();
        if (at < std::ssize(p->children)) {
            p->children.erase(p->children.begin() + at);
            p->childIds.erase(p->childIds.begin() + at);
        }
    }
    // The driver is told while the entry is still in the table, so the handle can still be looked
    // up during the call.
    Notify(hWnd, win::Change::Destroyed);
    s.windows.Remove(hWnd);
    return TRUE;
}

// Showing a top-level window activates it; hiding the active one activates another.
BOOL ShowWindow(HWND hWnd, int cmdShow) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    const bool wasIconic = w->iconic;
    // Kept in a local because w may dangle once a message has been sent; below, the window is
    // looked up anew after such calls.
    const bool topLevel = !w->parent;
    switch (cmdShow) {
    case SW_HIDE: w->style &= ~WS_VISIBLE; break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->style |= WS_VISIBLE;
        w->iconic = true;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        w->style |= WS_VISIBLE;
        w->iconic = false;
        break;
    // Other commands, SW_SHOW among them, leave a minimized window minimized.
    default: w->style |= WS_VISIBLE; break;
    }
    const bool visible = (w->style & WS_VISIBLE) != 0;
    if (!visible && IsDescendant(hWnd, state().focus)) MoveFocus(nullptr);  // the window remembers it
    // WM_SHOWWINDOW goes out only when the window's own flag changed; showing a visible window
    // again still repaints and activates it.
    if (visible != bool(wasVisible)) {
        SendMessageA(hWnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
        if (topLevel && IsWindow(hWnd) && state().active == hWnd) Raise(hWnd);
        if (IsWindow(hWnd)) Notify(hWnd, win::Change::Shown);
    }
    if ((w = Find(hWnd)) && w->iconic != wasIconic) Notify(hWnd, win::Change::Iconic);
    if ((w = Find(hWnd)) && (w->style & WS_VISIBLE)) MarkForPaint(*w);
    if (topLevel && IsWindow(hWnd)) {
        // SW_MINIMIZE leaves the activation alone, while SW_SHOWMINIMIZED activates. A window
        // shown from its own WM_DESTROY is not activated.
        if (cmdShow == SW_HIDE) ActivateAnotherWindow(hWnd);
        else if (cmdShow != SW_MINIMIZE && !Find(hWnd)->destroying) ActivateWindow(hWnd);
    }
    return wasVisible;
}

// Needs the flag on every ancestor too, unlike the result of ShowWindow, which tells only of the
// window's own flag.
BOOL IsWindowVisible(HWND hWnd) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    for (; w; w = Find(w->parent))
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND hWnd) {
    Window* w = Find(hWnd);
    return w && w->iconic ? TRUE : FALSE;
}

// A window that is disabled loses the focus, and remembers it for when it is active again.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    if (!enable && IsDescendant(hWnd, state().focus)) MoveFocus(nullptr);
    // Equal values mean a change: enabling (1) what was disabled (1), or disabling (0) what was
    // not (0). Otherwise no message is sent.
    if (bool(enable) == bool(wasDisabled)) {
        SendMessageA(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        if (IsWindow(hWnd)) Notify(hWnd, win::Change::Enabled);
    }
    return wasDisabled;
}

// Looks at the window's own flag alone, so a control in a disabled dialog still answers TRUE;
// CanTakeInput asks about the ancestors as well.
BOOL IsWindowEnabled(HWND hWnd) {
    Window* w = Find(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetWindow(HWND hWnd, UINT cmd) {
    Window* w = Find(hWnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_HWNDNEXT && w->parent) {
        const auto& siblings = Find(w->parent)->children;
        const auto self = std::find(siblings.begin(), siblings.end(), hWnd);
        if (self != siblings.end() && std::next(self) != siblings.end()) return *std::next(self);
    }
    return nullptr;
}

// The result is signed: a style with WS_POPUP (0x80000000) comes out negative, so test its bits
// and not its sign. Any other index gives 0, as does a window that is gone.
LONG GetWindowLongA(HWND hWnd, int index) {
    Window* w = Find(hWnd);
    return w && index == GWL_STYLE ? static_cast<LONG>(w->style) : 0;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
    // A window that is gone answers no message: FALSE, as for any window that refuses the text.
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR buffer, int maxCount) {
    // A negative count must stop here, because the cast to the unsigned WPARAM would turn -1 into
    // an enormous buffer size.
    if (!IsWindow(hWnd) || maxCount <= 0) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hWnd) {
    return IsWindow(hWnd) ? static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// The client area is the whole rectangle moved to the origin, with nothing taken off for a caption
// or border: {100, 50, 420, 290} gives {0, 0, 320, 240}.
BOOL GetClientRect(HWND hWnd, RECT* rect) {
    Window* w = Find(hWnd);
    if (!w || !rect) return FALSE;
    // A minimized window has no client area.
    if (w->iconic) *rect = {0, 0, 0, 0};
    else *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT* rect) {
    Window* w = Find(hWnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    // Each ancestor's top-left corner is added to both corners, which keeps the size. A control at
    // {10, 20, 60, 34} in a dialog placed at (100, 50) gives {110, 70, 160, 84}.
    for (Window* p = Find(w->parent); p; p = Find(p->parent)) {
        rect->left += p->rect.left;
        rect->right += p->rect.left;
        rect->top += p->rect.top;
        rect->bottom += p->rect.top;
    }
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    // Right and bottom lie just past the window: position (10, 20) with size 50 by 14 is stored as
    // {10, 20, 60, 34}. For a control the position is relative to its parent.
    w->rect = {x, y, x + width, y + height};
    if (repaint) MarkForPaint(*w);
    Notify(hWnd, win::Change::Moved);
    return TRUE;
}

// A device context belongs to the window it paints, and carries its handle's number.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* paint) {
    Window* w = Find(hWnd);
    if (!w || !paint) return nullptr;
    w->needsPaint = false;
    // The icon of the previous painting is dropped, so a painting that draws none leaves none to
    // show.
    w->paintedIcon = nullptr;
    paint->hdc = HDC(hWnd.value);
    paint->fErase = TRUE;
    // The area to paint is always the full client area, which is empty for a minimized window.
    GetClientRect(hWnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT*) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    // Comes after the drawing calls, so the driver finds the icon they recorded.
    Notify(hWnd, win::Change::Painted);
    return TRUE;
}

// Puts nothing on the screen: it turns the context's number back into the window and records the
// icon there. A second call in one painting replaces the first.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    Window* w = Find(HWND(hdc.value));
    if (!w || !icon) return FALSE;
    w->paintedIcon = icon;
    w->paintedIconAt = {x, y};
    return TRUE;
}

BOOL SystemParametersWorkArea(RECT* rect) {
    if (!rect) return FALSE;
    *rect = win::CurrentDisplay().WorkArea();
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // These are the work area's far edges, not its extent: for {0, 30, 1280, 1000} the height
    // answered is 1000, not 970.
    case SM_CXSCREEN: return win::CurrentDisplay().WorkArea().right;
    case SM_CYSCREEN: return win::CurrentDisplay().WorkArea().bottom;
    default: return 0;
    }
}
