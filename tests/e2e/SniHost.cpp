// A notification area that speaks StatusNotifierItem over the session bus, as a desktop's
// panel does. `serve` is the StatusNotifierWatcher with a host registered; the other
// commands look at the items registered with it and click them as the panel would.
// Usage: sni_host serve
//        sni_host wait-item SECONDS   prints the item (service/path) once one is registered
//        sni_host wait-none SECONDS   succeeds once no item is registered
//        sni_host describe ITEM       prints its tooltip, title, status and icon sizes
//        sni_host activate|context ITEM X Y
//        sni_host menu ITEM open|close|click|qt-click [LABEL]
//                                     opens the item's exported menu as KDE's and swaybar-like
//                                     hosts do (AboutToShow, then GetLayout), prints it, and
//                                     then leaves it open, dismisses it ("closed"), or clicks
//                                     the item of that label: "clicked", then "closed", as
//                                     swaybar sends them, or the other way round, as a host
//                                     built on Qt does
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// Flushed at once because stdout into a pipe or file is buffered, and serve keeps running: its
// reader would otherwise wait for lines still held here.
void Print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int Fail(const QString& why) {
    std::fprintf(stderr, "sni_host: %s\n", qPrintable(why));
    return 1;
}

}  // namespace

// Qt exports the adaptor's properties, slots and signals under the interface named in its class
// info once its parent object is registered on the bus. The properties read items_ live, so a
// client sees the list as it stands at that moment.
class Watcher final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit Watcher(QObject* parent) : QDBusAbstractAdaptor(parent) {
        // An item is gone when its connection to the bus is.
        connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
            owners_.removeWatchedService(service);
            // The loop walks a copy since it removes from items_ as it goes. One service may have
            // registered several paths, and each of them is dropped and announced.
            const QStringList items = items_;
            for (const QString& item : items)
                if (item.section(QLatin1Char('/'), 0, 0) == service) {
                    items_.removeAll(item);
                    Print(QStringLiteral("unregistered ") + item);
                    emit StatusNotifierItemUnregistered(item);
                }
        });
        owners_.setConnection(QDBusConnection::sessionBus());
        owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    }

    QStringList RegisteredStatusNotifierItems() const { return items_; }
    bool IsStatusNotifierHostRegistered() const { return true; }  // the panel is its own host
    int ProtocolVersion() const { return 0; }

public slots:  // NOLINT(readability-redundant-access-specifiers) moc takes the slots from here
    // Items name their bus service, or only their object path on the service they call from.
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message) {
        // A call from :1.42 with "/a/b" becomes ":1.42/a/b"; a call naming "x.y" becomes
        // "x.y/StatusNotifierItem". QtDBus supplies the message parameter itself, so callers send
        // only the string.
        const bool path = serviceOrPath.startsWith(QLatin1Char('/'));
        const QString service = path ? message.service() : serviceOrPath;
        const QString item = service + (path ? serviceOrPath : QStringLiteral("/StatusNotifierItem"));
        // Registering the same item again changes nothing and sends no second signal, which keeps
        // the entries of items_ unique.
        if (items_.contains(item)) return;
        items_.append(item);
        owners_.addWatchedService(service);
        Print(QStringLiteral("registered ") + item);
        // Sent after the item is in the list, so a listener that reads the property in answer
        // finds it there.
        emit StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

signals:
    // moc writes the signals' definitions, with parameter names of its own.
    // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    // NOLINTEND(readability-inconsistent-declaration-parameter-name)
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QStringList items_;
    QDBusServiceWatcher owners_;
};

namespace {

// The adaptor is created before its object is registered, and the object before the service name
// is taken: whoever sees the name appear can already call the watcher. "serving" is printed only
// when both registrations succeeded, so a script may wait for that line.
int Serve() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* root = new QObject(qApp);
    auto* watcher = new Watcher(root);
    if (!bus.registerObject(kWatcherPath, root)) return Fail(QStringLiteral("cannot register ") + kWatcherPath);
    if (!bus.registerService(kWatcherService)) return Fail(QStringLiteral("cannot own ") + kWatcherService);
    emit watcher->StatusNotifierHostRegistered();
    Print(QStringLiteral("serving"));
    return QCoreApplication::exec();
}

