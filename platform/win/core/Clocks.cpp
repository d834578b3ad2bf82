// The two clocks, both read through the display driver so tests can move them: ticks for
// timers, and the wall clock in seconds, which may be set back.
#include "Core.h"

DWORD GetTickCount() { return static_cast<DWORD>(win::CurrentDisplay().TickMilliseconds()); }

LONGLONG GetWallClockSeconds() { return win::CurrentDisplay().WallSeconds(); }
