// The dial dialog: tone or pulse, a phone number, the phone-book entry, a login and a
// password, and the Dial button that hands them to the remote access service.
#pragma once

#include "mfc/mfc.h"
#include "res/resource.h"

class CDialDlg : public CDialog {
public:
    explicit CDialDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_DIAL };

    CString m_strPhone;
    CString m_strLogin;
    CString m_strPassword;
    int m_nDialMode;  // 0 tone, 1 pulse
    CString m_strProvider;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnDial();

    DECLARE_MESSAGE_MAP()
};
