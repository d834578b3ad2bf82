// The main window's Settings command.
#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "settings/SettingsDlg.h"

// Every OK with the rule on starts the idle window again from now, and the traffic it
// measures from the running total the panel shows now.
void CMonitorDlg::OnOpenSettings() {
    CSettingsDlg dialog;
    if (dialog.DoModal() == IDOK && MonitorSettings.bIdleRule) {
        m_lastCheck = CTime::GetCurrentTime();
        m_idleBaseline = m_pTrafficHistory->entries[0];
    }
}
