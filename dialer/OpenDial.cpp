// The main window's Dial command.
#include "app/MonitorDlg.h"
#include "dialer/DialDlg.h"

// A new dialog every time, owned by whatever the class library finds over the main window.
void CMonitorDlg::OnOpenDial() {
    CDialDlg dialog;
    dialog.DoModal();
}
