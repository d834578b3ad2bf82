// The module's one entry point; everything else in it is hidden (TextModule.map).
#include "tui/TextModule.h"

#include <utility>

#include "tui/CursesTerminal.h"

extern "C" __attribute__((visibility("default"))) win::Display* telvarin_text_open_display() {
    auto terminal = tuidriver::OpenCursesTerminal();
    if (!terminal) return nullptr;
    return new tuidriver::TuiDisplay(std::move(terminal));
}
