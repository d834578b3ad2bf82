/*
 * Talks to NetworkManager over D-Bus through sd-bus: lists active connections, finds a saved
 * profile by its id, reads a connection's state and devices, and asks for a deactivation. The
 * public queries go through `Bus()`, which connects on first use, keeps the connection in `bus_`
 * and replaces it once it is no longer open. `states_` listens on that same connection, so it is
 * stopped before the connection is closed and started again with a new one; what it hears is
 * dispatched when `Hear()` runs. Results are copied out of the replies into plain strings, so
 * nothing returned depends on a message still being held.
 */
#include "ras/nm/NmBus.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "debug/DebugChannels.h"

namespace ras {
namespace {

// The bus name that calls are addressed to; `kManagerInterface` has the same text but is the
// interface of the manager object.
constexpr const char* kName = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManagerInterface = "org.freedesktop.NetworkManager";
constexpr const char* kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kProfileInterface = "org.freedesktop.NetworkManager.Settings.Connection";

// An error record that frees itself.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusError() = default;
    // A copy would free the same name and message twice.
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error); }
};

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd-bus hands over the array and each string in it, so both are freed here. An empty array gives
// an empty list; nothing is returned only when the reply cannot be read.
std::optional<std::vector<std::string>> ReadPaths(sd_bus_message* reply) {
    char** paths = nullptr;
    if (sd_bus_message_read_strv(reply, &paths) < 0) return std::nullopt;
    std::vector<std::string> list;
    for (char** each = paths; each != nullptr && *each != nullptr; ++each) {
        list.emplace_back(*each);
        std::free(*each);
    }
    std::free(static_cast<void*>(paths));
    return list;
}

// The string comes allocated and is freed after copying. An object that has gone and a property
// that cannot be read look alike: nothing. A property that is empty comes back as an empty string.
std::optional<std::string> StringProperty(sd_bus* bus, const char* path, const char* interface, const char* member) {
    BusError error;
    char* value = nullptr;
    if (sd_bus_get_property_string(bus, kName, path, interface, member, &error.error, &value) < 0) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

std::optional<std::vector<std::string>> PathsProperty(sd_bus* bus, const char* path, const char* interface,
                                                      const char* member) {
    BusError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_get_property(bus, kName, path, interface, member, &error.error, &reply, "ao") < 0) return std::nullopt;
    // Released on return, after `ReadPaths` has made its own copies.
    const Message kept(reply);
    return ReadPaths(reply);
}

// The "connection" setting's id and type, from GetSettings' a{sa{sv}}; false when the
// answer is not of that shape.
bool ReadIdAndType(sd_bus_message* reply, std::string& id, std::string& type) {
    if (sd_bus_message_enter_container(reply, 'a', "{sa{sv}}") <= 0) return false;
    int entered = 0;
    // Entering gives a positive number for an entry, 0 at the end of the array and a negative one
    // on failure, so the loop ends on either of the last two and `entered` tells them apart
    // afterwards.
    while ((entered = sd_bus_message_enter_container(reply, 'e', "sa{sv}")) > 0) {
        const char* setting = nullptr;
        if (sd_bus_message_read(reply, "s", &setting) < 0) return false;
        if (std::strcmp(setting, "connection") != 0) {
            // An entry has to be read to its end before it can be left, so settings of no interest
            // are stepped over rather than ignored.
            if (sd_bus_message_skip(reply, "a{sv}") < 0) return false;
        } else {
            if (sd_bus_message_enter_container(reply, 'a', "{sv}") <= 0) return false;
            while ((entered = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
                const char* key = nullptr;
                char kind = 0;
                const char* contents = nullptr;
                // Peeking gives the signature of what the variant holds without moving past it, so
                // the value can still be read or skipped.
                if (sd_bus_message_read(reply, "s", &key) < 0 || sd_bus_message_peek_type(reply, &kind, &contents) < 0)
                    return false;
                std::string* wanted = std::strcmp(key, "id") == 0 ? &id : std::strcmp(key, "type") == 0 ? &type : nullptr;
                const char* value = nullptr;
                // An id or type that is not a string is skipped like any other key and leaves its
                // output as it was.
                if (wanted != nullptr && contents != nullptr && std::strcmp(contents, "s") == 0) {
                    if (sd_bus_message_read(reply, "v", "s", &value) < 0) return false;
                    *wanted = value;
                } else if (sd_bus_message_skip(reply, "v") < 0) {
                    return false;
                }
                if (sd_bus_message_exit_container(reply) < 0) return false;
            }
            if (entered < 0 || sd_bus_message_exit_container(reply) < 0) return false;
        }
        if (sd_bus_message_exit_container(reply) < 0) return false;
    }
    // The inner loop shares `entered`, but by here it holds the outer loop's last result: 0 when
    // all entries were read. An answer without a "connection" setting is also true, with both
    // strings untouched.
    return entered >= 0;
}

constexpr std::string_view kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

// The socket a bus address's first unix:path= names; empty for any other.
std::string SocketPathOf(std::string_view address) {
    // An address may list several alternatives separated by semicolons; only the first is looked
    // at.
    address = address.substr(0, address.find(';'));
    constexpr std::string_view kUnix = "unix:";
    if (!address.starts_with(kUnix)) return {};
    address.remove_prefix(kUnix.size());
    while (!address.empty()) {
        const std::string_view pair = address.substr(0, address.find(','));
        if (pair.starts_with("path=")) return std::string(pair.substr(5));
        // Steps over the pair and its comma; the last pair has no comma, hence the minimum. With
        // "abstract=/tmp/x,guid=1" 16 characters go first, then the 6 that are left, and no path
        // is found.
        address.remove_prefix(std::min(address.size(), pair.size() + 1));
    }
    return {};
}

}  // namespace

