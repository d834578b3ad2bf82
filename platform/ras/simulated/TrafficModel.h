// The traffic of someone browsing over the simulated line: a pure function of the
// connection's seed, its speed and how long it has been up, so every process computes the
// same counters from the shared state and nothing is written while the line is busy.
#pragma once

#include <cstdint>

#include "ras/RasExport.h"

namespace ras {

struct TrafficCounters {
    std::uint64_t received = 0;  // bytes
    std::uint64_t sent = 0;
    // Of the transfer in progress, or of the last one; both 0 before the first.
    std::uint32_t compressionRatioIn = 0;  // percent
    std::uint32_t compressionRatioOut = 0;
};

// Browsing is a run of episodes: a pause while the page is read (now and then a long one,
// away from the keyboard), then a page or a file comes down at the full line rate while
// the requests for it go up.
RAS_EXPORT TrafficCounters TrafficAt(std::uint64_t seed, std::uint32_t bps, std::int64_t elapsedMs);

}  // namespace ras
