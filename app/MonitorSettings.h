// The process-wide record of what the user set: the price per minute and the idle rule.
// Values are kept as typed and parsed at each use; nothing saves or loads them.
#pragma once

#include <cstdint>

struct MonitorSettingsRecord {
    char szCostPerMinute[12];  // kopecks per minute
    std::int32_t bIdleRule;    // 0 off, 1 on
    char szIdleWindow[12];     // minutes
    char szIdleThreshold[28];  // kilobytes
};

extern MonitorSettingsRecord MonitorSettings;

// A number taken from a text as atoi and atol take it: leading white space, one optional
// sign, then decimal digits up to the first other character, in 32 bits that wrap. A text
// without digits there gives 0; the parse never fails.
std::int32_t ParseNumber(const char* text);
