// The notification area of the desktop's shell: icons that report mouse activity to
// their window. Declarations are our own.
#pragma once

#include "win/win32.h"

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_DELETE = 2;

inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);

// Adds an icon known by (hWnd, uID), or takes it away. Non-zero on success.
extern "C" BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);
