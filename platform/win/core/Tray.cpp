// The notification area's icons, keyed by window and identifier. The driver shows them;
// mouse activity over one comes back as its window's callback message.
#include <algorithm>

#include "Core.h"
#include "win/tray.h"

using namespace win::core;

namespace {

struct TrayIcon {
    win::TrayIconView view;
    UINT callbackMessage;
};

std::vector<TrayIcon>& icons() {
    static std::vector<TrayIcon> all;
    return all;
}

auto Named(HWND window, UINT id) {
    return std::find_if(icons().begin(), icons().end(),
                        [&](const TrayIcon& icon) { return icon.view.window == window && icon.view.id == id; });
}

}  // namespace

namespace win::core {

std::size_t TrayIconCount() { return icons().size(); }

}  // namespace win::core

namespace win {

std::vector<TrayIconView> TrayIcons() {
    std::vector<TrayIconView> views;
    for (const TrayIcon& icon : icons()) views.push_back(icon.view);
    return views;
}

}  // namespace win

namespace win::tray {

bool Add(const TrayIconView& icon, UINT callbackMessage) {
    if (Named(icon.window, icon.id) != icons().end()) return false;
    if (!CurrentDisplay().AddTrayIcon(icon)) return false;
    icons().push_back(TrayIcon{icon, callbackMessage});
    return true;
}

bool Remove(HWND window, UINT id) {
    const auto found = Named(window, id);
    if (found == icons().end()) return false;
    icons().erase(found);
    CurrentDisplay().RemoveTrayIcon(window, id);
    return true;
}

}  // namespace win::tray

namespace win::input {

// An icon without a callback message, or whose window has gone, reports nothing.
bool TrayEvent(HWND window, UINT id, UINT mouseMessage) {
    const auto found = Named(window, id);
    if (found == icons().end() || !found->callbackMessage) return false;
    return PostMessageA(window, found->callbackMessage, id, mouseMessage) != FALSE;
}

}  // namespace win::input
