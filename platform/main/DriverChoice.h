// Which display driver the telvarin executable runs on.
#pragma once

namespace start {

enum class Driver { Qt, Text, None };

// TELVARIN_DISPLAY=qt|text forces one; otherwise Qt where a desktop is reachable (DISPLAY
// or WAYLAND_DISPLAY set), the text driver where standard input and output are a
// terminal, and none elsewhere.
struct Surroundings {
    const char* forced;   // TELVARIN_DISPLAY
    const char* display;  // DISPLAY
    const char* wayland;  // WAYLAND_DISPLAY
    bool terminal;        // standard input and output are terminals
};
Driver ChooseDriver(const Surroundings& around);
Surroundings CurrentSurroundings();

// The exit status when no driver can run: neither 0 nor the program's own fatal 1.
inline constexpr int kNoDisplayStatus = 3;
// Why Telvarin cannot start, for standard error; null when it can.
const char* NoDriverReason(const Surroundings& around);

}  // namespace start
