// The terminal, through ncurses (wide characters). Taking it sets the terminal up for the
// driver; it is given back as it was when the process ends by any way the program has:
// return from main, ExitProcess (std::exit), a signal that ends it, or a crash. A terminal
// that has gone (hung up, closed) is neither read nor written again.
#pragma once

#include <memory>

#include "tui/TuiDisplay.h"

namespace tuidriver {

// Null when standard input and output are no terminal ncurses can drive.
std::unique_ptr<Terminal> OpenCursesTerminal();

}  // namespace tuidriver
