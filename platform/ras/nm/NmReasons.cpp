#include "ras/nm/NmReasons.h"

#include <array>
#include <string_view>

namespace ras {
namespace {

struct Meaning {
    std::uint32_t reason;
    DWORD error;
    std::string_view words;
};

// NMActiveConnectionStateReason.
constexpr std::array<Meaning, 14> kActiveReasons = {{
    {0, ERROR_UNKNOWN, "unknown"},
    {1, ERROR_NO_CONNECTION, "none"},
    {2, ERROR_USER_DISCONNECTION, "deactivated by a user"},
    {3, ERROR_NO_CONNECTION, "the device disconnected"},
    {4, ERROR_NO_CONNECTION, "the VPN service stopped"},
    {5, ERROR_PPP_NO_PROTOCOLS_CONFIGURED, "the IP configuration was invalid"},
    {6, ERROR_REQUEST_TIMEOUT, "the connection attempt timed out"},
    {7, ERROR_REQUEST_TIMEOUT, "the VPN service did not start in time"},
    {8, ERROR_DEVICE_DOES_NOT_EXIST, "the VPN service failed to start"},
    {9, ERROR_AUTHENTICATION_FAILURE, "no valid secrets"},
    {10, ERROR_AUTHENTICATION_FAILURE, "the login failed"},
    {11, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "the connection was removed"},
    {12, ERROR_UNKNOWN, "a connection it depends on failed"},
    {14, ERROR_DEVICE_DOES_NOT_EXIST, "the device was removed"},
}};

// NMDeviceStateReason, those a dial-up link meets.
constexpr std::array<Meaning, 35> kDeviceReasons = {{
    {1, ERROR_UNKNOWN, "unknown"},
    {4, ERROR_UNKNOWN, "the device could not be configured"},
    {5, ERROR_PPP_NO_PROTOCOLS_CONFIGURED, "no IP configuration could be had"},
    {6, ERROR_PPP_NO_PROTOCOLS_CONFIGURED, "the IP configuration expired"},
    {7, ERROR_AUTHENTICATION_FAILURE, "secrets were required but not given"},
    {12, ERROR_DEVICE_DOES_NOT_EXIST, "the PPP service failed to start"},
    {13, ERROR_NO_CONNECTION, "the PPP link disconnected"},
    {14, ERROR_UNKNOWN, "the PPP link failed"},
    {23, ERROR_LINE_BUSY, "the line is busy"},
    {24, ERROR_NO_DIALTONE, "the modem found no dial tone"},
    {25, ERROR_NO_CARRIER, "no carrier"},
    {26, ERROR_NO_ANSWER, "the modem's dial timed out"},
    {27, ERROR_NO_ANSWER, "the modem's dial failed"},
    {28, ERROR_FROM_DEVICE, "the modem could not be initialized"},
    {29, ERROR_UNKNOWN, "the APN was refused"},
    {30, ERROR_NO_CARRIER, "the modem is not searching for a network"},
    {31, ERROR_NO_CARRIER, "the network refused the registration"},
    {32, ERROR_NO_CARRIER, "the network registration timed out"},
    {33, ERROR_NO_CARRIER, "the network registration failed"},
    {34, ERROR_FROM_DEVICE, "the SIM PIN check failed"},
    {35, ERROR_DEVICE_DOES_NOT_EXIST, "the device's firmware is missing"},
    {36, ERROR_DEVICE_DOES_NOT_EXIST, "the device was removed"},
    {37, ERROR_NO_CONNECTION, "the system is going to sleep"},
    {38, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "the connection was removed"},
    {39, ERROR_USER_DISCONNECTION, "a user or a client asked for it"},
    {40, ERROR_PORT_NOT_CONNECTED, "the carrier of the network port is gone (no cable)"},
    {43, ERROR_DEVICE_DOES_NOT_EXIST, "the modem was not found"},
    {45, ERROR_FROM_DEVICE, "no SIM card"},
    {46, ERROR_FROM_DEVICE, "the SIM's PIN is required"},
    {47, ERROR_FROM_DEVICE, "the SIM's PUK is required"},
    {48, ERROR_FROM_DEVICE, "the SIM is wrong"},
    {52, ERROR_DEVICE_DOES_NOT_EXIST, "ModemManager is not running"},
    {57, ERROR_FROM_DEVICE, "the modem failed"},
    {59, ERROR_FROM_DEVICE, "the SIM's PIN was incorrect"},
    {60, ERROR_USER_DISCONNECTION, "a new activation replaced it"},
}};

template <std::size_t N>
const Meaning* Find(const std::array<Meaning, N>& table, std::uint32_t reason) {
    for (const Meaning& each : table) {
        if (each.reason == reason) return &each;
    }
    return nullptr;
}

}  // namespace

bool NmDeviceReasonTells(const NmEndReason& reason) {
    if (!reason.device) return false;
    return !reason.active || *reason.active == kNmActiveReasonDeviceDisconnected ||
           *reason.active == kNmActiveReasonUnknown;
}

DWORD NmReasonError(const NmEndReason& reason) {
    if (NmDeviceReasonTells(reason)) {
        const Meaning* meaning = Find(kDeviceReasons, *reason.device);
        return meaning != nullptr ? meaning->error : ERROR_UNKNOWN;
    }
    if (!reason.active) return ERROR_NO_CONNECTION;
    const Meaning* meaning = Find(kActiveReasons, *reason.active);
    return meaning != nullptr ? meaning->error : ERROR_UNKNOWN;
}

std::string NmReasonDetail(const NmEndReason& reason) {
    const bool device = NmDeviceReasonTells(reason);
    if (!device && !reason.active) return "NetworkManager told no reason";
    const std::uint32_t value = device ? *reason.device : *reason.active;
    const Meaning* meaning = device ? Find(kDeviceReasons, value) : Find(kActiveReasons, value);
    std::string detail = "NetworkManager: ";
    detail += meaning != nullptr ? meaning->words : std::string_view("a reason it has no words for here");
    detail.append(device ? " (device reason " : " (reason ").append(std::to_string(value)).append(")");
    return detail;
}

}  // namespace ras
