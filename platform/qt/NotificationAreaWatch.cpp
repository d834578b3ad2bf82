#include "qt/NotificationAreaWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

#include "win/display.h"

namespace qtdriver {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The screen DISPLAY names, as Qt takes it for its primary one.
int ScreenNumber() {
    char* host = nullptr;
    int display = 0, screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) return 0;
    std::free(host);
    return screen;
}

}  // namespace

NotificationAreaWatch::NotificationAreaWatch(QObject* parent, bool present) : QObject(parent), present_(present) {
    auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { LookAgainSoon(!newOwner.isEmpty()); });

    // The offscreen platform answers for X11 too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection()) return;
    x11_ = x11->connection();
    managerAtom_ = InternAtom(x11_, QByteArrayLiteral("MANAGER"));
    selectionAtom_ = InternAtom(x11_, QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(ScreenNumber()));
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x11_, xcb_get_selection_owner(x11_, selectionAtom_), nullptr);
    WatchTrayManager(owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE});
    std::free(owner);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Its destruction is the area going away. Qt asks for the same events of the same window;
// one already gone answers an error, taken here rather than said by Qt.
void NotificationAreaWatch::WatchTrayManager(std::uint32_t owner) {
    trayManager_ = owner;
    if (!owner) return;
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(xcb_request_check(x11_, xcb_change_window_attributes_checked(x11_, owner, XCB_CW_EVENT_MASK, &events)));
}

// Qt's own tracker of the tray handles the same events after this; none is kept from it.
bool NotificationAreaWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!x11_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {  // the high bit: sent by a client
    case XCB_CLIENT_MESSAGE: {
        const auto* manager = static_cast<const xcb_client_message_event_t*>(message);
        if (manager->type == managerAtom_ && manager->format == 32 && manager->data.data32[1] == selectionAtom_) {
            WatchTrayManager(manager->data.data32[2]);
            LookAgainSoon(true);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (trayManager_ && static_cast<const xcb_destroy_notify_event_t*>(message)->window == trayManager_) {
            trayManager_ = XCB_WINDOW_NONE;
            LookAgainSoon(false);
        }
        break;
    default: break;
    }
    return false;
}

void NotificationAreaWatch::LookAgainSoon(bool announced) {
    announced_ = announced_ || announced;
    if (std::exchange(lookPending_, true)) return;
    QTimer::singleShot(0, this, [this] { LookAgain(); });
}

void NotificationAreaWatch::LookAgain() {
    lookPending_ = false;
    const bool was = std::exchange(present_, QSystemTrayIcon::isSystemTrayAvailable());
    const bool announced = std::exchange(announced_, false);
    if (was && !present_) win::input::NotificationAreaGone();
    else if (present_ && (announced || !was)) win::input::NotificationAreaStarted();
}

}  // namespace qtdriver
