// The program's icon resource.
#pragma once

#include "resources.h"

extern const win::IconResource kIcons[1];
