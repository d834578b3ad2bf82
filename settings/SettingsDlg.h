// The settings dialog: the price per minute and the idle rule.
#pragma once

#include "mfc/mfc.h"
#include "res/resource.h"

class CSettingsDlg : public CDialog {
public:
    explicit CSettingsDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_SETTINGS };

    int m_bIdleRule;
    CString m_strIdleThreshold;
    CString m_strIdleWindow;
    CString m_strCostPerMinute;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