NmBus::NmBus(std::string address) : address_(std::move(address)) {}

NmBus::~NmBus() { Drop(); }

// The listener goes first, while the connection it was given still exists. The null pointer makes
// the next `Bus()` connect anew.
void NmBus::Drop() {
    states_.Stop();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
}

// Gives the open connection, still owned by this object, or null when there is none to be had. It
// may replace `bus_`, so a pointer kept from an earlier call may be stale.
sd_bus* NmBus::Bus() {
    // A connection made before a fork is no use in the child, nor one whose bus has gone.
    if (bus_ != nullptr && sd_bus_is_open(bus_) <= 0) Drop();
    if (bus_ != nullptr) return bus_;
    // No socket, no bus: one system call, where a connect that fails costs thousands of
    // instructions every time NetworkManager is looked for.
    const char* environment = address_.empty() ? std::getenv("DBUS_SYSTEM_BUS_ADDRESS") : nullptr;
    const std::string_view address = !address_.empty() ? std::string_view(address_)
                                     : environment != nullptr ? std::string_view(environment)
                                                              : kDefaultSystemBus;
    // An address that names no socket path skips this test and goes straight to the connect.
    if (const std::string socket = SocketPathOf(address); !socket.empty() && access(socket.c_str(), F_OK) != 0)
        return nullptr;
    sd_bus* bus = nullptr;
    int result = 0;
    if (address_.empty()) {
        result = sd_bus_open_system(&bus);
    } else if ((result = sd_bus_new(&bus)) >= 0) {
        // Being a bus client makes sd-bus introduce itself to the bus daemon on start, without
        // which the daemon would route no calls. The first step that fails ends the chain.
        if ((result = sd_bus_set_address(bus, address_.c_str())) >= 0 && (result = sd_bus_set_bus_client(bus, 1)) >= 0)
            result = sd_bus_start(bus);
    }
    if (result < 0) {
        // The object may exist although a later step failed.
        if (bus != nullptr) sd_bus_unref(bus);
        return nullptr;
    }
    // Holds for calls that set no limit of their own, as those here do not, so a silent service
    // cannot block the caller for longer.
    sd_bus_set_method_call_timeout(bus, std::chrono::microseconds(kNetworkManagerCallLimit).count());
    bus_ = bus;
    // Heard from now on: a reason is told once, as it is given.
    if (!states_.Listen(bus_)) DEBUG_SAY(Ras, "NetworkManager's state changes cannot be listened to");
    return bus_;
}

// Asks the bus daemon who owns the name, not NetworkManager itself, so the question does not start
// the service.
bool NmBus::NetworkManagerRuns() {
    if (Bus() == nullptr) return false;
    BusError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           &error.error, &reply, "s", kName) < 0) {
        Drop();  // the bus itself does not answer: connected again next time
        return false;
    }
    const Message kept(reply);
    // sd-bus stores a D-Bus boolean as an int; a `bool` here would be written past its end.
    int owned = 0;
    return sd_bus_message_read(reply, "b", &owned) >= 0 && owned != 0;
}

std::optional<std::vector<NmActiveConnection>> NmBus::ActiveConnections(
    const std::function<bool(std::string_view type)>& wanted) {
    // `NetworkManagerRuns` may drop the connection, but it then returns false, so `bus_` is not
    // used below as null. Nothing means that NetworkManager could not be asked; an empty list
    // means that no connection was wanted.
    if (Bus() == nullptr || !NetworkManagerRuns()) return std::nullopt;
    Hear();
    const auto paths = PathsProperty(bus_, kManagerPath, kManagerInterface, "ActiveConnections");
    if (!paths) return std::nullopt;
    std::vector<NmActiveConnection> connections;
    // One that goes while it is read is left out: it is gone.
    for (const std::string& path : *paths) {
        // The type is read first, so an unwanted connection costs one call and not the whole set.
        auto type = StringProperty(bus_, path.c_str(), kActiveInterface, "Type");
        if (!type || !wanted(*type)) continue;
        if (auto connection = ReadActiveConnection(path, std::move(*type))) connections.push_back(std::move(*connection));
    }
    return connections;
}

