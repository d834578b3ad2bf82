// How much a connection moved since the idle rule last looked, from its running totals.
#pragma once

#include "win/win32.h"

// The bytes moved from the running total `before` to the running total `now`, as a 32-bit
// difference. A total that went down (a new connection, the counters started again) moved
// from zero.
DWORD TrafficFigure(DWORD before, DWORD now);
