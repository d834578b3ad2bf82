// The program's icon resource.
#pragma once

#include "win/resources.h"

extern const win::IconResource kIcons[1];
