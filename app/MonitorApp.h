// The application object: runs the main window and ends when it ends.
#pragma once

#include "mfc/mfc.h"

class CMonitorApp : public CWinApp {
public:
    CMonitorApp() = default;
    ~CMonitorApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CMonitorApp theApp;
