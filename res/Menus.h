// The program's menu.
#pragma once

#include "win/resources.h"

extern const win::MenuResource kMenus[1];
