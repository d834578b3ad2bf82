// One icon in the notification area on behalf of one owner window: added once, taken out
// and put back with the same settings, removed for good with the object; forgotten when the
// area itself goes away, and added again to an area that starts anew. A right-button release
// over it opens the context menu whose number is the icon's identifier; a double click runs
// that menu's first command.
#pragma once

#include "mfc/mfc.h"
#include "shell/shellapi.h"

class CTrayIcon : public CObject {
    DECLARE_DYNAMIC(CTrayIcon)

public:
    CTrayIcon();
    ~CTrayIcon() override;

    BOOL AddIcon(CWnd* pOwner, UINT uCallbackMessage, LPCSTR lpszTip, HICON hIcon, UINT uID);
    void SuspendIcon();
    void RestoreIcon();
    void DeleteIcon();
    // An icon has been added and not deleted: hiding puts that icon back.
    BOOL IsAdded() const { return m_bActive; }
    // The notification area went away, and the icon with it: the object holds none any more,
    // and the next AddIcon adds it anew. No shell call.
    void ForgetIcon();
    // A notification area started that holds none of the icons added before: an icon shown
    // goes into it again. TRUE when it is in the area now; a refusal leaves the object
    // holding none, and a suspended or inactive icon is not in the area.
    BOOL ReAddIcon();

    virtual LRESULT OnTrayEvent(WPARAM wParam, LPARAM lParam);

protected:
    BOOL m_bActive;     // an icon is held in the shell's service, shown or suspended
    BOOL m_bSuspended;  // taken out of the area, its settings kept
    NOTIFYICONDATAA m_iconData;
};
