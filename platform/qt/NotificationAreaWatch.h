// Whether the desktop has a notification area, followed as it goes away and starts: the
// XEmbed tray manager (the owner of the _NET_SYSTEM_TRAY_S<screen> selection) destroyed, or a
// new one announcing itself by MANAGER on the root window; the StatusNotifierWatcher leaving
// the session bus, or one coming onto it. At each change Qt is asked again, since its answer
// is what adding an icon goes by, and the core hears of the area going or starting.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

namespace qtdriver {

class NotificationAreaWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    // From what Qt answered last: whether there is an area now.
    NotificationAreaWatch(QObject* parent, bool present);

    // What Qt answered when an icon was about to be added, taken as the area's state.
    void Seen(bool present) { present_ = present; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void WatchTrayManager(std::uint32_t owner);
    // Once Qt has taken in the event too. `announced`: an area said it started, which it
    // does also in place of one still there.
    void LookAgainSoon(bool announced);
    void LookAgain();

    bool present_;
    bool announced_ = false;
    bool lookPending_ = false;
    xcb_connection_t* x11_ = nullptr;  // null where the display is not X11's
    std::uint32_t managerAtom_ = 0;
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t trayManager_ = 0;  // the selection's owner, the window of the area
};

}  // namespace qtdriver
