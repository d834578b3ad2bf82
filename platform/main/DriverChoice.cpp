/*
 * Takes one snapshot of the environment and terminal state, then derives both the driver choice
 * and the refusal text from it. The caller passes the same Surroundings to ChooseDriver and, on
 * None, to NoDriverReason, so message and decision agree.
 */
#include "main/DriverChoice.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace start {

namespace {
// An empty variable counts as unset, so DISPLAY="" does not select Qt.
bool Set(const char* value) { return value && *value; }
}  // namespace

Driver ChooseDriver(const Surroundings& around) {
    if (Set(around.forced)) {
        if (std::strcmp(around.forced, "qt") == 0) return Driver::Qt;
        // A forced driver has no fallback: text without a terminal gives None even when DISPLAY is
        // set.
        if (std::strcmp(around.forced, "text") == 0) return around.terminal ? Driver::Text : Driver::None;
        return Driver::None;
    }
    if (Set(around.display) || Set(around.wayland)) return Driver::Qt;
    return around.terminal ? Driver::Text : Driver::None;
}

Surroundings CurrentSurroundings() {
    return Surroundings{std::getenv("TELVARIN_DISPLAY"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                        isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1};
}

const char* NoDriverReason(const Surroundings& around) {
    if (ChooseDriver(around) != Driver::None) return nullptr;
    if (Set(around.forced) && std::strcmp(around.forced, "qt") != 0 && std::strcmp(around.forced, "text") != 0)
        return "telvarin: TELVARIN_DISPLAY must be qt or text\n";
    // Only text can remain here, since a forced qt never yields None.
    if (Set(around.forced)) return "telvarin: TELVARIN_DISPLAY=text, but standard input and output are not a terminal\n";
    return "telvarin: cannot start: no desktop (DISPLAY and WAYLAND_DISPLAY are unset) and standard input and "
           "output are not a terminal\n";
}

}  // namespace start
