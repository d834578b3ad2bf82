// Default processing of the messages every window takes: its text, the close box, painting
// and its icons.
#include <algorithm>
#include <cstring>

#include "Core.h"

using namespace win::core;

LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    if (!w) return 0;
    switch (msg) {
    case WM_SETTEXT: {
        // NOLINTNEXTLINE(performance-no-int-to-ptr) the message carries the text's address
        const std::string_view text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        // The same text again changes nothing a driver shows: it is not told, as a panel that
        // sets all its figures every second would otherwise have every one redrawn.
        if (w->text == text) return TRUE;
        w->text = text;
        Notify(hWnd, win::Change::Text);
        return TRUE;
    }
    case WM_GETTEXT: {
        const auto max = static_cast<std::size_t>(wParam);
        if (max == 0) return 0;
        const std::size_t n = std::min(w->text.size(), max - 1);
        // NOLINTNEXTLINE(performance-no-int-to-ptr) the message carries the buffer's address
        auto* const buffer = reinterpret_cast<char*>(lParam);
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        const HICON previous = slot;
        slot = HICON(static_cast<std::uint32_t>(lParam));
        Notify(hWnd, win::Change::Icon);
        return previous.value;
    }
    default: return 0;
    }
}
