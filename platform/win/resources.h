// Compiled resources: dialog templates, icons and menus, as the program's res/
// declares them and the window system reads them.
#pragma once

#include <cstdint>
#include <span>

#include "win/win32.h"

namespace win {

enum class ControlClass { Button, Edit, Static };

inline constexpr WORD kNoId = 0xFFFF;  // a control without a number of its own

struct DialogItemTemplate {
    WORD id;
    ControlClass controlClass;
    const char* text;  // Windows-1251
    short x, y, cx, cy;  // dialog units
    DWORD style;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    WORD id;
    const char* caption;  // Windows-1251
    short x, y, cx, cy;  // dialog units
    DWORD style;
    DWORD exStyle;
    const char* fontFace;
    WORD pointSize;
    std::span<const DialogItemTemplate> items;  // template order, which is the tab order
};

// One image of an icon: rows of palette indices written as hex digits, '.' for transparent.
struct IconImage {
    int width;
    int height;
    const std::uint32_t* palette;  // 16 colours, 0xRRGGBB
    const char* const* rows;
};

struct IconResource {
    WORD id;
    std::span<const IconImage> images;
};

struct MenuItemTemplate {
    const char* text;  // Windows-1251; null for a separator
    WORD command;
    std::span<const MenuItemTemplate> popup;  // the items of a popup; empty for a command
};

struct MenuResource {
    WORD id;
    std::span<const MenuItemTemplate> items;
};

struct ResourceSet {
    std::span<const DialogTemplate> dialogs;
    std::span<const IconResource> icons;
    std::span<const MenuResource> menus;
};

// The executable's own resources (GetModuleHandleA(nullptr)). Every executable defines
// them (the program in its res/); one that does not, does not link.
extern const ResourceSet kProgramResources;

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);

}  // namespace win
