// The two clocks, both read through the display driver so tests can move them: ticks for
// timers, and the wall clock in seconds, which may be set back. A driver on a real machine
// reads the machine's.
#include <chrono>

#include "Core.h"

std::uint64_t win::Display::TickMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::int64_t win::Display::WallSeconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

DWORD GetTickCount() { return static_cast<DWORD>(win::CurrentDisplay().TickMilliseconds()); }

LONGLONG GetWallClockSeconds() { return win::CurrentDisplay().WallSeconds(); }
