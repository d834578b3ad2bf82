// The main window: the statistics panel, the command buttons and the one-second timer.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "mfc/mfc.h"
#include "monitor/TrafficHistory.h"
#include "ras/ras.h"
#include "res/resource.h"
#include "tray/TrayIcon.h"

// The id SetTimer answered when the main window started.
extern UINT g_nTimerId;

// The message by which the shell reports mouse activity over the tray icon.
inline constexpr UINT WM_TRAYEVENT = WM_USER + 205;
// The shell's notices to every top-level window: its notification area started, holding none
// of the icons added before; or it went away with them.
extern const UINT WM_TASKBARCREATED;
extern const UINT WM_TASKBARDESTROYED;

class CMonitorDlg : public CDialog {
public:
    explicit CMonitorDlg(CWnd* pParent = nullptr);
    ~CMonitorDlg() override;

    enum { IDD = IDD_TELVARIN_DIALOG };

    const TrafficHistory& GetTrafficHistory() const { return *m_pTrafficHistory; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnPaint();
    afx_msg HICON OnQueryDragIcon();
    afx_msg void Refresh();
    afx_msg void OnDisconnect();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnOpenSettings();
    afx_msg void OnAbout();
    afx_msg void OnOpenDial();
    afx_msg LRESULT OnTrayCallback(WPARAM wParam, LPARAM lParam);
    afx_msg void OnShow();
    afx_msg void OnHide();
    afx_msg LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTaskbarDestroyed(WPARAM wParam, LPARAM lParam);

    void CheckIdleRule(bool bConnected);
    // Back on screen, in front, from a notification area that cannot hold its icon.
    void ComeBackFromTray();

    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<TrafficHistory> m_pTrafficHistory;
    CTime m_lastCheck;  // the idle rule's last check
    DWORD m_idleBaseline = 0;  // the running total of bytes at that check
    // The run that found the current connection up first, by the idle rule's clock: the
    // rule judges only a connection that has been up for a whole window. None after a run
    // that found no connection up.
    struct ConnectedSince {
        HRASCONN connection;
        CTime since;
    };
    std::optional<ConnectedSince> m_connectedSince;
    CString m_strReceived;
    CString m_strSent;
    CString m_strName;
    CString m_strSpeed;
    CString m_strMinutes;
    CString m_strCompressionOut;
    CString m_strCompressionIn;
    CString m_strCost;
    // The numbers the panel's figures were last written from (speed, sent, received,
    // compression out and in, minutes, cost), with m_strName: while none changes, the
    // figures are neither written nor exchanged with the controls again.
    std::optional<std::array<DWORD, 7>> m_shownNumbers;
    HICON m_hIcon;
    CTrayIcon m_trayIcon;
};
