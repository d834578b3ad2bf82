// What the process keeps of the tray between hides.
#pragma once

#include "win/win32.h"

// Set once an icon has been added; from then on hiding puts that icon back.
extern BOOL g_bTrayIconCreated;
// The icon's 16 x 16 image, loaded at the first hide and kept for the process.
extern HICON g_hTrayImage;
