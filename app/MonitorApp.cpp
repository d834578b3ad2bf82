#include "app/MonitorApp.h"

#include "app/MonitorDlg.h"

BEGIN_MESSAGE_MAP(CMonitorApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CMonitorApp theApp;

BOOL CMonitorApp::InitInstance() {
    Enable3dControlsStatic();
    CMonitorDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;  // the main window has ended: so has the program
}
