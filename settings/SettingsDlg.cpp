#include "settings/SettingsDlg.h"

#include <algorithm>
#include <cstring>

#include "app/MonitorSettings.h"

namespace {

// Each edit takes no more than its field of the settings record holds, so a text is
// always stored whole, exactly as typed.
template <std::size_t N>
void LimitToField(CWnd* dialog, int id, const char (&)[N]) {
    SendMessageA(GetDlgItem(dialog->m_hWnd, id), EM_LIMITTEXT, N - 1, 0);
}

template <std::size_t N>
void StoreText(char (&field)[N], const CString& text) {
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), N - 1);
    std::memcpy(field, static_cast<LPCSTR>(text), length);
    field[length] = '\0';
}

}  // namespace

CSettingsDlg::CSettingsDlg(CWnd* pParent) : CDialog(IDD, pParent), m_bIdleRule(0) {}

void CSettingsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_IDLE_RULE, m_bIdleRule);
    DDX_Text(pDX, IDC_IDLE_THRESHOLD, m_strIdleThreshold);
    DDX_Text(pDX, IDC_IDLE_WINDOW, m_strIdleWindow);
    DDX_Text(pDX, IDC_COST_PER_MINUTE, m_strCostPerMinute);
}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LimitToField(this, IDC_IDLE_THRESHOLD, MonitorSettings.szIdleThreshold);
    LimitToField(this, IDC_IDLE_WINDOW, MonitorSettings.szIdleWindow);
    LimitToField(this, IDC_COST_PER_MINUTE, MonitorSettings.szCostPerMinute);
    m_strIdleThreshold = MonitorSettings.szIdleThreshold;
    m_strIdleWindow = MonitorSettings.szIdleWindow;
    m_strCostPerMinute = MonitorSettings.szCostPerMinute;
    m_bIdleRule = MonitorSettings.bIdleRule;
    UpdateData(FALSE);
    return TRUE;
}

void CSettingsDlg::OnOK() {
    UpdateData(TRUE);
    MonitorSettings.bIdleRule = m_bIdleRule;
    StoreText(MonitorSettings.szIdleThreshold, m_strIdleThreshold);
    StoreText(MonitorSettings.szIdleWindow, m_strIdleWindow);
    StoreText(MonitorSettings.szCostPerMinute, m_strCostPerMinute);
    CDialog::OnOK();
}
