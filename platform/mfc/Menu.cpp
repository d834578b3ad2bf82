// Menus held by objects.
#include "mfc/mfc.h"

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::LoadMenu(UINT id) {
    m_hMenu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(id)));
    return m_hMenu ? TRUE : FALSE;
}

// The popup is not this object's to destroy: it goes with the menu it lies in.
CMenu* CMenu::GetSubMenu(int position) {
    const HMENU popup = ::GetSubMenu(m_hMenu, position);
    if (!popup) return nullptr;
    if (m_pSubMenu) m_pSubMenu->m_hMenu = nullptr;
    m_pSubMenu = std::make_unique<CMenu>();
    m_pSubMenu->m_hMenu = popup;
    return m_pSubMenu.get();
}

BOOL CMenu::DestroyMenu() {
    if (m_pSubMenu) m_pSubMenu->m_hMenu = nullptr;
    if (!m_hMenu) return FALSE;
    const BOOL destroyed = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return destroyed;
}