// A watcher that cannot be reached gives an invalid property value, which reads as an empty list.
QStringList Items() {
    QDBusInterface watcher(kWatcherService, kWatcherPath, kWatcherService, QDBusConnection::sessionBus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

// The list is checked before the deadline, so even 0 seconds gives one look. The seconds are
// widened before the multiplication because 3000000 of them are already more milliseconds than a
// 32-bit int holds.
int WaitFor(bool anItem, int seconds) {
    const QDeadlineTimer deadline(qint64{seconds} * 1000);
    while (true) {
        const QStringList items = Items();
        if (anItem && !items.isEmpty()) {
            Print(items.first());
            return 0;
        }
        if (!anItem && items.isEmpty()) return 0;
        if (deadline.hasExpired()) return Fail(anItem ? QStringLiteral("no item registered") : QStringLiteral("items left: ") + items.join(' '));
        QThread::msleep(100);
    }
}

QDBusMessage CallItem(const QString& item, const QString& interface, const QString& method, const QVariantList& arguments) {
    const QString service = item.section(QLatin1Char('/'), 0, 0);
    // Everything after the first slash is the path, with that slash put back: ":1.42/a/b" gives
    // service ":1.42" and path "/a/b".
    const QString path = QLatin1Char('/') + item.section(QLatin1Char('/'), 1);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // Blocks until the reply or an error; failures come back as an error message, so callers check
    // the reply's type.
    return QDBusConnection::sessionBus().call(call);
}

// a(iiay): ARGB32 images, sizes and pixels.
QStringList Pixmaps(const QDBusArgument& argument) {
    QStringList sizes;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        int opaque = 0;
        // Counts pixels whose alpha is not zero, partly transparent ones included. The bound skips
        // an incomplete last pixel: 10 bytes are read as two.
        for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) opaque += bytes[i] != 0;  // alpha first
        sizes << QStringLiteral("%1x%2 (%3 bytes, %4 opaque)").arg(width).arg(height).arg(bytes.size()).arg(opaque);
    }
    argument.endArray();
    return sizes;
}

int Describe(const QString& item) {
    const QDBusMessage reply = CallItem(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {kItemInterface});
    if (reply.type() != QDBusMessage::ReplyMessage) return Fail(reply.errorMessage());
    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    // (s a(iiay) s s): icon name, images, title, text.
    const auto tip = properties.value(QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString tipIcon, tipTitle, tipText;
    tip.beginStructure();
    tip >> tipIcon;
    // Called only to move the argument's read position past the images; the title and text that
    // follow could not be read otherwise.
    Pixmaps(tip);
    tip >> tipTitle >> tipText;
    tip.endStructure();
    Print(QStringLiteral("tooltip: ") + tipTitle + (tipText.isEmpty() ? QString() : QStringLiteral(" / ") + tipText));
    Print(QStringLiteral("title: ") + properties.value(QStringLiteral("Title")).toString());
    Print(QStringLiteral("status: ") + properties.value(QStringLiteral("Status")).toString());
    Print(QStringLiteral("item is menu: ") + properties.value(QStringLiteral("ItemIsMenu")).toString());
    for (const QString& size : Pixmaps(properties.value(QStringLiteral("IconPixmap")).value<QDBusArgument>()))
        Print(QStringLiteral("icon: ") + size);
    return 0;
}

// The coordinates must go as two integers, which is how the method's D-Bus signature takes them.
// Any normal reply counts as success, whatever the item then does.
int Click(const QString& item, const QString& method, int x, int y) {
    const QDBusMessage reply = CallItem(item, kItemInterface, method, {x, y});
    return reply.type() == QDBusMessage::ReplyMessage ? 0 : Fail(method + QStringLiteral(": ") + reply.errorMessage());
}

struct MenuItem {
    int id = 0;
    QString label;
    bool separator = false;
};

// (ia{sv}av): an item's id, its properties, and its children, each a variant of the same.
void ReadLayout(const QDBusArgument& argument, QList<MenuItem>& items, int depth) {
    MenuItem item;
    QVariantMap properties;
    argument.beginStructure();
    argument >> item.id >> properties;
    item.label = properties.value(QStringLiteral("label")).toString();
    item.separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    if (depth > 0) items << item;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        ReadLayout(child.variant().value<QDBusArgument>(), items, depth + 1);
    }
    argument.endArray();
    argument.endStructure();
}

