// The main window hides to the notification area and comes back from it; the icon's
// callback reaches the icon object through the main window.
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

LRESULT CMonitorDlg::OnTrayCallback(WPARAM wParam, LPARAM lParam) { return m_trayIcon.OnTrayEvent(wParam, lParam); }
