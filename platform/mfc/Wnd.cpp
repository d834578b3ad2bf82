// Windows as objects: the handle map, message dispatch through the message maps, and
// default processing of the message being handled.
#include <map>
#include <vector>

#include "mfc/mfc.h"

namespace {

// Maps a handle's value to its object without owning it. Being a local static, it exists by its
// first use, whenever that comes.
std::map<std::uint32_t, CWnd*>& permanentMap() {
    static std::map<std::uint32_t, CWnd*> map;
    return map;
}

// The message each window procedure is handling, innermost last, for Default().
struct CurrentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// A stack, because a handler can send a message that is handled before its own returns; Default()
// must then find the outer one again.
std::vector<CurrentMessage>& currentMessages() {
    static std::vector<CurrentMessage> stack;
    return stack;
}

}  // namespace

// By now the derived parts are gone, so virtual calls made while the window is destroyed reach
// CWnd's own versions. If WM_NCDESTROY has already detached the object, the second Detach does
// nothing.
CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    const auto it = permanentMap().find(hwnd.value);
    return it == permanentMap().end() ? nullptr : it->second;
}

// Writes the new handle's entry only: an object that holds another handle must be detached first,
// or the old entry goes on pointing to it.
void CWnd::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    permanentMap()[hwnd.value] = this;
}

void CWnd::Detach() {
    if (!m_hWnd) return;
    permanentMap().erase(m_hWnd.value);
    m_hWnd = nullptr;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    auto& stack = currentMessages();
    stack.push_back({m_hWnd, message, wParam, lParam});
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    stack.pop_back();
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    // Handled before the maps are searched, so an entry for this message is not reached through
    // here. Default processing needs m_hWnd and therefore comes before Detach.
    if (message == WM_NCDESTROY) {
        // The application forgets a main window that is gone.
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
        *result = DefWindowProc(message, wParam, lParam);
        Detach();
        // Last, with no member used after it here or in WindowProc, so an override may delete the
        // object.
        PostNcDestroy();
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* entry = FindEntry(message, 0, 0);
    if (!entry) return FALSE;
    *result = entry->handler(this, wParam, lParam);
    return TRUE;
}

// The low word is the command, the high word the notification: 0x0000E146 gives id 57670 and code
// 0, which matches ON_COMMAND(ID_HELP, ...).
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return ::DefWindowProcA(m_hWnd, message, wParam, lParam); }

// Takes the parameters as they arrived, whatever the handler did with its own; outside any message
// it answers 0.
LRESULT CWnd::Default() {
    const auto& stack = currentMessages();
    if (stack.empty()) return 0;
    // A copy, not a reference: default processing can bring nested messages, whose push_back may
    // move the stack's elements.
    const CurrentMessage m = stack.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessageA(m_hWnd, message, wParam, lParam); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
BOOL CWnd::ShowWindow(int cmdShow) { return ::ShowWindow(m_hWnd, cmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

// Centres the window over its owner, or on the work area when the owner is hidden or
// minimized, then moves it as far as needed to lie wholly inside the work area.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT area;
    SystemParametersWorkArea(&area);
    const HWND center = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    RECT centerRect = area;
    if (center && ::IsWindowVisible(center) && !::IsIconic(center)) ::GetWindowRect(center, &centerRect);
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    LONG x = (centerRect.left + centerRect.right) / 2 - width / 2;
    LONG y = (centerRect.top + centerRect.bottom) / 2 - height / 2;
    // Right before left and bottom before top, so a window too large for the area keeps its top
    // left corner in view: width 1000 in an area from 0 to 800 gives x = -200, then 0.
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    ::MoveWindow(m_hWnd, x, y, width, height, FALSE);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

// BeginPaint here and EndPaint in the destructor make a pair, so the object should live just as
// long as the painting. The handle is copied, so ending does not need the CWnd.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
