// The dialog templates of the program.
#pragma once

#include <span>

#include "win/resources.h"

extern const win::DialogTemplate kDialogTemplates[3];
