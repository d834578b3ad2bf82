// The message pump, and the one modal loop that dialogs, message boxes and popup menus
// run in.
#include "Core.h"
#include "debug/DebugChannels.h"
#include "win/modal.h"

using namespace win::core;

namespace win {

bool PumpMessage() {
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    const bool keyboard = msg.message == WM_KEYDOWN || msg.message == WM_CHAR;
    if (keyboard) {
        const HWND top = TopLevelOf(msg.hwnd);
        if (const Window* t = Find(top); t && t->dialog)
            if (IsDialogMessageA(top, &msg)) return true;
    }
    DispatchMessageA(&msg);
    return true;
}

void RunModal(HWND owner, HWND modal, const std::function<bool()>& ended) {
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (owner) DEBUG_SAY(Focus, "modal %#x begins over %#x%s", modal.value, owner.value, disableOwner ? ", which it disables" : "");
    else DEBUG_SAY(Focus, "modal %#x begins, owned by no window", modal.value);
    if (disableOwner) EnableWindow(owner, FALSE);
    if (IsWindow(modal) && !ended() && !IsWindowVisible(modal)) ShowWindow(modal, SW_SHOWNORMAL);

    while (!ended() && (!modal || IsWindow(modal)))
        if (!PumpMessage()) break;

    DEBUG_SAY(Focus, "modal %#x ends", modal.value);
    if (disableOwner) EnableWindow(owner, TRUE);
    if (IsWindow(modal)) ShowWindow(modal, SW_HIDE);  // activation falls back to the owner
    // A loop with no window of its own (a menu) leaves its owner active: give it its focus back.
    if (owner && GetActiveWindow() == owner && !GetFocus()) RestoreFocus(owner);
}

INT_PTR RunModalDialog(HWND owner, HWND dialog) {
    RunModal(owner, dialog, [dialog] { return DialogHasEnded(dialog); });
    return DialogHasEnded(dialog) ? Existing(dialog).dialog->endResult : -1;
}

}  // namespace win
