// The application object and the entry point that runs it.
#include "mfc/mfc.h"
#include "win/modal.h"

namespace {
CWinApp* g_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleA(nullptr); }
HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleA(nullptr); }

int CWinApp::Run() {
    while (win::PumpMessage()) {
    }
    return ExitInstance();
}

// No help system is installed with this class library: the default handler says so.
void CWinApp::OnHelp() {
    ::MessageBoxA(nullptr, "Справка не установлена."_cp, m_pszAppName ? m_pszAppName : "Справка"_cp, MB_OK | MB_ICONINFORMATION);
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