// What was sent has left once the bus has answered a call made after it.
int Flushed(int status) {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetId")));
    return reply.type() == QDBusMessage::ReplyMessage ? status : Fail(reply.errorMessage());
}

// The host's side of com.canonical.dbusmenu: each call waits for its answer, as a host does
// before it draws.
int OpenMenu(const QString& item, const QString& action, const QString& label) {
    const QDBusMessage pathReply = CallItem(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                            {kItemInterface, QStringLiteral("Menu")});
    if (pathReply.type() != QDBusMessage::ReplyMessage) return Fail(pathReply.errorMessage());
    const QString path = qdbus_cast<QDBusObjectPath>(pathReply.arguments().value(0).value<QDBusVariant>().variant()).path();
    Print(QStringLiteral("menu: ") + path);
    const QString menu = item.section(QLatin1Char('/'), 0, 0) + path;

    const QDBusMessage shown = CallItem(menu, kMenuInterface, QStringLiteral("AboutToShow"), {0});
    if (shown.type() != QDBusMessage::ReplyMessage) return Fail(QStringLiteral("AboutToShow: ") + shown.errorMessage());
    // Events are sent as hosts send them, answered or not: the item may be gone by the
    // answer (Exit).
    const auto event = [&menu](int id, const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(menu.section(QLatin1Char('/'), 0, 0),
                                                           QLatin1Char('/') + menu.section(QLatin1Char('/'), 1),
                                                           kMenuInterface, QStringLiteral("Event"));
        call.setArguments({id, name, QVariant::fromValue(QDBusVariant(QString())), 0u});
        Print(QStringLiteral("%1 %2").arg(name).arg(id));
        return QDBusConnection::sessionBus().send(call) ? 0 : Fail(QStringLiteral("cannot send ") + name);
    };
    if (const int failed = event(0, QStringLiteral("opened"))) return failed;
    const QDBusMessage layout = CallItem(menu, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage) return Fail(QStringLiteral("GetLayout: ") + layout.errorMessage());
    QList<MenuItem> items;
    ReadLayout(layout.arguments().value(1).value<QDBusArgument>(), items, 0);
    for (const MenuItem& shownItem : items)
        Print(QStringLiteral("item %1: %2").arg(shownItem.id).arg(shownItem.separator ? QStringLiteral("----") : shownItem.label));

    if (action == QLatin1String("open")) return 0;  // left open: the host never says it closed
    if (action == QLatin1String("close")) return event(0, QStringLiteral("closed"));
    const auto chosen = std::find_if(items.begin(), items.end(), [&label](const MenuItem& i) { return i.label == label; });
    if (chosen == items.end()) return Fail(QStringLiteral("no item ") + label);
    if (action == QLatin1String("qt-click")) return event(0, QStringLiteral("closed")) || event(chosen->id, QStringLiteral("clicked"));
    return event(chosen->id, QStringLiteral("clicked")) || event(0, QStringLiteral("closed"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!QDBusConnection::sessionBus().isConnected()) return Fail(QStringLiteral("no session bus"));
    const QString command = args.value(0);
    if (command == QLatin1String("serve")) return Serve();
    if (command == QLatin1String("wait-item") && args.size() == 2) return WaitFor(true, args[1].toInt());
    if (command == QLatin1String("wait-none") && args.size() == 2) return WaitFor(false, args[1].toInt());
    if (command == QLatin1String("describe") && args.size() == 2) return Describe(args[1]);
    if (command == QLatin1String("activate") && args.size() == 4) return Click(args[1], QStringLiteral("Activate"), args[2].toInt(), args[3].toInt());
    if (command == QLatin1String("context") && args.size() == 4) return Click(args[1], QStringLiteral("ContextMenu"), args[2].toInt(), args[3].toInt());
    if (command == QLatin1String("menu") && args.size() >= 3) return Flushed(OpenMenu(args[1], args[2], args.value(3)));
    return Fail(QStringLiteral("usage: sni_host serve | wait-item S | wait-none S | describe ITEM | activate|context ITEM X Y"
                               " | menu ITEM open|close|click|qt-click [LABEL]"));
}

#include "SniHost.moc"