std::optional<NmActiveConnection> NmBus::ReadActiveConnection(const std::string& path, std::string type) {
    NmActiveConnection connection;
    connection.path = path;
    connection.type = std::move(type);
    auto id = StringProperty(bus_, path.c_str(), kActiveInterface, "Id");
    const auto devices = PathsProperty(bus_, path.c_str(), kActiveInterface, "Devices");
    BusError error;
    std::uint32_t state = 0;
    if (!id || !devices ||
        sd_bus_get_property_trivial(bus_, kName, path.c_str(), kActiveInterface, "State", &error.error, 'u', &state) < 0)
        return std::nullopt;
    connection.id = std::move(*id);
    connection.state = static_cast<NmActiveState>(state);
    connection.devices = *devices;
    // The first device with an interface name decides. One with Interface "ttyUSB0" and
    // IpInterface "ppp0" gives port "ttyUSB0" and interface "ppp0"; with IpInterface empty both
    // are "ttyUSB0". With no such device the connection is still returned, both names left unset.
    for (const std::string& device : *devices) {
        auto port = StringProperty(bus_, device.c_str(), kDeviceInterface, "Interface");
        auto interface = StringProperty(bus_, device.c_str(), kDeviceInterface, "IpInterface");
        if (!interface || interface->empty()) interface = port;
        if (interface && !interface->empty()) {
            connection.interface = std::move(*interface);
            if (port) connection.port = std::move(*port);
            break;
        }
    }
    return connection;
}

// Nothing returned means the request was accepted; otherwise the refusal carries the D-Bus error
// name and a text.
std::optional<NmBus::Refusal> NmBus::Deactivate(const std::string& path) {
    if (Bus() == nullptr) return Refusal{"", "the system bus cannot be reached"};
    BusError error;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus_, kName, kManagerPath, kManagerInterface, "DeactivateConnection", &error.error,
                                          &reply, "o", path.c_str());
    sd_bus_message_unref(reply);
    if (result >= 0) return std::nullopt;
    // The error record may lack a name or message; the text then comes from the negative errno
    // that sd-bus returned.
    Refusal refusal{error.error.name != nullptr ? error.error.name : "",
                    error.error.message != nullptr ? error.error.message : std::string(std::strerror(-result))};
    DEBUG_SAY(Ras, "NetworkManager refused to deactivate %s: %s", path.c_str(), refusal.name.c_str());
    return refusal;
}

// Handles what is already waiting, without blocking for more, and stops when nothing is left or on
// an error. It does not connect by itself.
void NmBus::Hear() {
    if (bus_ == nullptr) return;
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
}

// Profile ids need not be unique: the first in NetworkManager's order that has this id and a
// wanted type is taken.
std::optional<NmProfile> NmBus::FindProfile(std::string_view id, const std::function<bool(std::string_view type)>& wanted) {
    if (Bus() == nullptr || !NetworkManagerRuns()) return std::nullopt;
    BusError error;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus_, kName, kSettingsPath, kSettingsInterface, "ListConnections", &error.error, &reply, "") < 0)
        return std::nullopt;
    const Message kept(reply);
    const auto paths = ReadPaths(reply);
    if (!paths) return std::nullopt;
    // One that goes while it is read is left out: it is gone.
    for (const std::string& path : *paths) {
        BusError settingsError;
        sd_bus_message* settings = nullptr;
        if (sd_bus_call_method(bus_, kName, path.c_str(), kProfileInterface, "GetSettings", &settingsError.error, &settings,
                               "") < 0)
            continue;
        const Message keptSettings(settings);
        // Made afresh for each path, so an id or type read from one profile cannot linger into the
        // next.
        NmProfile profile{.path = path, .id = {}, .type = {}};
        if (ReadIdAndType(settings, profile.id, profile.type) && profile.id == id && wanted(profile.type)) return profile;
    }
    return std::nullopt;
}

// Skips the check that NetworkManager runs, as a failed read already gives nothing, whether the
// service or just this connection has gone.
std::optional<NmActiveState> NmBus::ActiveState(const std::string& path) {
    if (Bus() == nullptr) return std::nullopt;
    BusError error;
    std::uint32_t state = 0;
    if (sd_bus_get_property_trivial(bus_, kName, path.c_str(), kActiveInterface, "State", &error.error, 'u', &state) < 0)
        return std::nullopt;
    return static_cast<NmActiveState>(state);
}

// An empty list is a connection without devices; nothing means it could not be read.
std::optional<std::vector<std::string>> NmBus::ActiveDevices(const std::string& path) {
    if (Bus() == nullptr) return std::nullopt;
    return PathsProperty(bus_, path.c_str(), kActiveInterface, "Devices");
}

}  // namespace ras
