// Modal dialogs: built from a template, owned by the application's main window when no
// parent is given, centred when they open, and run in a loop of their own.
#include <string>
#include <vector>

#include "mfc/mfc.h"
#include "win/display.h"
#include "win/modal.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    {WM_INITDIALOG, 0, 0, AFX_HANDLER(return AFX_THIS->OnInitDialog();)},
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RECT before{};
    if (message == WM_INITDIALOG) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr) the message carries the dialog object's address
        reinterpret_cast<CWnd*>(lParam)->Attach(hwnd);
        ::GetWindowRect(hwnd, &before);
    }
    CWnd* window = CWnd::FromHandlePermanent(hwnd);
    if (!window) return FALSE;
    const LRESULT result = window->WindowProc(message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        // A dialog that its initialisation did not place is centred.
        RECT after{};
        ::GetWindowRect(hwnd, &after);
        if (after.left == before.left && after.top == before.top) window->CenterWindow();
        return result;
    }
    ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

namespace {

// The owner of a dialog made without a parent: the application's main window, or the
// pop-up last active over it, so that a dialog opened from another one stacks on it.
HWND SafeOwner(const CWnd* dialog) {
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd || app->m_pMainWnd == dialog || !app->m_pMainWnd->m_hWnd) return nullptr;
    return ::GetLastActivePopup(app->m_pMainWnd->m_hWnd);
}

}  // namespace

INT_PTR CDialog::DoModal() {
    const HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : SafeOwner(this);
    const HWND dialog = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(m_nIDTemplate)), owner,
                                             AfxDlgProc, reinterpret_cast<LPARAM>(this));
    // A template without WS_VISIBLE is shown all the same, by the loop. The result is the
    // one EndDialog gave the core, -1 when the dialog ended without it.
    const INT_PTR result = dialog ? win::RunModalDialog(owner, dialog) : -1;
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Commands a dialog does not handle go on to the application.
BOOL CDialog::OnCmdMsg(UINT id, int code) {
    if (CWnd::OnCmdMsg(id, code)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return ::DefDlgProcA(m_hWnd, message, wParam, lParam); }

HWND CDataExchange::PrepareCtrl(int id) const { return ::GetDlgItem(m_pDlgWnd->m_hWnd, id); }

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    const HWND control = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        std::vector<char> text(static_cast<std::size_t>(::GetWindowTextLengthA(control)) + 1);
        ::GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
        value = text.data();
    } else if (!win::HoldsText(control, static_cast<LPCSTR>(value))) {
        // As MFC's own exchange does, a control is given a text only when it changes: the
        // panel exchanges all its figures every second, mostly the same again.
        ::SetWindowTextA(control, value);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    const HWND control = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
    else ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The group's radio buttons, from its first (`id`) on in the dialog manager's group order,
// up to the end of the group or the first control that is not one.
void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    const HWND first = pDX->PrepareCtrl(id);
    const HWND dialog = pDX->m_pDlgWnd->m_hWnd;
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    HWND button = first;
    do {
        if (!(::SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) break;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
        button = ::GetNextDlgGroupItem(dialog, button, FALSE);
    } while (button && button != first);
}
