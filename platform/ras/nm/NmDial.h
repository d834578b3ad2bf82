// A dial of a connection profile NetworkManager keeps (PPPoE, mobile broadband, a VPN): the
// profile activated and waited for until it is up or NetworkManager has given it up, within
// the dial's limit, and ended at once when the process is asked to end. A typed password
// reaches NetworkManager through a secret agent that lives as long as the dial; the login is
// the profile's own (NetworkManager takes no login for one activation).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ras/ras.h"

namespace ras {

struct NmDialEnd {
    DWORD error = ERROR_SUCCESS;
    std::string active;  // the active connection, when it came up
    std::string detail;  // why it did not, in a few words
};

// Dials the dial-up profile named `name` over the bus at `bus` (as NmBus takes it);
// `password` empty: the profile's own secrets. Nothing when NetworkManager is not on the
// bus or has no dial-up profile of that name.
std::optional<NmDialEnd> DialNetworkManager(const std::string& bus, const std::string& name, const std::string& password,
                                            std::chrono::milliseconds limit);

}  // namespace ras
