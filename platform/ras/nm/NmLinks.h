// The links NetworkManager runs (its PPPoE, mobile broadband and pppd VPN connections), as
// its active connections on the system bus show them: each gets a handle, kept while the
// active connection lives, and is listed by its connection's name with its device's
// counters. Other kinds (Ethernet, Wi-Fi, …) are no dial-up link and are left out.
//
// A link that was up and is gone by no hang-up of ours has ended: why, NetworkManager said
// in its signals (NmStateSignals), heard at the reads.
//
// The bus is read at most every few seconds, as the pppd service looks at every process, and
// at once after a hang-up; with no NetworkManager on it that is one question to the bus, and
// with no bus a look for its socket. Between reads, a link's state and counters come from its
// interface's files alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ras/nm/NmBus.h"
#include "ras/ras.h"
#include "ras/pppd/PppdTree.h"

namespace ras {

inline constexpr auto kNetworkManagerReadEvery = std::chrono::seconds(5);
// Handles of NetworkManager's links have this bit set, and the pppd service's never.
inline constexpr std::uint32_t kNmHandleBit = std::uint32_t{1} << 31;

struct NmLink {
    NmActiveConnection active;
    KeptFile operstate, rxBytes, txBytes;  // <net>/IF/…
    // When it was first seen activated: NetworkManager tells no time of its own.
    std::optional<std::chrono::system_clock::time_point> upSince;
    bool hungUpHere = false;  // deactivated by us: its end is the user's own, and no news
};

// Whether an active connection of this type may be a link of ours to show, on the right
// interface; and whether it is, on this one.
bool MayBeDialUpKind(std::string_view type);
bool IsDialUpKind(std::string_view type, std::string_view interface);

class NmLinks {
public:
    using Handle = std::uint32_t;
    using Clock = std::chrono::steady_clock;

    // `bus` as NmBus takes it; `net`: where the interfaces' files are.
    NmLinks(std::string bus, std::filesystem::path net);

    // Reads the bus when it is due: every few seconds, and at once after ReadSoon. `wallNow`
    // tells the time a link is first seen up.
    void Refresh(Clock::time_point now, const std::function<std::chrono::system_clock::time_point()>& wallNow);
    // The next Refresh reads the bus.
    void ReadSoon() { due_ = true; }

    const std::map<Handle, NmLink>& All() const { return links_; }
    NmLink* Find(Handle handle);
    // Whether NetworkManager was on the bus at the last read.
    bool Present() const { return present_; }
    // Whether a pppd with this interface (may be empty) and ipparam is one of NetworkManager's
    // links, shown here already.
    bool Owns(std::string_view interface, std::string_view ipparam) const;

    // Deactivates the link's active connection; nothing when NetworkManager did.
    std::optional<NmBus::Refusal> HangUp(Handle handle);

    // The link of an active connection, as the last read listed it.
    std::optional<Handle> HandleOf(const std::string& active) const;

    struct LinkEnd {
        std::string name;  // as it was listed
        DWORD error = ERROR_SUCCESS;
        std::string detail;  // NetworkManager's reason
    };
    // The ends of the links that were up and went by no hang-up of ours, NetworkManager
    // staying on the bus, each once.
    std::vector<LinkEnd> TakeEnds();

private:
    void Take(std::vector<NmActiveConnection> connections, std::chrono::system_clock::time_point wallNow, bool present);

    NmBus bus_;
    std::filesystem::path net_;
    std::map<Handle, NmLink> links_;
    std::map<std::string, Handle> handles_;  // by active connection's path
    std::vector<LinkEnd> ends_;
    Handle nextHandle_ = kNmHandleBit | 1;
    std::optional<Clock::time_point> read_;
    bool due_ = true;
    bool present_ = false;
};

}  // namespace ras
