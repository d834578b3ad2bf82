// The window table and the operations on one window: existence, visibility, enabled
// state, text, position, focus and painting.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Core.h"

namespace win::core {

State& state() {
    static State s;
    return s;
}

Window* Find(HWND hwnd) {
    auto& windows = state().windows;
    const auto it = windows.find(hwnd.value);
    return it == windows.end() ? nullptr : it->second.get();
}

HWND TopLevelOf(HWND hwnd) {
    Window* w = Find(hwnd);
    while (w && w->parent) w = Find(w->parent);
    return w ? w->hwnd : HWND(nullptr);
}

bool IsDescendant(HWND ancestor, HWND hwnd) {
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (w->hwnd == ancestor) return true;
    return false;
}

void Notify(HWND hwnd, Change change) { CurrentDisplay().WindowChanged(hwnd, change); }

HWND CreateWindowEntry(WindowKind kind, WNDPROC proc, HWND parent, HWND owner, int id, DWORD style, DWORD exStyle,
                       std::string text, RECT rect) {
    auto& s = state();
    auto window = std::make_unique<Window>();
    window->hwnd = HWND(s.nextHandle++);
    window->kind = kind;
    window->proc = proc;
    window->parent = parent;
    window->owner = owner;
    window->id = id;
    window->style = style;
    window->exStyle = exStyle;
    window->text = std::move(text);
    window->rect = rect;
    const HWND hwnd = window->hwnd;
    if (Window* p = Find(parent)) p->children.push_back(hwnd);
    s.windows.emplace(hwnd.value, std::move(window));
    return hwnd;
}

}  // namespace win::core

using namespace win::core;

BOOL IsWindow(HWND hWnd) { return Find(hWnd) != nullptr; }

BOOL DestroyWindow(HWND hWnd) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    auto& s = state();
    // Owned top-level windows go first, as they would with their owner.
    std::vector<HWND> owned;
    for (const auto& [handle, other] : s.windows)
        if (other->owner == hWnd) owned.push_back(other->hwnd);
    for (HWND o : owned) DestroyWindow(o);

    if (w->style & WS_VISIBLE) ShowWindow(hWnd, SW_HIDE);
    SendMessageA(hWnd, WM_DESTROY, 0, 0);
    for (HWND child : std::vector<HWND>(Find(hWnd)->children)) DestroyWindow(child);
    SendMessageA(hWnd, WM_NCDESTROY, 0, 0);

    std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hWnd; });
    std::erase_if(s.queue, [&](const MSG& m) { return m.hwnd == hWnd; });
    if (s.focus == hWnd) s.focus = nullptr;
    w = Find(hWnd);
    if (Window* p = Find(w->parent)) std::erase(p->children, hWnd);
    Notify(hWnd, win::Change::Destroyed);
    s.windows.erase(hWnd.value);
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int cmdShow) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    const bool wasIconic = w->iconic;
    switch (cmdShow) {
    case SW_HIDE:
        w->style &= ~WS_VISIBLE;
        if (IsDescendant(hWnd, state().focus)) SetFocus(nullptr);
        break;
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
    default:
        w->style |= WS_VISIBLE;
        break;
    }
    if (bool(w->style & WS_VISIBLE) != bool(wasVisible)) {
        SendMessageA(hWnd, WM_SHOWWINDOW, (w->style & WS_VISIBLE) ? TRUE : FALSE, 0);
        if ((w = Find(hWnd))) Notify(hWnd, win::Change::Shown);
    }
    if (w && w->iconic != wasIconic) Notify(hWnd, win::Change::Iconic);
    if (w && (w->style & WS_VISIBLE)) w->needsPaint = true;
    return wasVisible;
}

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

BOOL EnableWindow(HWND hWnd, BOOL enable) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    if (bool(enable) == bool(wasDisabled)) {
        SendMessageA(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        if (Find(hWnd)) Notify(hWnd, win::Change::Enabled);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window* w = Find(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetWindow(HWND hWnd, UINT cmd) {
    Window* w = Find(hWnd);
    return w && cmd == GW_OWNER ? w->owner : HWND(nullptr);
}

HWND SetFocus(HWND hWnd) {
    auto& s = state();
    const HWND previous = s.focus;
    if (hWnd == previous) return previous;
    if (hWnd && (!IsWindow(hWnd) || !IsWindowEnabled(hWnd))) return nullptr;
    s.focus = hWnd;
    if (previous && IsWindow(previous)) {
        SendMessageA(previous, WM_KILLFOCUS, 0, 0);
        Notify(previous, win::Change::Focus);
    }
    if (hWnd && IsWindow(hWnd)) {
        SendMessageA(hWnd, WM_SETFOCUS, 0, 0);
        Notify(hWnd, win::Change::Focus);
    }
    return previous;
}

HWND GetFocus() { return state().focus; }

BOOL SetWindowTextA(HWND hWnd, LPCSTR text) {
    return IsWindow(hWnd) && SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR buffer, int maxCount) {
    if (!IsWindow(hWnd) || maxCount <= 0) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hWnd) {
    return IsWindow(hWnd) ? static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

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
    w->rect = {x, y, x + width, y + height};
    if (repaint) w->needsPaint = true;
    Notify(hWnd, win::Change::Moved);
    return TRUE;
}

// A device context belongs to the window it paints, and carries its handle's number.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* paint) {
    Window* w = Find(hWnd);
    if (!w || !paint) return nullptr;
    w->needsPaint = false;
    w->paintedIcon = nullptr;
    paint->hdc = HDC(hWnd.value);
    paint->fErase = TRUE;
    GetClientRect(hWnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT*) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    Notify(hWnd, win::Change::Painted);
    return TRUE;
}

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
    case SM_CXSCREEN: {
        const RECT r = win::CurrentDisplay().WorkArea();
        return r.right;
    }
    case SM_CYSCREEN: {
        const RECT r = win::CurrentDisplay().WorkArea();
        return r.bottom;
    }
    default: return 0;
    }
}

namespace win {

namespace {
Display* g_display = nullptr;
}

void InstallDisplay(Display* display) { g_display = display; }

Display& CurrentDisplay() {
    if (!g_display) throw std::logic_error("no display driver is installed");
    return *g_display;
}

std::optional<WindowView> Describe(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (!w) return std::nullopt;
    return WindowView{
        .hwnd = w->hwnd,
        .parent = w->parent,
        .owner = w->owner,
        .kind = w->kind,
        .id = w->id,
        .style = w->style,
        .exStyle = w->exStyle,
        .text = w->text,
        .rect = w->rect,
        .fontFace = w->fontFace,
        .pointSize = w->pointSize,
        .visible = (w->style & WS_VISIBLE) != 0,
        .enabled = (w->style & WS_DISABLED) == 0,
        .iconic = w->iconic,
        .checked = w->checked,
        .focused = state().focus == hwnd,
        .textLimit = w->textLimit,
        .bigIcon = w->bigIcon,
        .smallIcon = w->smallIcon,
        .boxText = w->boxText,
        .boxStyle = w->boxStyle,
        .paintedIcon = w->paintedIcon,
        .paintedIconAt = w->paintedIconAt,
    };
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> result;
    for (const auto& [handle, w] : state().windows)
        if (!w->parent) result.push_back(w->hwnd);
    return result;
}

std::vector<HWND> Children(HWND hwnd) {
    const Window* w = Find(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

bool InputPending() { return !state().queue.empty() || state().quitPosted; }

}  // namespace win
