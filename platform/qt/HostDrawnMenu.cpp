#include "qt/HostDrawnMenu.h"

#include <QAction>

#include <algorithm>
#include <cassert>
#include <utility>

#include "debug/DebugChannels.h"
#include "text/Cp1251.h"

namespace qtdriver {

namespace {

// Long enough for the host's "clicked" to arrive after its "closed", which it sends for the
// same click; short beside a person's next move.
constexpr int kChoiceAfterClosingMs = 250;
// A program that has not tracked its menu this long after the right click is busy, or
// could not track it; as long as KDE's hosts wait for the answer to AboutToShow.
constexpr qint64 kTrackingDueMs = 3000;

bool SameItems(const std::vector<win::MenuItemView>& a, const std::vector<win::MenuItemView>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const win::MenuItemView& x, const win::MenuItemView& y) {
        return x.text == y.text && x.command == y.command && x.separator == y.separator;
    });
}

}  // namespace

HostDrawnMenu::HostDrawnMenu(HWND window, std::function<void()> opened, QObject* parent)
    : QObject(parent), window_(window), opened_(std::move(opened)), tracked_(nullptr) {
    closing_.setSingleShot(true);
    closing_.setInterval(kChoiceAfterClosingMs);
    connect(&closing_, &QTimer::timeout, this, [this] { End(0); });
    // Qt's export turns the host's AboutToShow into aboutToShow, its "closed" into
    // aboutToHide and its "clicked" into the item's action being triggered.
    connect(&menu_, &QMenu::aboutToShow, this, [this] { OnOpened(); });
    connect(&menu_, &QMenu::aboutToHide, this, [this] { OnClosed(); });
}

bool HostDrawnMenu::AskedLongAgo() const { return phase_ == Phase::Asked && asked_.hasExpired(kTrackingDueMs); }

bool HostDrawnMenu::Open() const { return phase_ == Phase::Tracked || (phase_ == Phase::Asked && !AskedLongAgo()); }

// Opened anew while the menu is still tracked, the host never said the last one closed:
// that one ends with no command, and the program hears of the new right click.
void HostDrawnMenu::OnOpened() {
    if (phase_ == Phase::Asked && !AskedLongAgo()) return;  // the same opening, told twice
    if (phase_ == Phase::Tracked) {
        DEBUG_SAY(Input, "tray menu %#x opened again by the host: the last one ends", tracked_.value);
        closing_.stop();
        win::input::MenuDismissed(tracked_);
    }
    phase_ = Phase::Asked;
    asked_.start();
    early_ = Early{};
    opened_();
}

bool HostDrawnMenu::Show(const win::MenuView& view) {
    if (phase_ != Phase::Asked || view.owner != window_) return false;
    Fill(view);
    phase_ = Phase::Tracked;
    tracked_ = view.menu;
    // What the host did with the menu it held meanwhile stands, if the program's menu has
    // that choice too.
    if (early_.chosen) {
        const UINT chosen = *early_.chosen;
        const bool offered = std::ranges::any_of(view.items, [chosen](const win::MenuItemView& item) {
            return !item.separator && item.command == chosen;
        });
        End(offered ? chosen : 0);
    } else if (early_.dismissed) {
        End(0);
    }
    return true;
}

// The same items keep the same actions, and with them the ids the host knows them by: a
// host that kept the layout it read before (it reads one when the icon appears) still
// names them right.
void HostDrawnMenu::Fill(const win::MenuView& view) {
    if (SameItems(items_, view.items)) return;
    menu_.clear();
    for (const win::MenuItemView& item : view.items) {
        if (item.separator) {
            menu_.addSeparator();
            continue;
        }
        QAction* action = menu_.addAction(QString::fromStdString(text::ToUtf8(item.text)));
        const UINT command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { OnChosen(command); });
    }
    items_ = view.items;
}

void HostDrawnMenu::OnChosen(UINT command) {
    switch (phase_) {
    case Phase::Tracked: End(command); break;
    case Phase::Asked: early_.chosen = command; break;
    case Phase::Closed: break;  // a late report for a menu already ended
    }
}

void HostDrawnMenu::OnClosed() {
    switch (phase_) {
    case Phase::Tracked: closing_.start(); break;
    case Phase::Asked: early_.dismissed = true; break;
    case Phase::Closed: break;
    }
}

void HostDrawnMenu::End(UINT command) {
    assert(phase_ == Phase::Tracked && "only a tracked menu has an end to report");
    closing_.stop();
    phase_ = Phase::Closed;
    if (command) win::input::MenuChosen(tracked_, command);
    else win::input::MenuDismissed(tracked_);
}

void HostDrawnMenu::Close(HMENU menu) {
    if (phase_ != Phase::Tracked || menu != tracked_) return;
    closing_.stop();
    phase_ = Phase::Closed;
}

void HostDrawnMenu::Withdraw() {
    if (phase_ == Phase::Tracked) End(0);
    phase_ = Phase::Closed;
}

}  // namespace qtdriver
