// What NetworkManager says of its active connections' and devices' state changes, caught as
// its signals arrive: the reason an active connection went where it went, and the reason a
// device failed. NetworkManager tells a reason only in these signals (a device that failed
// is "disconnected" with no reason a moment later), so whoever wants one listens from
// before it is given, and takes the signals in whenever it next looks at the bus.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ras/nm/NmReasons.h"

namespace ras {

// NMActiveConnectionState.
enum class NmActiveState : std::uint32_t { Unknown = 0, Activating = 1, Activated = 2, Deactivating = 3, Deactivated = 4 };

class NmStateSignals {
public:
    NmStateSignals() = default;
    ~NmStateSignals();
    NmStateSignals(const NmStateSignals&) = delete;
    NmStateSignals& operator=(const NmStateSignals&) = delete;

    // Listens on `bus` (again, after a new connection); false when the bus takes no match.
    bool Listen(sd_bus* bus);
    void Stop();

    struct ActiveChange {
        NmActiveState state = NmActiveState::Unknown;
        std::uint32_t reason = 0;
    };
    // The last change of the active connection heard of.
    std::optional<ActiveChange> Active(const std::string& path) const;
    // Why the active connection on these devices ended, as far as was heard; with no device
    // known (it went before they were read), a device heard failing is taken for its own.
    NmEndReason EndOf(const std::string& active, const std::vector<std::string>& devices) const;
    // Forgets what was heard of every active connection but these.
    void KeepOnly(const std::set<std::string>& actives);

private:
    static int OnActive(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnDevice(sd_bus_message* message, void* self, sd_bus_error* error);

    sd_bus_slot* activeSlot_ = nullptr;
    sd_bus_slot* deviceSlot_ = nullptr;
    std::map<std::string, ActiveChange> active_;
    std::map<std::string, std::uint32_t> deviceFailures_;  // by device, the last failure's reason
};

}  // namespace ras
