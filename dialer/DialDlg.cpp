#include "dialer/DialDlg.h"

#include <cstring>

#include "dialer/DialMemory.h"
#include "ras/ras.h"
#include "text/Cp1251.h"
#include "text/field.h"

namespace {

// What each edit takes: no more than both the memory and the request hold, so what is
// typed is what is remembered and dialed. The phone leaves room for the pulse prefix.
constexpr UINT kPhoneLimit = RAS_MaxPhoneNumber - 1;
constexpr UINT kLoginLimit = UNLEN;
constexpr UINT kPasswordLimit = sizeof(DialMemoryRecord::szPassword) - 1;
constexpr UINT kProviderLimit = RAS_MaxEntryName;
static_assert(kPhoneLimit < sizeof(DialMemoryRecord::szPhone) && kPhoneLimit + 1 <= RAS_MaxPhoneNumber);
static_assert(kLoginLimit < sizeof(DialMemoryRecord::szLogin));
static_assert(kPasswordLimit <= PWLEN);

void LimitText(CWnd* dialog, int id, UINT limit) { SendMessageA(GetDlgItem(dialog->m_hWnd, id), EM_LIMITTEXT, limit, 0); }

}  // namespace

BEGIN_MESSAGE_MAP(CDialDlg, CDialog)
    ON_BN_CLICKED(IDC_DIAL, OnDial)
END_MESSAGE_MAP()

CDialDlg::CDialDlg(CWnd* pParent) : CDialog(IDD, pParent), m_nDialMode(0) {}

void CDialDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PHONE, m_strPhone);
    DDX_Text(pDX, IDC_LOGIN, m_strLogin);
    DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
    DDX_Radio(pDX, IDC_TONE, m_nDialMode);
    DDX_Text(pDX, IDC_PROVIDER, m_strProvider);
}

BOOL CDialDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LimitText(this, IDC_PHONE, kPhoneLimit);
    LimitText(this, IDC_LOGIN, kLoginLimit);
    LimitText(this, IDC_PASSWORD, kPasswordLimit);
    LimitText(this, IDC_PROVIDER, kProviderLimit);
    m_strLogin = DialMemory.szLogin;
    m_strPhone = DialMemory.szPhone;
    m_strPassword = DialMemory.szPassword;
    UpdateData(FALSE);
    return TRUE;
}

void CDialDlg::OnDial() {
    UpdateData(TRUE);

    // Remembered before dialing, so that a failed attempt is remembered too.
    text::CopyToField(DialMemory.szLogin, static_cast<LPCSTR>(m_strLogin));
    text::CopyToField(DialMemory.szPhone, static_cast<LPCSTR>(m_strPhone));
    text::CopyToField(DialMemory.szPassword, static_cast<LPCSTR>(m_strPassword));

    // The field is read again at every press, so the prefix is never added twice.
    if (m_nDialMode == 1 && (m_strPhone.IsEmpty() || m_strPhone[0] != 'p')) m_strPhone = "p" + m_strPhone;

    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof(RASDIALPARAMS);
    text::CopyToField(params.szEntryName, static_cast<LPCSTR>(m_strProvider));
    text::CopyToField(params.szPhoneNumber, static_cast<LPCSTR>(m_strPhone));
    text::CopyToField(params.szCallbackNumber, "");
    text::CopyToField(params.szUserName, static_cast<LPCSTR>(m_strLogin));
    text::CopyToField(params.szPassword, static_cast<LPCSTR>(m_strPassword));
    text::CopyToField(params.szDomain, "*");

    HRASCONN hRasConn = nullptr;
    const DWORD result = RasDialA(nullptr, nullptr, &params, 0, nullptr, &hRasConn);
    if (result != 0) {
        if (hRasConn) RasHangUpA(hRasConn);
        MessageBoxA(nullptr, "Ошибка подключения"_cp, "Информация"_cp, MB_OK | MB_ICONHAND);
    }
}
