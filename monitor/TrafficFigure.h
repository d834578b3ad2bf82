// How much a connection moved over the idle rule's window, from the traffic history.
#pragma once

#include "monitor/TrafficHistory.h"

// The bytes moved over `considered` newest entries, scaled to `windowMinutes` minutes.
DWORD TrafficFigure(const TrafficHistory& history, int considered, std::int32_t windowMinutes);
