// The one message queue: sent messages run at once, posted ones wait their turn, and
// painting and timers come only when nothing else is queued. User input is checked again
// when it is taken, since a modal loop may have begun since it was queued.
#include <algorithm>

#include "Core.h"
#include "debug/DebugChannels.h"
#include "win/signals.h"

namespace win::core {

namespace {

// The text of the edit replacement taken last, for the moment it is dispatched.
std::string g_deliveredText;

// The first visible window that waits to be painted, if any.
Window* WindowToPaint() {
    auto& s = state();
    if (!s.paintMarked) return nullptr;
    Window* found = nullptr;
    bool othersMarked = false;  // hidden ones too: they are painted once shown
    s.windows.ForEach([&](HWND hwnd, Window& w) {
        if (!w.needsPaint) return;
        if (!found && IsWindowVisible(hwnd)) found = &w;
        else othersMarked = true;
    });
    s.paintMarked = found || othersMarked;
    return found;
}

// Ticks missed while the thread was busy are not queued up: one message for the timer,
// and its rhythm goes on from the moment that message is taken, a whole interval on. A
// tick on time is followed by one placed up to a twentieth of the interval early or late
// (CoalescedDue): never sooner than 95 % of the interval after it.
bool TakeDueTimer(MSG* msg, std::uint64_t now) {
    auto& timers = state().timers;
    auto due = std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (due == timers.end() || due->due > now) return false;
    *msg = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now)};
    const std::uint64_t late = now - due->due;
    const std::uint64_t missed = late / due->interval;
    const std::uint64_t next = missed ? now + due->interval : CoalescedDue(now + due->interval, due->interval);
    if (missed)
        DEBUG_SAY(Timer, "%#x/%#lx came at %llu, %llu ms late: %llu ticks missed, coalesced into this one; next at %llu",
                  static_cast<unsigned>(due->hwnd.value), static_cast<unsigned long>(due->id),
                  static_cast<unsigned long long>(now), static_cast<unsigned long long>(late),
                  static_cast<unsigned long long>(missed), static_cast<unsigned long long>(next));
    else
        DEBUG_SAY(Timer, "%#x/%#lx came at %llu, %llu ms late; next at %llu (%+lld ms)",
                  static_cast<unsigned>(due->hwnd.value), static_cast<unsigned long>(due->id),
                  static_cast<unsigned long long>(now), static_cast<unsigned long long>(late),
                  static_cast<unsigned long long>(next),
                  static_cast<long long>(next) - static_cast<long long>(now + due->interval));
    due->due = next;
    return true;
}

// Keys typed ahead go where the focus is when they are taken, as from a keyboard: a driver
// names the control that had the focus when the key came, which an earlier key in the
// queue (a Tab) may since have moved on. Within the same top-level window only.
HWND KeyTarget(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR) return msg.hwnd;
    const HWND focus = state().focus;
    if (!focus || focus == msg.hwnd || TopLevelOf(focus) != TopLevelOf(msg.hwnd)) return msg.hwnd;
    DEBUG_SAY(Input, "%s for %#x goes to the focus, %#x", InputName(msg.message, msg.wParam).c_str(), msg.hwnd.value, focus.value);
    return focus;
}

std::optional<std::uint64_t> NextTimerDeadline() {
    const auto& timers = state().timers;
    if (timers.empty()) return std::nullopt;
    return std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; })->due;
}

}  // namespace

bool Enqueue(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool userInput, std::string text) {
    if (hwnd && !IsWindow(hwnd)) return false;
    state().queue.push_back(QueuedMessage{MSG{hwnd, msg, wParam, lParam, GetTickCount()}, userInput, std::move(text)});
    return true;
}

const std::string& DeliveredText() { return g_deliveredText; }

}  // namespace win::core

using namespace win::core;

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    if (!w || !w->proc) return 0;
    return w->proc(hWnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Enqueue(hWnd, msg, wParam, lParam, false) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    state().quitPosted = true;
    state().quitCode = exitCode;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    auto& s = state();
    for (;;) {
        win::core::TakeSignal();
        if (s.quitPosted) {
            s.quitPosted = false;
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, GetTickCount()};
            return FALSE;
        }
        if (!s.queue.empty()) {
            QueuedMessage taken = std::move(s.queue.front());
            s.queue.pop_front();
            if (taken.userInput) taken.msg.hwnd = KeyTarget(taken.msg);
            if (taken.userInput && !CanTakeInput(taken.msg.hwnd)) {
                // A modal loop, or the window's end, came first.
                DEBUG_SAY(Input, "%s for %#x dropped when taken: %s", InputName(taken.msg.message, taken.msg.wParam).c_str(),
                          taken.msg.hwnd.value, WhyNoInput(taken.msg.hwnd).c_str());
                continue;
            }
            g_deliveredText = std::move(taken.text);
            *msg = taken.msg;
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

// A timer's procedure is the one given to SetTimer, looked up again: a WM_TIMER anyone
// may post carries no address to call.
LRESULT DispatchMessageA(const MSG* msg) {
    if (DispatchInput(*msg)) return 0;
    if (msg->message == WM_TIMER) {
        const auto& timers = state().timers;
        const auto timer = std::find_if(timers.begin(), timers.end(),
                                        [&](const Timer& t) { return t.hwnd == msg->hwnd && t.id == msg->wParam; });
        if (timer != timers.end() && timer->proc) {
            timer->proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
            return 0;
        }
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
