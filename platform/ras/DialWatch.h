// Who is told when a dial starts and ends: the program waits on the dial, and its windows
// neither repaint nor take input meanwhile; the desktop driver shows a busy pointer, and
// both drivers keep the keys typed for after. Not part of the client's interface: the
// executable's, which knows its display.
#pragma once

#include <functional>

#include "ras/RasExport.h"

namespace ras {

// `dialing` true as RasDialA begins, false as it returns. Null stops the telling.
RAS_EXPORT void WatchDials(std::function<void(bool dialing)> watcher);

}  // namespace ras
