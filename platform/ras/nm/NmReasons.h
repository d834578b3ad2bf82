// Why NetworkManager ended or failed an activation, as the error code of a dial and the
// words of its line. The active connection's reason (NMActiveConnectionStateReason) is the
// one a VPN has, and it names a deactivation the user asked for; for a connection on a
// device (PPPoE, mobile broadband) it says only "device disconnected", and the device's
// reason (NMDeviceStateReason, as it failed) names what ended it: the PPP link, the modem,
// the carrier, missing secrets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ras/ras.h"

namespace ras {

// NMActiveConnectionStateReason values the table reads on its own.
inline constexpr std::uint32_t kNmActiveReasonUnknown = 0;
inline constexpr std::uint32_t kNmActiveReasonDeviceDisconnected = 3;
// NMDeviceStateReason's "PPP failed": NetworkManager's pppd exited before the link was up;
// and "PPP disconnected", which NetworkManager 1.42 tells as often for the same pppd's end
// (seen with a refused login on a real PPPoE link).
inline constexpr std::uint32_t kNmDeviceReasonPppDisconnected = 13;
inline constexpr std::uint32_t kNmDeviceReasonPppFailed = 14;

struct NmEndReason {
    std::optional<std::uint32_t> active;  // from the active connection's StateChanged
    std::optional<std::uint32_t> device;  // from its device's StateChanged to "failed"
};

// The remote-access code nearest to NetworkManager's reason: the device's where the active
// connection's tells nothing more than a device's end, else the active connection's.
DWORD NmReasonError(const NmEndReason& reason);
// Whether the device's reason is the one the code is from: the active connection's says no
// more than a device's end.
bool NmDeviceReasonTells(const NmEndReason& reason);
// `NetworkManager: WORDS (device reason N)` or `(reason N)`, of the reason the code is from;
// `NetworkManager told no reason` without one.
std::string NmReasonDetail(const NmEndReason& reason);

}  // namespace ras
