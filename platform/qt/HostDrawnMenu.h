// The menu of a tray icon shown as a StatusNotifierItem, which the notification area draws
// itself (KDE's, waybar and their like) from the item's com.canonical.dbusmenu. Qt exports
// the QMenu given to the tray icon; this fills it with the menu the program tracks and
// tells the core what the host did with it, in the order the program expects: the host's
// opening is the right click, the program then tracks its menu, and the host's choice or
// dismissal ends that tracking.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

#include "win/display.h"

namespace qtdriver {

class HostDrawnMenu final : public QObject {
public:
    // `opened` tells the program of the host's opening, as the right click it is.
    HostDrawnMenu(HWND window, std::function<void()> opened, QObject* parent);

    // For QSystemTrayIcon::setContextMenu: the menu Qt exports for the host.
    QMenu* Menu() { return &menu_; }

    // A menu the program tracks: taken, and true, when it is this icon's window's and the
    // host opened the menu it answers; the host then draws it.
    bool Show(const win::MenuView& view);
    // The core stopped tracking the menu (the quit message): nothing more goes to it.
    void Close(HMENU menu);
    // The menu is not the host's any more (the icon goes away, or a right click comes
    // another way): one still open closes with no command.
    void Withdraw();
    // The host opened the menu and it has not closed yet: a ContextMenu call that comes with
    // the host's opening is the same right click, not another.
    bool Open() const;

private:
    enum class Phase {
        Closed,   // no host has the menu open
        Asked,    // the host opened it; the program's menu is on its way
        Tracked,  // the host has the program's menu; its choice or dismissal is awaited
    };
    // What the host did before the program's menu came, from the menu it had last.
    struct Early {
        bool dismissed = false;
        std::optional<UINT> chosen;
    };

    // Asked long enough ago that the program is not about to track its menu (it was busy,
    // or tracking another): a new opening is a new right click.
    bool AskedLongAgo() const;
    void OnOpened();
    void OnChosen(UINT command);
    void OnClosed();
    void Fill(const win::MenuView& view);
    void End(UINT command);

    QMenu menu_;
    HWND window_;
    std::function<void()> opened_;
    Phase phase_ = Phase::Closed;
    QElapsedTimer asked_;
    HMENU tracked_;
    Early early_;
    std::vector<win::MenuItemView> items_;  // what the menu holds now
    // A host built on Qt reports "closed" before "clicked" (Qt hides a menu before it tells
    // which item was triggered): a dismissal waits for a choice that may follow.
    QTimer closing_;
};

}  // namespace qtdriver
