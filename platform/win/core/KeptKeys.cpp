// Which keys a control keeps for itself, as its answer to WM_GETDLGCODE says: the one rule
// the dialog manager follows before it takes a key, and that a driver asks about before it
// lets its toolkit act on one.
#include "Core.h"

namespace win::core {

// Only controls are asked: a dialog's own answer would be its program's procedure's, which
// has no say over the keys of the dialog manager.
LRESULT DialogCodeOf(HWND control) {
    const Window* w = Find(control);
    return w && w->parent ? SendMessageA(control, WM_GETDLGCODE, 0, 0) : 0;
}

KeptKeys KeptKeysOf(LRESULT dialogCode) {
    return KeptKeys{(dialogCode & DLGC_WANTARROWS) != 0, (dialogCode & DLGC_WANTCHARS) != 0};
}

}  // namespace win::core

namespace win {

bool KeptKeys::Keeps(UINT virtualKey) const {
    switch (virtualKey) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return arrows;
    case VK_SPACE:
    case VK_BACK: return characters;
    default: return false;  // Tab, Enter and Escape are the dialog manager's
    }
}

KeptKeys KeysKeptBy(HWND control) { return core::KeptKeysOf(core::DialogCodeOf(control)); }

}  // namespace win
