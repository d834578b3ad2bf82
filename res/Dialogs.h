// The dialog templates of the program.
#pragma once

#include <span>

#include "resources.h"

extern const win::DialogTemplate kDialogTemplates[2];
