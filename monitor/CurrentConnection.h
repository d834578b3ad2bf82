// The connection the monitor last found up: set by each sampling run that finds one,
// never cleared, read only to hang up.
#pragma once

#include "ras/ras.h"

extern HRASCONN g_hCurrentConnection;
