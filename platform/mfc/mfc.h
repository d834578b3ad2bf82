// The class-library subset the program is written in: objects, message maps, windows,
// dialogs with data exchange, the application object, texts, times and paint contexts.
#pragma once

#include <cassert>
#include <cstdarg>
#include <memory>
#include <string>

#include "text/Cp1251.h"
#include "win/win32.h"

#define afx_msg

class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();  // null: cannot be created through the record
    const CRuntimeClass* m_pBaseClass;
};

class CArchive;

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive&) {}

    static const CRuntimeClass classCObject;
};

// Run-time class information that names the class and its base; such classes cannot be
// created through their record and are not serialisable.
#define DECLARE_DYNAMIC(theClass)                         \
public:                                                   \
    static const CRuntimeClass class##theClass;           \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                                                 \
    const CRuntimeClass theClass::class##theClass = {#theClass, sizeof(theClass), 0xFFFF, nullptr,              \
                                                     &baseClass::class##baseClass};                              \
    const CRuntimeClass* theClass::GetRuntimeClass() const { return &theClass::class##theClass; }

// A menu handle held by an object: loaded from the program's resources, destroyed with the
// object unless destroyed before. A popup taken from it belongs to it.
class CMenu : public CObject {
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL LoadMenu(UINT id);
    CMenu* GetSubMenu(int position);
    BOOL DestroyMenu();

    HMENU m_hMenu{};

private:
    std::unique_ptr<CMenu> m_pSubMenu;  // the popup handed out last
};


// Message maps: a static table per class, searched from the most derived class down.
class CCmdTarget;
struct AFX_MSGMAP_ENTRY {
    UINT message;
    UINT code;  // WM_COMMAND: notification code
    UINT id;    // WM_COMMAND: command number
    LRESULT (*handler)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*baseMap)();
    const AFX_MSGMAP_ENTRY* entries;
};

#define DECLARE_MESSAGE_MAP()                       \
protected:                                          \
    static const AFX_MSGMAP* GetThisMessageMap();   \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                  \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }           \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                           \
        using ThisClass [[maybe_unused]] = theClass;                                                          \
        using TheBaseClass = baseClass;                                                         \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                        \
    {0, 0, 0, nullptr}};                                                         \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};   \
    return &map;                                                                 \
    }

#define AFX_HANDLER(body) [](CCmdTarget* target_, [[maybe_unused]] WPARAM wParam_, [[maybe_unused]] LPARAM lParam_) -> LRESULT { body }
#define AFX_THIS (static_cast<ThisClass*>(target_))

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), AFX_HANDLER(AFX_THIS->memberFxn(); return 0;)},
#define ON_BN_CLICKED(id, memberFxn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AFX_HANDLER(AFX_THIS->memberFxn(); return 0;)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AFX_HANDLER(AFX_THIS->OnPaint(); return 0;)},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, AFX_HANDLER(return static_cast<LRESULT>(AFX_THIS->OnQueryDragIcon().value);)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, AFX_HANDLER(AFX_THIS->OnTimer(static_cast<UINT_PTR>(wParam_)); return 0;)},
#define ON_MESSAGE(message, memberFxn) {static_cast<UINT>(message), 0, 0, AFX_HANDLER(return AFX_THIS->memberFxn(wParam_, lParam_);)},
// A message registered by name (RegisterWindowMessageA): its variable holds the number by the
// time the table is made, at the table's first use, after the program's statics are.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {(assert((nMessageVariable) >= 0xC000), static_cast<UINT>(nMessageVariable)), 0, 0, AFX_HANDLER(return AFX_THIS->memberFxn(wParam_, lParam_);)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AFX_HANDLER(AFX_THIS->OnDestroy(); return 0;)},

class CCmdTarget : public CObject {
public:
    // Runs the handler of command `id` with notification `code`, if this object has one.
    virtual BOOL OnCmdMsg(UINT id, int code);

    static const AFX_MSGMAP* GetThisMessageMap();
protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
    friend class CWnd;
};

// A text in Windows-1251.
class CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_text(text ? text : "") {}
    CString& operator=(LPCSTR text) {
        m_text = text ? text : "";
        return *this;
    }
    operator LPCSTR() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    char operator[](int index) const { return m_text.at(static_cast<std::size_t>(index)); }
    friend CString operator+(LPCSTR left, const CString& right) { return CString((left + right.m_text).c_str()); }
    void Format(LPCSTR format, ...);
    // One number, as the panel formats each of its figures every second: without the
    // variadic call, which cost more than writing the number.
    void Format(LPCSTR format, unsigned value);
    void Format(LPCSTR format, int value);
    friend bool operator==(const CString& a, const CString& b) = default;

private:
    std::string m_text;
};

class CTimeSpan {
public:
    explicit CTimeSpan(LONGLONG seconds = 0) : m_span(seconds) {}
    LONGLONG GetTotalSeconds() const { return m_span; }

private:
    LONGLONG m_span;
};

// A moment in whole seconds of the system clock.
class CTime {
public:
    CTime() = default;
    explicit CTime(LONGLONG seconds) : m_time(seconds) {}
    static CTime GetCurrentTime();
    CTimeSpan operator-(const CTime& other) const { return CTimeSpan(m_time - other.m_time); }
    friend bool operator==(const CTime&, const CTime&) = default;

private:
    LONGLONG m_time = 0;
};

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    HWND PrepareCtrl(int id) const;

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The index of the checked button in the radio group that begins at id; -1 when none is.
void DDX_Radio(CDataExchange* pDX, int id, int& value);

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd{};
    static CWnd* FromHandlePermanent(HWND hwnd);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
    BOOL KillTimer(UINT_PTR id);
    BOOL ShowWindow(int cmdShow);
    BOOL IsWindowVisible() const;
    BOOL SetForegroundWindow();
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL DestroyWindow();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The message the window is handling, passed on to the window system's processing.
    LRESULT Default();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void PostNcDestroy() {}

    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnTimer(UINT_PTR) { Default(); }
    afx_msg void OnPaint() { Default(); }

    void Attach(HWND hwnd);
    void Detach();
    friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override = default;

    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
    BOOL OnCmdMsg(UINT id, int code) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};

INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return 0; }

    BOOL Enable3dControlsStatic() { return TRUE; }  // every control here is drawn three-dimensional

    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName;

    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
    afx_msg void OnHelp();
};

inline constexpr UINT ID_HELP = 0xE146;  // 57670

CWinApp* AfxGetApp();
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();

// Runs the application object: InitInstance, then the message loop when InitInstance
// answers TRUE, then ExitInstance. Answers the process's exit status.
int AfxWinMain();

class CDC {
public:
    HDC m_hDC{};
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};
