// Which of Qt's platforms the desktop driver starts on. Qt ends the process (an abort, a
// core dump) when the platform it picks cannot start, with a message about reinstalling
// the application: a Wayland session without Qt's Wayland plugin (the package
// qt6-wayland) is the common case. So the choice is made before Qt's: the platforms this
// desktop offers whose plugins are installed, Qt's own pick first; and when there is none,
// a plain reason.
#pragma once

#include <string>
#include <variant>

namespace start {

struct PlatformSurroundings {
    const char* qpaPlatform = nullptr;     // QT_QPA_PLATFORM: the user's own choice, which stands
    const char* sessionType = nullptr;     // XDG_SESSION_TYPE
    const char* currentDesktop = nullptr;  // XDG_CURRENT_DESKTOP
    const char* display = nullptr;         // DISPLAY
    bool waylandSocket = false;            // WAYLAND_DISPLAY names a socket that is there
    bool xcbPlugin = false;                // Qt's platform plugins installed
    bool waylandPlugin = false;
};

// The platforms to try, in order, as QT_QPA_PLATFORM takes them ("wayland;xcb"); empty
// when the user's own choice stands. Or why no platform can start, for standard error.
struct NoPlatform {
    std::string reason;
};
std::variant<std::string, NoPlatform> ChoosePlatform(const PlatformSurroundings& around);

PlatformSurroundings CurrentPlatformSurroundings();

}  // namespace start
