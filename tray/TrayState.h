// What the process keeps of the tray between hides.
#pragma once

#include "win/win32.h"

// The icon's 16 x 16 image, loaded at the first hide and kept for the process.
extern HICON g_hTrayImage;
