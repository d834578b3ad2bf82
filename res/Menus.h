// The program's menu and string table.
#pragma once

#include "win/resources.h"

extern const win::MenuResource kMenus[1];
extern const win::StringResource kStrings[4];
