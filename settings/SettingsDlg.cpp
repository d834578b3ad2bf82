/*
 * Fills the dialog's edits from the program's settings record when it opens, and writes the record
 * again when the user presses OK. The members stand between the two: DoDataExchange moves values
 * between them and the controls, in the direction UpdateData asks for. Cancel writes nothing back.
 */
#include "settings/SettingsDlg.h"

#include "app/MonitorSettings.h"
#include "text/field.h"

namespace {

// Each edit takes no more than its field of the settings record holds, so a text is
// always stored whole, exactly as typed.
template <std::size_t N>
void LimitToField(CWnd* dialog, int id, const char (&)[N]) {
    // N counts the terminating zero, so a field of 16 bytes takes 15 typed characters.
    SendMessageA(GetDlgItem(dialog->m_hWnd, id), EM_LIMITTEXT, N - 1, 0);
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
    // The members were loaded after the base call, so the controls must be filled from them here.
    UpdateData(FALSE);
    return TRUE;
}

void CSettingsDlg::OnOK() {
    // Without this the members would still hold the values loaded at opening.
    UpdateData(TRUE);
    MonitorSettings.bIdleRule = m_bIdleRule;
    text::CopyToField(MonitorSettings.szIdleThreshold, static_cast<LPCSTR>(m_strIdleThreshold));
    text::CopyToField(MonitorSettings.szIdleWindow, static_cast<LPCSTR>(m_strIdleWindow));
    text::CopyToField(MonitorSettings.szCostPerMinute, static_cast<LPCSTR>(m_strCostPerMinute));
    // Comes last: DoModal then returns IDOK to a caller that reads the new record.
    CDialog::OnOK();
}
