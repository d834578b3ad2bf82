// Message boxes: dialogs the core builds from a template of its own (an icon, the message,
// an OK button), laid out around the message as the driver measures it, and run in the
// modal loop as every dialog is. An owner, when there is one, is disabled while it is open.
#include <algorithm>
#include <string>
#include <vector>

#include "Core.h"
#include "win/modal.h"

using namespace win::core;

namespace {

// Dialog units of the box's font.
constexpr int kMargin = 8;            // around the contents, and between the message and the button
constexpr POINT kIcon{12, 11};        // square at the classic dialog font's base units
constexpr int kIconGap = 4;           // between the icon and the message
constexpr int kCaptionRoom = 28;      // beside the caption: its close box
constexpr int kButtonPadding = 16;    // beside the button's text
constexpr int kButtonWidth = 32;      // at least
constexpr int kButtonTextMargin = 3;  // above and below the button's text, together
constexpr int kWidestShare = 9;       // tenths of the work area's width the box may take

INT_PTR BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM) {
    // With only an OK button, Escape and the close box answer OK as well.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(box, IDOK);
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

WORD IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONINFORMATION: return IDI_ASTERISK;
    default: return 0;
    }
}

// Where the box goes, centred on the work area, and its controls in its client area.
struct Layout {
    RECT box;
    RECT icon;
    RECT text;
    RECT button;
    bool oneLine;  // the message fits on one line as it is written
};

Layout LayOut(const std::string& text, const std::string& caption, bool icon) {
    win::Display& display = win::CurrentDisplay();
    const POINT base = display.DialogBaseUnits("", 0);
    const RECT work = display.WorkArea();
    const auto across = [base](int units) { return PixelsAcross(base, units); };
    const auto down = [base](int units) { return PixelsDown(base, units); };
    const int margin = across(kMargin), marginDown = down(kMargin);
    const int iconWidth = icon ? across(kIcon.x) : 0, iconHeight = icon ? down(kIcon.y) : 0;
    const int textLeft = margin + (icon ? iconWidth + across(kIconGap) : 0);

    Layout layout{};
    // On one line as it is written, unless the screen is too narrow for it.
    const int widest = std::max((work.right - work.left) * kWidestShare / 10 - textLeft - margin, across(kButtonWidth));
    POINT textSize = display.TextExtent("", 0, text, 0);
    layout.oneLine = textSize.x <= widest;
    if (!layout.oneLine) textSize = display.TextExtent("", 0, text, widest);

    const POINT okSize = display.TextExtent("", 0, "OK", 0);
    const int buttonWidth = std::max(okSize.x + across(kButtonPadding), across(kButtonWidth));
    const int buttonHeight = okSize.y + down(kButtonTextMargin);
    const int captionWidth = display.TextExtent("", 0, caption, 0).x + across(kCaptionRoom);

    const int width = std::max({textLeft + textSize.x + margin, buttonWidth + 2 * margin, captionWidth});
    const int contents = std::max(textSize.y, iconHeight);
    const int buttonTop = marginDown + contents + marginDown;
    const int height = buttonTop + buttonHeight + marginDown;

    // Centred; an odd pixel falls before the centre.
    const LONG x = (work.left + work.right) / 2 - (width + 1) / 2, y = (work.top + work.bottom) / 2 - (height + 1) / 2;
    layout.box = RECT{x, y, x + width, y + height};
    layout.icon = RECT{margin, marginDown, margin + iconWidth, marginDown + iconHeight};
    layout.text = RECT{textLeft, marginDown, textLeft + textSize.x, marginDown + textSize.y};
    const int buttonLeft = (width - buttonWidth) / 2;
    layout.button = RECT{buttonLeft, buttonTop, buttonLeft + buttonWidth, buttonTop + buttonHeight};
    return layout;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string message = text ? text : "";
    const std::string title = caption ? caption : "Error";
    const WORD icon = IconFor(type);
    const Layout layout = LayOut(message, title, icon != 0);

    const std::string iconName = "#" + std::to_string(icon);
    const DWORD textStyle = WS_VISIBLE | SS_NOPREFIX | (layout.oneLine ? SS_LEFTNOWORDWRAP : SS_LEFT);
    std::vector<win::DialogItemTemplate> items;
    if (icon) items.push_back({win::kNoId, win::ControlClass::Static, iconName.c_str(), 0, 0, 0, 0, WS_VISIBLE | SS_ICON});
    items.push_back({win::kNoId, win::ControlClass::Static, message.c_str(), 0, 0, 0, 0, textStyle});
    items.push_back({IDOK, win::ControlClass::Button, "OK", 0, 0, 0, 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON});
    const win::DialogTemplate box{0, title.c_str(), 0, 0, 0, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                  WS_EX_DLGMODALFRAME, "", 0, items};
    const HWND hwnd = CreateDialogFromTemplate(&box, owner, BoxProc, 0, true);
    const Window* made = Find(hwnd);
    if (!made) return 0;

    // The measured places, before the box is first shown.
    const auto place = [](HWND window, const RECT& r) {
        MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    };
    place(hwnd, layout.box);
    const std::vector<HWND> controls = made->children;
    const RECT* rects[] = {icon ? &layout.icon : nullptr, &layout.text, &layout.button};
    std::size_t next = 0;
    for (const RECT* r : rects)
        if (r && next < controls.size()) place(controls[next++], *r);

    // Shown and activated by the loop: the focus goes to its first tab stop, OK.
    const INT_PTR result = win::RunModalDialog(owner, hwnd);
    DestroyWindow(hwnd);
    return result == -1 ? IDOK : static_cast<int>(result);
}
