#include "ras/nm/NmLinks.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <utility>

#include "debug/DebugChannels.h"
#include "ras/nm/NmReasons.h"

namespace ras {

bool MayBeDialUpKind(std::string_view type) { return type == "pppoe" || type == "gsm" || type == "cdma" || type == "vpn"; }

bool IsDialUpKind(std::string_view type, std::string_view interface) {
    if (type == "pppoe" || type == "gsm" || type == "cdma") return true;
    // A VPN is a dial-up link when pppd carries it (L2TP, PPTP, SSTP, openfortivpn).
    return type == "vpn" && interface.starts_with("ppp");
}

NmLinks::NmLinks(std::string bus, std::filesystem::path net) : bus_(std::move(bus)), net_(std::move(net)) {}

void NmLinks::Refresh(Clock::time_point now, const std::function<std::chrono::system_clock::time_point()>& wallNow) {
    if (!due_ && read_ && now - *read_ < kNetworkManagerReadEvery) return;
    due_ = false;
    read_ = now;
    auto connections = bus_.ActiveConnections(MayBeDialUpKind);
    if (present_ != connections.has_value())
        DEBUG_SAY(Ras, "NetworkManager %s the system bus", connections ? "is on" : "is not on");
    present_ = connections.has_value();
    // What was said while the list was read: the reason of an end seen in it.
    bus_.Hear();
    Take(connections ? std::move(*connections) : std::vector<NmActiveConnection>{}, wallNow(), present_);
}

void NmLinks::Take(std::vector<NmActiveConnection> connections, std::chrono::system_clock::time_point wallNow,
                   bool present) {
    std::set<Handle> seen;
    std::set<std::string> listed;
    for (NmActiveConnection& active : connections) {
        listed.insert(active.path);
        if (!IsDialUpKind(active.type, active.interface)) continue;
        auto [it, made] = handles_.try_emplace(active.path, nextHandle_);
        if (made) {
            ++nextHandle_;
            assert((nextHandle_ & kNmHandleBit) != 0);
            DEBUG_SAY(Ras, "NetworkManager link %s (%s on %s) as link %u", active.id.c_str(), active.type.c_str(),
                      active.interface.c_str(), it->second);
        }
        NmLink& link = links_[it->second];
        if (link.active.interface != active.interface || made) {
            const std::filesystem::path device = net_ / active.interface;
            link.operstate = KeptFile(device / "operstate");
            link.rxBytes = KeptFile(device / "statistics" / "rx_bytes");
            link.txBytes = KeptFile(device / "statistics" / "tx_bytes");
        }
        if (active.state == NmActiveState::Activated && !link.upSince) link.upSince = wallNow;
        link.active = std::move(active);
        seen.insert(it->second);
    }
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (seen.contains(it->second)) {
            ++it;
            continue;
        }
        // Gone while NetworkManager stays: it ended the link. Gone with NetworkManager, it
        // may still be up, unseen.
        const NmLink& link = links_.at(it->second);
        if (present && link.upSince && !link.hungUpHere) {
            const NmEndReason reason = bus_.States().EndOf(it->first, link.active.devices);
            ends_.push_back({.name = link.active.id, .error = NmReasonError(reason), .detail = NmReasonDetail(reason)});
        }
        links_.erase(it->second);
        it = handles_.erase(it);
    }
    bus_.States().KeepOnly(listed);
}

std::optional<NmLinks::Handle> NmLinks::HandleOf(const std::string& active) const {
    const auto it = handles_.find(active);
    if (it == handles_.end()) return std::nullopt;
    return it->second;
}

std::vector<NmLinks::LinkEnd> NmLinks::TakeEnds() { return std::exchange(ends_, {}); }

NmLink* NmLinks::Find(Handle handle) {
    const auto it = links_.find(handle);
    return it == links_.end() ? nullptr : &it->second;
}

bool NmLinks::Owns(std::string_view interface, std::string_view ipparam) const {
    if (!present_) return false;
    if (ipparam.starts_with(kNetworkManagerPathPrefix)) return true;
    if (interface.empty()) return false;
    return std::ranges::any_of(links_, [&](const auto& each) { return each.second.active.interface == interface; });
}

std::optional<NmBus::Refusal> NmLinks::HangUp(Handle handle) {
    NmLink* link = Find(handle);
    assert(link != nullptr);
    auto refusal = bus_.Deactivate(link->active.path);
    if (!refusal) link->hungUpHere = true;
    ReadSoon();
    return refusal;
}

}  // namespace ras
