#include "monitor/TrafficFigure.h"

#include <limits>

// The entries are running totals, one a second, so the bytes moved between two neighbours
// are the newer less the older. A newer total below the older one means the counter
// started again (a new connection, or a run without statistics): it moved from zero.
// The sum covers the (considered - 1) seconds the entries span and is scaled to the
// window, so the figure reads as bytes per window whatever the history can hold. With one
// entry there is no span: the rule cannot tell idle from busy and must not hang up, so
// the figure is the largest there is. With none it is 0.
DWORD TrafficFigure(const TrafficHistory& history, int considered, std::int32_t windowMinutes) {
    constexpr DWORD kLargest = std::numeric_limits<DWORD>::max();
    if (considered <= 0) return 0;
    if (considered == 1) return kLargest;

    unsigned long long moved = 0;
    for (int k = 0; k + 1 < considered; ++k) {
        const DWORD newer = history.entries[k];
        const DWORD older = history.entries[k + 1];
        moved += newer >= older ? newer - older : newer;
    }
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(moved) * static_cast<unsigned>(windowMinutes) * 60u / static_cast<unsigned>(considered - 1);
    return scaled > kLargest ? kLargest : static_cast<DWORD>(scaled);
}
