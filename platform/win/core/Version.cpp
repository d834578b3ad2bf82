// The platform's version, as programs that need a notification area ask for it.
#include "win/win32.h"

// 6.2: a desktop with a notification area that takes icons, tooltips and callbacks.
DWORD GetVersion() { return 0x0206; }
