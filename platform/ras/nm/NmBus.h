// NetworkManager as the system bus shows it: its active connections, their deactivation, its
// connection profiles and their activation, through sd-bus with short synchronous calls and
// no main loop. The connection to the bus is made when first asked for, and made again after
// the bus has gone; from then on it hears NetworkManager's state changes, taken in at each
// look (NmStateSignals).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ras/nm/NmStateSignals.h"

struct sd_bus;

namespace ras {

inline constexpr std::string_view kNetworkManagerName = "org.freedesktop.NetworkManager";
// What NetworkManager gives its pppds as their ipparam: a path of its own objects.
inline constexpr std::string_view kNetworkManagerPathPrefix = "/org/freedesktop/NetworkManager/";
// How long a call may wait for NetworkManager's answer.
inline constexpr auto kNetworkManagerCallLimit = std::chrono::seconds(1);

struct NmActiveConnection {
    std::string path;       // its object, which deactivates it
    std::string id;         // the connection's name, as the desktop shows it (UTF-8)
    std::string type;       // pppoe, gsm, cdma, vpn, 802-3-ethernet, …
    std::string interface;  // its first device's IP interface, else that device's own
    std::string port;       // that device's own interface: a PPPoE connection's Ethernet port
    std::vector<std::string> devices;  // their objects
    NmActiveState state = NmActiveState::Unknown;
};

// A connection profile NetworkManager keeps.
struct NmProfile {
    std::string path;  // its object, which activates it
    std::string id;
    std::string type;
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

    // The profile of this id whose type `wanted` takes; nothing when there is none, or no
    // NetworkManager to ask.
    std::optional<NmProfile> FindProfile(std::string_view id, const std::function<bool(std::string_view type)>& wanted);
    // An active connection's state and devices as NetworkManager has them now; nothing once
    // it is gone.
    std::optional<NmActiveState> ActiveState(const std::string& path);
    std::optional<std::vector<std::string>> ActiveDevices(const std::string& path);

    // The bus, connected; null when it cannot be had.
    sd_bus* Bus();
    bool NetworkManagerRuns();
    // Takes in what the bus has brought since the last look: the state changes heard, and
    // any call to an object served on it.
    void Hear();
    const NmStateSignals& States() const { return states_; }
    NmStateSignals& States() { return states_; }

private:
    void Drop();
    std::optional<NmActiveConnection> ReadActiveConnection(const std::string& path, std::string type);

    std::string address_;
    sd_bus* bus_ = nullptr;
    NmStateSignals states_;
};

}  // namespace ras
