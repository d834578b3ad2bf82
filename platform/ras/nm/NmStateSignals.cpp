/*
 * Records NetworkManager's StateChanged signals in two maps that can be asked later. Listen
 * installs one match for active connections and one for devices, both with this object as user
 * data. While the bus is processed, OnActive overwrites the last state and reason of a connection,
 * and OnDevice keeps the reason of a device's last failure. EndOf joins both maps into one
 * NmEndReason.
 */
#include "ras/nm/NmStateSignals.h"

#include <systemd/sd-bus.h>

#include "debug/DebugChannels.h"
#include "ras/nm/NmBus.h"

namespace ras {
namespace {

constexpr const char* kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";
// NMDeviceState's "failed".
constexpr std::uint32_t kDeviceFailed = 120;
// NMDeviceState's "prepare": an activation begins, and an older failure is no news of it.
constexpr std::uint32_t kDevicePrepare = 40;

}  // namespace

NmStateSignals::~NmStateSignals() { Stop(); }

void NmStateSignals::Stop() {
    // unref returns null, so Stop can be called repeatedly. Only the listening ends; what was
    // recorded stays.
    activeSlot_ = sd_bus_slot_unref(activeSlot_);
    deviceSlot_ = sd_bus_slot_unref(deviceSlot_);
}

bool NmStateSignals::Listen(sd_bus* bus) {
    // Old matches go first, or a second Listen would overwrite their slots and lose them. If the
    // second match fails, the first is dropped too: both are installed or neither.
    Stop();
    const std::string name(kNetworkManagerName);
    if (sd_bus_match_signal(bus, &activeSlot_, name.c_str(), nullptr, kActiveInterface, "StateChanged", OnActive, this) < 0 ||
        sd_bus_match_signal(bus, &deviceSlot_, name.c_str(), nullptr, kDeviceInterface, "StateChanged", OnDevice, this) < 0) {
        Stop();
        return false;
    }
    return true;
}

int NmStateSignals::OnActive(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
    std::uint32_t state = 0;
    std::uint32_t reason = 0;
    if (sd_bus_message_read(message, "uu", &state, &reason) < 0) return 0;
    const char* path = sd_bus_message_get_path(message);
    if (path == nullptr) return 0;
    DEBUG_SAY(Ras, "NetworkManager: %s went to state %u, reason %u", path, state, reason);
    static_cast<NmStateSignals*>(self)->active_[path] = {static_cast<NmActiveState>(state), reason};
    return 0;
}

int NmStateSignals::OnDevice(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
    std::uint32_t state = 0;
    std::uint32_t old = 0;
    std::uint32_t reason = 0;
    const char* path = sd_bus_message_get_path(message);
    if (path == nullptr || sd_bus_message_read(message, "uuu", &state, &old, &reason) < 0) return 0;
    // For a retried device, state 120 stores a reason, 40 erases it, and a new 120 stores the new
    // one. Other states leave the map alone.
    if (state == kDevicePrepare) static_cast<NmStateSignals*>(self)->deviceFailures_.erase(path);
    if (state != kDeviceFailed) return 0;
    DEBUG_SAY(Ras, "NetworkManager: device %s failed, reason %u", path, reason);
    static_cast<NmStateSignals*>(self)->deviceFailures_[path] = reason;
    return 0;
}

std::optional<NmStateSignals::ActiveChange> NmStateSignals::Active(const std::string& path) const {
    const auto it = active_.find(path);
    if (it == active_.end()) return std::nullopt;
    return it->second;
}

NmEndReason NmStateSignals::EndOf(const std::string& active, const std::vector<std::string>& devices) const {
    // A connection not yet Deactivated leaves `active` at its default. Among the devices, the
    // first in the caller's order with a recorded failure decides.
    NmEndReason reason;
    if (const auto change = Active(active); change && change->state == NmActiveState::Deactivated)
        reason.active = change->reason;
    for (const std::string& device : devices) {
        if (const auto it = deviceFailures_.find(device); it != deviceFailures_.end()) {
            reason.device = it->second;
            break;
        }
    }
    // With several failures recorded, this takes the one whose path sorts first, not the latest.
    if (devices.empty() && !deviceFailures_.empty()) reason.device = deviceFailures_.begin()->second;
    return reason;
}

void NmStateSignals::KeepOnly(const std::set<std::string>& actives) {
    // Device failures are not trimmed here; they go only when their device prepares again.
    std::erase_if(active_, [&](const auto& each) { return !actives.contains(each.first); });
}

}  // namespace ras
