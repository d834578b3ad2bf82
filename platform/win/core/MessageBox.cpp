// Message boxes: a caption, a message, an icon and an OK button, in the modal loop. An
// owner, when there is one, is disabled while the box is open.
#include "Core.h"
#include "win/modal.h"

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
    if (!box) return 0;
    Window* b = Find(box);
    b->dialog.emplace();
    b->dialog->proc = BoxProc;
    b->dialog->boxText = text ? text : "";
    b->dialog->boxStyle = type;
    CreateWindowEntry(win::WindowKind::Button, ButtonProc, box, nullptr, IDOK,
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", RECT{});
    Notify(box, win::Change::Created);

    // Shown and activated by the loop: the focus goes to its first tab stop, OK.
    const INT_PTR result = win::RunModalDialog(owner, box);
    DestroyWindow(box);
    return result == -1 ? IDOK : static_cast<int>(result);
}
