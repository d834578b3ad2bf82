// The tray's context menu: one popup, "TRAY", whose items are the menu shown.
#include "res/Menus.h"

#include "res/resource.h"

namespace {

const win::MenuItemTemplate kTrayItems[] = {
    {"Show", ID_SHOW, {}},
    {"Dial/Hang", ID_DIAL_HANG, {}},
    {"Options", ID_OPTIONS, {}},
    {nullptr, 0, {}},
    {"Exit", IDCANCEL, {}},
};

const win::MenuItemTemplate kTrayMenu[] = {
    {"TRAY", 0, kTrayItems},
};

}  // namespace

const win::MenuResource kMenus[1] = {{IDR_TRAY, kTrayMenu}};
