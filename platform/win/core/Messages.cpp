// The one message queue: sent messages run at once, posted ones wait their turn, and
// painting and timers come only when nothing else is queued.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core.h"

using namespace win::core;

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    if (!w || !w->proc) return 0;
    return w->proc(hWnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !IsWindow(hWnd)) return FALSE;
    state().queue.push_back(MSG{hWnd, msg, wParam, lParam, GetTickCount()});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    state().quitPosted = true;
    state().quitCode = exitCode;
}

namespace {

// The first visible window that waits to be painted, if any.
Window* WindowToPaint() {
    for (auto& [handle, w] : state().windows)
        if (w->needsPaint && IsWindowVisible(w->hwnd)) return w.get();
    return nullptr;
}

// Ticks missed while the thread was busy are not queued up: one message for the timer,
// and its rhythm goes on from the moment that message is taken.
bool TakeDueTimer(MSG* msg, std::uint64_t now) {
    auto& timers = state().timers;
    auto due = std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (due == timers.end() || due->due > now) return false;
    *msg = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now)};
    due->due = now + due->interval;
    return true;
}

std::optional<std::uint64_t> NextTimerDeadline() {
    const auto& timers = state().timers;
    if (timers.empty()) return std::nullopt;
    return std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; })->due;
}

}  // namespace

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    auto& s = state();
    for (;;) {
        if (s.quitPosted) {
            s.quitPosted = false;
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, GetTickCount()};
            return FALSE;
        }
        if (!s.queue.empty()) {
            *msg = s.queue.front();
            s.queue.pop_front();
            return TRUE;
        }
        if (Window* w = WindowToPaint()) {
            w->needsPaint = false;
            *msg = MSG{w->hwnd, WM_PAINT, 0, 0, GetTickCount()};
            return TRUE;
        }
        const std::uint64_t now = win::CurrentDisplay().TickMilliseconds();
        if (TakeDueTimer(msg, now)) return TRUE;
        win::CurrentDisplay().Wait(NextTimerDeadline());
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (DispatchInput(*msg)) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    if (!w) return 0;
    switch (msg) {
    case WM_SETTEXT: {
        w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        Notify(hWnd, win::Change::Text);
        return TRUE;
    }
    case WM_GETTEXT: {
        const auto max = static_cast<std::size_t>(wParam);
        if (max == 0) return 0;
        const std::size_t n = std::min(w->text.size(), max - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        const HICON previous = slot;
        slot = HICON(static_cast<std::uint32_t>(lParam));
        Notify(hWnd, win::Change::Icon);
        return previous.value;
    }
    default: return 0;
    }
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hWnd && !IsWindow(hWnd)) return 0;
    auto& timers = state().timers;
    if (!hWnd) {
        // Timers without a window get an id of their own.
        UINT_PTR fresh = 0x7000;
        while (std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == fresh; })) ++fresh;
        id = fresh;
    }
    const UINT interval = std::max<UINT>(elapse, 10);
    const std::uint64_t due = win::CurrentDisplay().TickMilliseconds() + interval;
    auto existing = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
    if (existing != timers.end()) *existing = Timer{hWnd, id, interval, due, proc};
    else timers.push_back(Timer{hWnd, id, interval, due, proc});
    return id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
    auto& timers = state().timers;
    const auto removed = std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
    return removed ? TRUE : FALSE;
}

DWORD GetTickCount() { return static_cast<DWORD>(win::CurrentDisplay().TickMilliseconds()); }

LONGLONG GetWallClockSeconds() { return win::CurrentDisplay().WallSeconds(); }

void ExitProcess(UINT exitCode) {
    std::fflush(nullptr);
    std::exit(static_cast<int>(exitCode));
}
