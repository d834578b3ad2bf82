/*
 * Keeps one notification icon through a single NOTIFYICONDATAA record, which AddIcon fills and the
 * later shell calls reuse, changing only uFlags. Two flags carry the state: active alone means
 * shown, active and suspended means taken out with the record kept, and while not active the other
 * methods make no shell call, so AddIcon has to succeed first. Mouse events come back through
 * OnTrayEvent, where the record's uID is both the filter and the menu's resource number.
 */
#include "tray/TrayIcon.h"

#include <cstring>

#include "text/field.h"

IMPLEMENT_DYNAMIC(CTrayIcon, CObject)

CTrayIcon::CTrayIcon() : m_bActive(FALSE), m_bSuspended(FALSE) { std::memset(&m_iconData, 0, sizeof m_iconData); }

CTrayIcon::~CTrayIcon() { DeleteIcon(); }

BOOL CTrayIcon::AddIcon(CWnd* pOwner, UINT uCallbackMessage, LPCSTR lpszTip, HICON hIcon, UINT uID) {
    // The low byte is the major Windows version; the notification area came with version 4, so
    // 3.51 stops here.
    if ((GetVersion() & 0xFF) < 4) {
        m_bActive = FALSE;
        return FALSE;
    }
    if (!pOwner || !::IsWindow(pOwner->m_hWnd)) {
        m_bActive = FALSE;
        return FALSE;
    }
    m_iconData.cbSize = sizeof(NOTIFYICONDATAA);
    m_iconData.hWnd = pOwner->m_hWnd;
    m_iconData.uID = uID;
    m_iconData.hIcon = hIcon;
    m_iconData.uCallbackMessage = uCallbackMessage;
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // A longer tip is cut to what the field holds with its zero.
    text::CopyToField(m_iconData.szTip, lpszTip ? lpszTip : "");
    m_bActive = Shell_NotifyIconA(NIM_ADD, &m_iconData);
    return m_bActive;
}

// The shell's answer is not looked at: a suspended icon still gets its removal.
void CTrayIcon::DeleteIcon() {
    if (!m_bActive) return;
    m_iconData.uFlags = 0;
    Shell_NotifyIconA(NIM_DELETE, &m_iconData);
    m_bActive = FALSE;
}

void CTrayIcon::SuspendIcon() {
    if (!m_bActive || m_bSuspended) return;
    m_iconData.uFlags = NIF_ICON;
    // The shell finds the icon by hWnd and uID, so image, tip and message stay in the record for
    // RestoreIcon.
    Shell_NotifyIconA(NIM_DELETE, &m_iconData);
    m_bSuspended = TRUE;
}

void CTrayIcon::RestoreIcon() {
    if (!m_bActive || !m_bSuspended) return;
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Shell_NotifyIconA(NIM_ADD, &m_iconData);
    m_bSuspended = FALSE;
}

void CTrayIcon::ForgetIcon() {
    m_bActive = FALSE;
    m_bSuspended = FALSE;
}

// The record is the one AddIcon filled: same window, identifier, image, message and tooltip.
BOOL CTrayIcon::ReAddIcon() {
    // A suspended icon is left to RestoreIcon, which would otherwise add it a second time.
    if (!m_bActive || m_bSuspended) return FALSE;
    m_iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_bActive = Shell_NotifyIconA(NIM_ADD, &m_iconData);
    return m_bActive;
}

LRESULT CTrayIcon::OnTrayEvent(WPARAM wParam, LPARAM lParam) {
    if (wParam != m_iconData.uID) return 0;

    switch (LOWORD(static_cast<uintptr_t>(lParam))) {
    case WM_RBUTTONUP: {
        CMenu menu;
        if (!menu.LoadMenu(LOWORD(m_iconData.uID))) return 0;
        // A menu bar cannot be tracked as a popup, so its first submenu is used.
        CMenu* pSubMenu = menu.GetSubMenu(0);
        if (!pSubMenu) return 0;
        ::SetMenuDefaultItem(pSubMenu->m_hMenu, 0, TRUE);
        POINT pos;
        ::GetCursorPos(&pos);
        ::SetForegroundWindow(m_iconData.hWnd);
        // The command chosen arrives after this returns, as a posted WM_COMMAND.
        ::TrackPopupMenu(pSubMenu->m_hMenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, pos.x, pos.y, 0, m_iconData.hWnd, nullptr);
        ::PostMessageA(m_iconData.hWnd, WM_USER, 0, 0);
        menu.DestroyMenu();
        return 1;
    }
    case WM_LBUTTONDBLCLK: {
        CMenu menu;
        if (!menu.LoadMenu(LOWORD(m_iconData.uID))) return 0;
        CMenu* pSubMenu = menu.GetSubMenu(0);
        if (!pSubMenu) return 0;
        ::SetForegroundWindow(m_iconData.hWnd);
        ::SendMessageA(m_iconData.hWnd, WM_COMMAND, ::GetMenuItemID(pSubMenu->m_hMenu, 0), 0);
        // SendMessageA returns only once the owner has handled the command, so the menu outlives
        // it.
        menu.DestroyMenu();
        return 1;
    }
    default: return 1;
    }
}
