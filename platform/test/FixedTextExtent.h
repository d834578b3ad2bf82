// How large a text is on a screen of fixed character cells, as the displays of tests measure
// it: a cell a character, a line a row, lines broken at `wrapWidth` pixels when it is > 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "win/win32.h"

namespace testdriver {

inline POINT FixedTextExtent(const std::string& cp1251, int wrapWidth, POINT cell) {
    const std::size_t perLine = wrapWidth > 0 ? std::max<std::size_t>(static_cast<std::size_t>(wrapWidth / cell.x), 1) : 0;
    std::size_t widest = 0, lines = 0;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(cp1251.find('\n', start), cp1251.size());
        const std::size_t length = end - start;
        const std::size_t parts = perLine && length > perLine ? (length + perLine - 1) / perLine : 1;
        widest = std::max(widest, parts > 1 ? perLine : length);
        lines += parts;
        if (end == cp1251.size()) break;
        start = end + 1;
    }
    return POINT{static_cast<LONG>(widest) * cell.x, static_cast<LONG>(lines) * cell.y};
}

}  // namespace testdriver
