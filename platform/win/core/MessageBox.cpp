// Message boxes: a caption, a message, an icon and an OK button, in a modal loop of
// their own. An owner, when there is one, is disabled while the box is open.
#include "Core.h"
#include "modal.h"

using namespace win::core;

namespace {

INT_PTR BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM) {
    // With only an OK button, Escape and the close box answer OK as well.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(box, IDOK);
        return TRUE;
    }
    return FALSE;
}

RECT CentredOnWorkArea() {
    const RECT area = win::CurrentDisplay().WorkArea();
    const LONG x = (area.left + area.right) / 2, y = (area.top + area.bottom) / 2;
    return {x, y, x, y};  // the driver gives the box its size around this point
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const HWND box = CreateWindowEntry(win::WindowKind::MessageBox, DialogWindowProc, nullptr, owner, 0,
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                                       caption ? caption : "Error", CentredOnWorkArea());
    Window* b = Find(box);
    b->dialogProc = BoxProc;
    b->boxText = text ? text : "";
    b->boxStyle = type;
    CreateWindowEntry(win::WindowKind::Button, ButtonProc, box, nullptr, IDOK,
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", RECT{});
    Notify(box, win::Change::Created);

    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOWNORMAL);
    SetFocus(GetDlgItem(box, IDOK));

    while (IsWindow(box) && !Find(box)->ended)
        if (!win::PumpMessage()) break;

    const INT_PTR result = IsWindow(box) && Find(box)->ended ? Find(box)->endResult : IDOK;
    if (disableOwner) EnableWindow(owner, TRUE);
    DestroyWindow(box);
    return static_cast<int>(result);
}
