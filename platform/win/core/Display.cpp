// The display driver in use.
#include <stdexcept>

#include "win/display.h"

namespace win {

namespace {
Display* g_display = nullptr;
}

void InstallDisplay(Display* display) { g_display = display; }

Display& CurrentDisplay() {
    if (!g_display) throw std::logic_error("no display driver is installed");
    return *g_display;
}

}  // namespace win
