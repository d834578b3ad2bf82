// Timers: a due time and an interval each, kept per window and id. The queue turns a due
// timer into one WM_TIMER when nothing else is waiting.
#include <algorithm>

#include "Core.h"

using namespace win::core;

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
