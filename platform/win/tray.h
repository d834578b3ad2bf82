// The notification area's icons as the core keeps them, keyed by window and identifier,
// for the shell's one operation.
#pragma once

#include "win/display.h"

namespace win::tray {

// False when an icon with that key is already there, or the driver refuses it.
bool Add(const TrayIconView& icon, UINT callbackMessage);
// False when there is no such icon. Works after its window is gone.
bool Remove(HWND window, UINT id);

}  // namespace win::tray
