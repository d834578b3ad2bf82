// NetworkManager as the system bus shows it: its active connections, and their deactivation,
// through sd-bus with short synchronous calls and no main loop. The connection to the bus
// is made when first asked for, and made again after the bus has gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus;

namespace ras {

inline constexpr std::string_view kNetworkManagerName = "org.freedesktop.NetworkManager";
// What NetworkManager gives its pppds as their ipparam: a path of its own objects.
inline constexpr std::string_view kNetworkManagerPathPrefix = "/org/freedesktop/NetworkManager/";
// How long a call may wait for NetworkManager's answer.
inline constexpr auto kNetworkManagerCallLimit = std::chrono::seconds(1);

// NMActiveConnectionState.
enum class NmActiveState : std::uint32_t { Unknown = 0, Activating = 1, Activated = 2, Deactivating = 3, Deactivated = 4 };

struct NmActiveConnection {
    std::string path;       // its object, which deactivates it
    std::string id;         // the connection's name, as the desktop shows it (UTF-8)
    std::string type;       // pppoe, gsm, cdma, vpn, 802-3-ethernet, …
    std::string interface;  // its first device's IP interface, else that device's own
    NmActiveState state = NmActiveState::Unknown;
};

class NmBus {
public:
    // `address`: a D-Bus address; empty: the system bus, where DBUS_SYSTEM_BUS_ADDRESS or the
    // system's default says.
    explicit NmBus(std::string address);
    ~NmBus();
    NmBus(const NmBus&) = delete;
    NmBus& operator=(const NmBus&) = delete;

    // NetworkManager's active connections of the types `wanted` takes (the others are not
    // read beyond their type); nothing when there is no bus, or no NetworkManager on it, or
    // it does not answer.
    std::optional<std::vector<NmActiveConnection>> ActiveConnections(const std::function<bool(std::string_view type)>& wanted);

    struct Refusal {
        std::string name;     // the D-Bus error's, e.g. org.freedesktop.NetworkManager.PermissionDenied
        std::string message;  // NetworkManager's words
    };
    // Asks NetworkManager to deactivate the active connection; nothing when it did.
    std::optional<Refusal> Deactivate(const std::string& path);

private:
    // The bus, connected; null when it cannot be had.
    sd_bus* Bus();
    void Drop();
    bool NetworkManagerRuns();
    std::optional<NmActiveConnection> ReadActiveConnection(const std::string& path, std::string type);

    std::string address_;
    sd_bus* bus_ = nullptr;
};

}  // namespace ras
