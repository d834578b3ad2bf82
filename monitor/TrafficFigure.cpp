/*
 * Measures traffic between idle checks: 500 then 800 gives 300; 500 then 200 gives 200.
 */
#include "monitor/TrafficFigure.h"

DWORD TrafficFigure(DWORD before, DWORD now) { return now >= before ? now - before : now; }
