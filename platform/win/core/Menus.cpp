// Menus: built from the program's resources, each popup a menu of its own. A popup is
// shown by the driver while the one modal loop runs; the command chosen reaches the owner
// as a posted WM_COMMAND once the loop has ended.
#include <optional>
#include <span>

#include "Core.h"
#include "win/modal.h"

using namespace win::core;

namespace {

struct MenuItem {
    std::string text;  // Windows-1251
    UINT command;
    HMENU popup;  // the popup this item opens; null for a command or a separator
    bool separator;
};

struct Menu {
    std::vector<MenuItem> items;
    int defaultPosition = -1;
};

// The menu a popup loop waits on, and how it ended.
struct Tracking {
    HMENU menu;
    bool ended = false;
    UINT chosen = 0;
};

struct MenuTable {
    HandleTable<HMENU, Menu> menus;
    std::optional<Tracking> tracking;
};

MenuTable& table() {
    static MenuTable t;
    return t;
}

HMENU Build(std::span<const win::MenuItemTemplate> items) {
    Menu menu;
    for (const win::MenuItemTemplate& item : items) {
        const HMENU popup = item.popup.empty() ? HMENU(nullptr) : Build(item.popup);
        menu.items.push_back(MenuItem{item.text ? item.text : "", item.command, popup, item.text == nullptr});
    }
    return table().menus.Add(std::move(menu));
}

const MenuItem* ItemAt(HMENU menu, int position) {
    Menu* m = table().menus.Find(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
    return &m->items[static_cast<std::size_t>(position)];
}

}  // namespace

namespace win::core {

std::size_t MenuCount() { return table().menus.Size(); }

void EndMenuTracking(HMENU menu, UINT command) {
    auto& tracking = table().tracking;
    if (!tracking || tracking->menu != menu || tracking->ended) return;  // a late or stray report
    tracking->ended = true;
    tracking->chosen = command;
}

}  // namespace win::core

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
    const win::MenuResource* resource = FindMenuResource(name);
    return resource ? Build(resource->items) : HMENU(nullptr);
}

HMENU GetSubMenu(HMENU menu, int position) {
    const MenuItem* item = ItemAt(menu, position);
    return item ? item->popup : HMENU(nullptr);
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    Menu* m = table().menus.Find(menu);
    if (!m || !byPosition) return FALSE;
    if (item == 0xFFFFFFFF) {
        m->defaultPosition = -1;
        return TRUE;
    }
    const MenuItem* target = ItemAt(menu, static_cast<int>(item));
    if (!target || target->separator) return FALSE;
    m->defaultPosition = static_cast<int>(item);
    return TRUE;
}

UINT GetMenuItemID(HMENU menu, int position) {
    const MenuItem* item = ItemAt(menu, position);
    if (!item || item->popup) return 0xFFFFFFFF;
    return item->separator ? 0 : item->command;
}

// A popup goes with the menu it lies in.
BOOL DestroyMenu(HMENU menu) {
    Menu* m = table().menus.Find(menu);
    if (!m) return FALSE;
    const std::vector<MenuItem> items = m->items;
    table().menus.Remove(menu);
    for (const MenuItem& item : items)
        if (item.popup) DestroyMenu(item.popup);
    // A popup destroyed on its own leaves no dangling item in the menu it lay in.
    table().menus.ForEach([menu](HMENU, Menu& other) {
        for (MenuItem& item : other.items)
            if (item.popup == menu) item.popup = nullptr;
    });
    return TRUE;
}

// One popup at a time. The owner is held by the modal loop while the menu is open.
BOOL TrackPopupMenu(HMENU menu, UINT /*flags*/, int x, int y, int, HWND owner, const RECT*) {
    Menu* m = table().menus.Find(menu);
    if (!m || !IsWindow(owner) || table().tracking) return FALSE;

    win::MenuView view{menu, owner, POINT{x, y}, {}};
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& item = m->items[i];
        view.items.push_back(win::MenuItemView{item.text, item.separator ? 0 : item.command, item.separator,
                                               static_cast<int>(i) == m->defaultPosition});
    }
    table().tracking = Tracking{menu};
    win::CurrentDisplay().ShowMenu(view);
    win::RunModal(owner, nullptr, [] { return table().tracking->ended; });

    assert(table().tracking && "the menu tracked is this call's until its loop ends");
    const Tracking ended = *table().tracking;
    table().tracking.reset();
    if (!ended.ended) win::CurrentDisplay().CloseMenu(menu);  // the quit message ended the loop
    if (ended.chosen) PostMessageA(owner, WM_COMMAND, ended.chosen, 0);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = win::CurrentDisplay().CursorPosition();
    return TRUE;
}
