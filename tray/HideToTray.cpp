// The main window hides to the notification area and comes back from it, also when the area
// itself goes away; the icon's callback and the shell's notices reach the icon object through
// the main window.
#include "app/MonitorDlg.h"
#include "tray/TrayState.h"

// When no icon can be added (no notification area, or the shell refuses), the window
// stays on screen, since it could never be reached again, and the next Hide tries anew.
void CMonitorDlg::OnHide() {
    if (!m_trayIcon.IsAdded()) {
        if (!g_hTrayImage)
            g_hTrayImage = LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
        if (!m_trayIcon.AddIcon(this, WM_TRAYEVENT, "Brindova Telvarin", g_hTrayImage, IDR_TRAY)) return;
    } else {
        m_trayIcon.RestoreIcon();
    }
    ShowWindow(SW_HIDE);
}

// The icon's handler has already made this the foreground window.
void CMonitorDlg::OnShow() {
    m_trayIcon.SuspendIcon();
    ShowWindow(SW_SHOW);
}

const UINT WM_TASKBARCREATED = RegisterWindowMessageA("TaskbarCreated");
const UINT WM_TASKBARDESTROYED = RegisterWindowMessageA("TaskbarDestroyed");

// The icon went with its area: a window hidden to it would be beyond reach, so it comes back
// as on a desktop that never had one. The next Hide adds the icon anew, to the next area.
LRESULT CMonitorDlg::OnTaskbarDestroyed(WPARAM, LPARAM) {
    m_trayIcon.ForgetIcon();
    if (!IsWindowVisible()) ComeBackFromTray();
    return 0;
}

// A new area holds none of the icons of the one before: the hidden window's icon goes into
// it again, or the window comes back if the area refuses it. A suspended icon goes in at
// the next Hide.
LRESULT CMonitorDlg::OnTaskbarCreated(WPARAM, LPARAM) {
    if (!m_trayIcon.ReAddIcon() && !IsWindowVisible()) ComeBackFromTray();
    return 0;
}

// Shown and activated; over a dialog opened from the tray menu, that dialog stays in front.
void CMonitorDlg::ComeBackFromTray() {
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
}

LRESULT CMonitorDlg::OnTrayCallback(WPARAM wParam, LPARAM lParam) { return m_trayIcon.OnTrayEvent(wParam, lParam); }
