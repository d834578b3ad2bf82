// Modal loops pump the one queue, so every window's timers keep running inside them.
#pragma once

#include <functional>

#include "win/win32.h"

namespace win {

// Takes one message and routes it: keys and characters to the dialog they belong to,
// everything else to its window. False when the quit message was taken (it is posted
// again, so that every loop it passes through ends).
bool PumpMessage();

// The one modal loop of dialogs, message boxes and popup menus. The owner, when there is
// one and it is enabled, is disabled; the modal window, when there is one and it has not
// already ended, is shown; the queue is pumped until `ended` answers true, the modal
// window is gone, or the quit message comes. Then the owner is enabled again and the
// modal window hidden, so that activation goes back to the owner and with it the focus
// the owner remembers.
void RunModal(HWND owner, HWND modal, const std::function<bool()>& ended);

// RunModal for a dialog or message box, until EndDialog ends it. Answers the result given
// to EndDialog, or -1 when the loop ended without it.
INT_PTR RunModalDialog(HWND owner, HWND dialog);

}  // namespace win
