// The shell's one operation on the notification area, over the core's table of icons.
#include <cstring>

#include "shell/shellapi.h"
#include "shell/observe.h"
#include "win/tray.h"

namespace {

std::function<void(DWORD, const NOTIFYICONDATAA&, BOOL)>& observer() {
    static std::function<void(DWORD, const NOTIFYICONDATAA&, BOOL)> f;
    return f;
}

BOOL NotifyIcon(DWORD message, const NOTIFYICONDATAA& data) {
    switch (message) {
    case NIM_ADD: {
        if (!IsWindow(data.hWnd)) return FALSE;
        // Only what the flags name is taken; the tip may fill its field without a zero.
        win::TrayIconView icon{data.hWnd, data.uID, nullptr, {}};
        if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
        if (data.uFlags & NIF_TIP) icon.tip.assign(data.szTip, strnlen(data.szTip, sizeof data.szTip));
        return win::tray::Add(icon, (data.uFlags & NIF_MESSAGE) ? data.uCallbackMessage : 0) ? TRUE : FALSE;
    }
    case NIM_DELETE: return win::tray::Remove(data.hWnd, data.uID) ? TRUE : FALSE;
    default: return FALSE;
    }
}

}  // namespace

namespace shell {

void ObserveNotifyIcon(std::function<void(DWORD, const NOTIFYICONDATAA&, BOOL)> observe) { observer() = std::move(observe); }

}  // namespace shell

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    if (!data || data->cbSize != sizeof(NOTIFYICONDATAA)) return FALSE;
    const BOOL result = NotifyIcon(message, *data);
    if (observer()) observer()(message, *data, result);
    return result;
}
