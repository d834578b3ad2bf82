// The notification area's icons, keyed by window and identifier. The driver shows them;
// mouse activity over one comes back as its window's callback message, and the area going
// away or starting as a notice to every top-level window.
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

// The area that held the icons is not there any more: none of them is shown, and every
// top-level window, hidden ones too, hears of it by the notice's registered message.
void AreaChanged(LPCSTR notice) {
    std::vector<TrayIcon> lost;
    lost.swap(icons());
    for (const TrayIcon& icon : lost) win::CurrentDisplay().RemoveTrayIcon(icon.view.window, icon.view.id);
    const UINT message = RegisterWindowMessageA(notice);
    for (HWND window : win::TopLevelWindows()) PostMessageA(window, message, 0, 0);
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

// Windows' shell says nothing when its area goes; the desktops here do (the tray manager's
// selection loses its owner, the StatusNotifierWatcher leaves the bus), and so does this one.
void NotificationAreaGone() { AreaChanged("TaskbarDestroyed"); }

void NotificationAreaStarted() { AreaChanged("TaskbarCreated"); }

}  // namespace win::input
