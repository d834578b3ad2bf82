// The main window's construction, start, timer, painting and end, and its About box.
#include "app/MonitorDlg.h"

#include "app/MonitorSettings.h"
#include "telvarin_version.h"

BEGIN_MESSAGE_MAP(CMonitorDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_REFRESH, Refresh)
    ON_BN_CLICKED(IDC_DISCONNECT, OnDisconnect)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_SETTINGS, OnOpenSettings)
    ON_BN_CLICKED(IDC_ABOUT, OnAbout)
    ON_BN_CLICKED(IDC_OPEN_DIAL, OnOpenDial)
    ON_MESSAGE(WM_TRAYEVENT, OnTrayCallback)
    ON_COMMAND(ID_SHOW, OnShow)
    ON_COMMAND(ID_DIAL_HANG, OnOpenDial)
    ON_COMMAND(ID_OPTIONS, OnOpenSettings)
    ON_BN_CLICKED(IDC_HIDE, OnHide)
    ON_REGISTERED_MESSAGE(WM_TASKBARCREATED, OnTaskbarCreated)
    ON_REGISTERED_MESSAGE(WM_TASKBARDESTROYED, OnTaskbarDestroyed)
END_MESSAGE_MAP()

CMonitorDlg::CMonitorDlg(CWnd* pParent) : CDialog(IDD, pParent) {
    m_strReceived = "";
    m_strSent = "";
    m_strName = "";
    m_strSpeed = "";
    m_strMinutes = "";
    m_strCompressionOut = "";
    m_strCompressionIn = "";
    m_strCost = "";
    m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    // Refresh and GetTrafficHistory dereference this without a check, so it must exist before the
    // first tick.
    m_pTrafficHistory = std::make_unique<TrafficHistory>();
}

CMonitorDlg::~CMonitorDlg() { m_pTrafficHistory.reset(); }

// Refresh calls UpdateData(FALSE), which runs this to copy the members into the controls; a figure
// left out here never reaches the panel.
void CMonitorDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RECEIVED, m_strReceived);
    DDX_Text(pDX, IDC_SENT, m_strSent);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Text(pDX, IDC_SPEED, m_strSpeed);
    DDX_Text(pDX, IDC_MINUTES, m_strMinutes);
    DDX_Text(pDX, IDC_COMPRESSION_OUT, m_strCompressionOut);
    DDX_Text(pDX, IDC_COMPRESSION_IN, m_strCompressionIn);
    DDX_Text(pDX, IDC_COST, m_strCost);
}

BOOL CMonitorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, static_cast<LPARAM>(m_hIcon.value));
    SendMessage(WM_SETICON, ICON_SMALL, static_cast<LPARAM>(m_hIcon.value));
    g_nTimerId = static_cast<UINT>(SetTimer(1, 1000, nullptr));
    // Each opening of the window starts with the rule off, so CheckIdleRule returns at once until
    // it is switched on.
    MonitorSettings.bIdleRule = 0;
    return TRUE;
}

// Every timer message samples the connection, whatever its id.
void CMonitorDlg::OnTimer(UINT_PTR nIDEvent) {
    Refresh();
    CDialog::OnTimer(nIDEvent);
}

void CMonitorDlg::OnDestroy() {
    CDialog::OnDestroy();
    KillTimer(g_nTimerId);
}

// A minimized window shows its icon, centred in what is left of the client area.
void CMonitorDlg::OnPaint() {
    if (IsIconic()) {
        // Constructing the paint DC validates the update region; without that, WM_PAINT would keep
        // coming.
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, static_cast<WPARAM>(dc.GetSafeHdc().value), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // The + 1 rounds an odd remainder up: a 37-pixel width and a 32-pixel icon give (37 - 32 +
        // 1) / 2 = 3.
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HICON CMonitorDlg::OnQueryDragIcon() { return m_hIcon; }

void CMonitorDlg::OnAbout() {
    // With no owner, the box leaves the main window enabled.
    MessageBoxA(nullptr,
                "Telvarin " TELVARIN_VERSION " — монитор коммутируемого соединения от Brindova. "
                "Информация о программе: https://telvarin.brindova.example/"_cp,
                "О программе"_cp, MB_OK | MB_ICONINFORMATION);
}
