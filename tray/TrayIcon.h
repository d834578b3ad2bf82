// One icon in the notification area on behalf of one owner window: added once, taken out
// and put back with the same settings, removed for good with the object. A right-button
// release over it opens the context menu whose number is the icon's identifier; a double
// click runs that menu's first command.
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

    virtual LRESULT OnTrayEvent(WPARAM wParam, LPARAM lParam);

protected:
    BOOL m_bActive;     // an icon is held in the shell's service, shown or suspended
    BOOL m_bSuspended;  // taken out of the area, its settings kept
    NOTIFYICONDATAA m_iconData;
};
