// The text driver as a module of its own (libtelvarin-text.so), which the telvarin executable
// loads only when it runs in a terminal: a process on a desktop maps neither the driver nor
// ncurses. The module offers this one symbol. Its calls into the window-system core go to
// the executable's core, the process's only one, which exports for it what it calls
// (platform/main/TextModuleCore.list).
#pragma once

namespace win {
class Display;
}  // namespace win

extern "C" {
// Takes the terminal and answers the text display over it, for win::InstallDisplay; null
// when standard input and output are no terminal ncurses can drive. The display is never
// destroyed (the core may tell it of windows while the process ends); the terminal is given
// back when the process ends, however it ends.
win::Display* telvarin_text_open_display();
}

namespace tuidriver {
// The entry point's name, for dlsym.
inline constexpr char kModuleEntry[] = "telvarin_text_open_display";
}  // namespace tuidriver
