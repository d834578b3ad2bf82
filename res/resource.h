// Numbers of the program's resources, controls and commands.
#pragma once

#include "win/win32.h"

inline constexpr WORD IDD_TELVARIN_DIALOG = 102;
inline constexpr WORD IDR_MAINFRAME = 128;
inline constexpr WORD IDD_SETTINGS = 130;
inline constexpr WORD IDD_DIAL = 131;
inline constexpr WORD IDR_TRAY = 132;  // the tray icon's identifier and its context menu

// Main window
inline constexpr int IDC_REFRESH = 1000;  // the hidden "Button1": one sampling run
inline constexpr int IDC_NAME = 1001;
inline constexpr int IDC_SENT = 1002;
inline constexpr int IDC_MINUTES = 1003;
inline constexpr int IDC_COMPRESSION_IN = 1004;
inline constexpr int IDC_COMPRESSION_OUT = 1005;
inline constexpr int IDC_RECEIVED = 1006;
inline constexpr int IDC_SPEED = 1007;
inline constexpr int IDC_DISCONNECT = 1008;
inline constexpr int IDC_SETTINGS = 1015;
inline constexpr int IDC_COST = 1016;
inline constexpr int IDC_ABOUT = 1018;
inline constexpr int IDC_OPEN_DIAL = 1023;
inline constexpr int IDC_HIDE = 1024;

// Settings dialog
inline constexpr int IDC_IDLE_RULE = 1012;
inline constexpr int IDC_IDLE_THRESHOLD = 1013;
inline constexpr int IDC_IDLE_WINDOW = 1014;
inline constexpr int IDC_COST_PER_MINUTE = 1017;

// Dial dialog
inline constexpr int IDC_PHONE = 1019;
inline constexpr int IDC_LOGIN = 1020;
inline constexpr int IDC_DIAL = 1022;
inline constexpr int IDC_PASSWORD = 1025;
inline constexpr int IDC_TONE = 1026;  // first of the dial-mode group
inline constexpr int IDC_PULSE = 1027;
inline constexpr int IDC_PROVIDER = 1029;

// Tray menu
inline constexpr int ID_SHOW = 32771;
inline constexpr int ID_DIAL_HANG = 32772;
inline constexpr int ID_OPTIONS = 32773;
