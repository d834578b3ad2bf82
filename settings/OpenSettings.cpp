// The main window's Settings command.
#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "settings/SettingsDlg.h"

// Every OK with the rule on starts the idle window again from now.
void CMonitorDlg::OnOpenSettings() {
    CSettingsDlg dialog;
    if (dialog.DoModal() == IDOK && MonitorSettings.bIdleRule) m_lastCheck = CTime::GetCurrentTime();
}
