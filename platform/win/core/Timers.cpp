// Timers: a due time and an interval each, kept per window and id. The queue turns a due
// timer into one WM_TIMER when nothing else is waiting.
#include <algorithm>

#include "Core.h"
#include "debug/DebugChannels.h"

namespace win::core {

// A timer may come up to a twentieth of its interval early or late: it is moved that far at
// most toward the nearest multiple of its interval on the tick clock (a one-second timer
// toward the whole second), where it then stays, waking together with the machine's other
// coarse timers, as Qt's do, rather than on its own.
std::uint64_t CoalescedDue(std::uint64_t due, UINT interval) {
    const std::uint64_t slack = interval / 20;
    const std::uint64_t sinceMultiple = due % interval;
    const std::uint64_t placed = sinceMultiple <= interval / 2 ? due - std::min(sinceMultiple, slack)
                                                                : due + std::min(interval - sinceMultiple, slack);
    assert(placed + slack >= due && placed <= due + slack);
    return placed;
}

}  // namespace win::core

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
    const std::uint64_t now = win::CurrentDisplay().TickMilliseconds();
    const std::uint64_t due = CoalescedDue(now + interval, interval);
    auto existing = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
    if (existing != timers.end()) *existing = Timer{hWnd, id, interval, due, proc};
    else timers.push_back(Timer{hWnd, id, interval, due, proc});
    DEBUG_SAY(Timer, "set %#x/%#lx every %u ms at %llu: first at %llu", static_cast<unsigned>(hWnd.value),
              static_cast<unsigned long>(id), interval, static_cast<unsigned long long>(now),
              static_cast<unsigned long long>(due));
    return id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
    auto& timers = state().timers;
    const auto removed = std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
    DEBUG_SAY(Timer, removed ? "killed %#x/%#lx" : "kill of %#x/%#lx: no such timer", static_cast<unsigned>(hWnd.value),
              static_cast<unsigned long>(id));
    return removed ? TRUE : FALSE;
}
