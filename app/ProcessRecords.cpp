// The program's process-wide records, each as the process holds it at load.
#include "app/ProcessRecords.h"

#include <cstring>

#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "dialer/DialMemory.h"
#include "monitor/CurrentConnection.h"
#include "tray/TrayState.h"

MonitorSettingsRecord MonitorSettings;
DialMemoryRecord DialMemory;
HRASCONN g_hCurrentConnection;
UINT g_nTimerId;
HICON g_hTrayImage;

void ResetProcessRecords() {
    std::memset(&MonitorSettings, 0, sizeof(MonitorSettings));
    std::memset(&DialMemory, 0, sizeof(DialMemory));
    g_hCurrentConnection = nullptr;
    g_nTimerId = 0;
    g_hTrayImage = nullptr;
}
