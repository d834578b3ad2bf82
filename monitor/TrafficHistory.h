// The running byte totals of the last 200 sampling runs, newest first.
#pragma once

#include <algorithm>
#include <array>

#include "win/win32.h"

struct TrafficHistory {
    static constexpr int kLength = 200;

    std::array<DWORD, kLength> entries{};  // entry 0 is the newest sample

    // Makes room for a new sample: every entry moves one older and the oldest is dropped.
    // Entry 0 keeps the previous sample until the run writes its own.
    void Age() { std::copy_backward(entries.begin(), entries.end() - 1, entries.end()); }
};
