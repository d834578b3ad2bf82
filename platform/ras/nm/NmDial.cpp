#include "ras/nm/NmDial.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "debug/DebugChannels.h"
#include "ras/DialEnding.h"
#include "ras/nm/NmBus.h"
#include "ras/nm/NmLinks.h"
#include "ras/nm/NmReasons.h"
#include "ras/nm/NmSecretAgent.h"

namespace ras {
namespace {

using Clock = std::chrono::steady_clock;

// How often the active connection's state is read, should its signal be missed.
constexpr auto kLookEvery = std::chrono::seconds(1);

// NetworkManager's answer to ActivateConnection, when it has come.
struct Activation {
    std::string active;
    std::optional<NmBus::Refusal> refusal;
};

int OnActivationAnswer(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    auto* activation = static_cast<Activation*>(data);
    const char* path = nullptr;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        activation->refusal =
            NmBus::Refusal{error->name != nullptr ? error->name : "", error->message != nullptr ? error->message : ""};
    } else if (sd_bus_message_read(reply, "o", &path) < 0) {
        activation->refusal = NmBus::Refusal{"", "its answer held no active connection"};
    } else {
        activation->active = path;
    }
    return 0;
}

NmDialEnd Refused(const NmBus::Refusal& refusal) {
    DWORD error = ERROR_UNKNOWN;
    if (refusal.name == "org.freedesktop.NetworkManager.PermissionDenied") error = ERROR_ACCESS_DENIED;
    else if (refusal.name == "org.freedesktop.NetworkManager.UnknownDevice" ||
             refusal.name == "org.freedesktop.NetworkManager.ConnectionNotAvailable")
        error = ERROR_DEVICE_DOES_NOT_EXIST;
    else if (refusal.name == "org.freedesktop.NetworkManager.UnknownConnection")
        error = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    std::string detail = "NetworkManager refused to activate it: " + refusal.message;
    if (!refusal.name.empty()) detail += " (" + refusal.name + ")";
    return {.error = error, .active = {}, .detail = std::move(detail)};
}

NmDialEnd Failed(const NmEndReason& reason, const NmSecretAgent* agent) {
    if (agent != nullptr && agent->Refused()) {
        return {.error = ERROR_AUTHENTICATION_FAILURE,
                .active = {},
                .detail = "NetworkManager asked again for the typed password; " + NmReasonDetail(reason)};
    }
    // NetworkManager's pppd asks for the password as it authenticates, and a refused login
    // ends it: NetworkManager then says only that pppd failed, or that it disconnected, one
    // or the other from one try to the next. Having asked is what tells the refusal from a
    // provider that never answered, which ends pppd before it asks.
    if (agent != nullptr && agent->Answered() && NmDeviceReasonTells(reason) &&
        (reason.device == kNmDeviceReasonPppFailed || reason.device == kNmDeviceReasonPppDisconnected)) {
        return {.error = ERROR_AUTHENTICATION_FAILURE,
                .active = {},
                .detail = "NetworkManager's pppd failed once it had the typed password; " + NmReasonDetail(reason)};
    }
    return {.error = NmReasonError(reason), .active = {}, .detail = NmReasonDetail(reason)};
}

// The milliseconds until `then`, at least 0.
int MillisecondsUntil(Clock::time_point then) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// Waits for the bus, or the process's end, or `until`; true when the process is to end.
bool WaitForBus(sd_bus* bus, Clock::time_point until) {
    int timeout = MillisecondsUntil(until);
    std::uint64_t busTimeout = 0;
    if (sd_bus_get_timeout(bus, &busTimeout) > 0 && busTimeout != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
        const std::uint64_t leftMs = busTimeout > nowUs ? (busTimeout - nowUs + 999U) / 1000U : 0U;
        timeout = std::min<int>(timeout, static_cast<int>(std::min<std::uint64_t>(leftMs, 60'000U)));
    }
    const int ending = DialEndingFd();
    const int events = sd_bus_get_events(bus);
    pollfd fds[2] = {{.fd = sd_bus_get_fd(bus), .events = static_cast<short>(events < 0 ? POLLIN : events), .revents = 0},
                     {.fd = ending, .events = POLLIN, .revents = 0}};
    if (poll(fds, ending >= 0 ? 2 : 1, timeout) < 0) return false;
    return ending >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0;
}

// Whether the process was asked to end before the dial began: then nothing is activated.
bool EndingAsked() {
    pollfd ending{.fd = DialEndingFd(), .events = POLLIN, .revents = 0};
    return ending.fd >= 0 && poll(&ending, 1, 0) > 0 && (ending.revents & (POLLIN | POLLHUP)) != 0;
}

class NmDialRun {
public:
    NmDialRun(NmBus& bus, NmProfile profile, const std::string& password) : bus_(bus), profile_(std::move(profile)) {
        // Empty, the profile's own secrets stand, and no agent is asked for.
        if (!password.empty()) {
            agent_.emplace(bus_.Bus(), profile_.path, profile_.type, password);
            if (!agent_->Register()) DEBUG_SAY(Ras, "dial: no secret agent; NetworkManager has the profile's own secrets");
        }
    }
    ~NmDialRun() { sd_bus_slot_unref(call_); }
    NmDialRun(const NmDialRun&) = delete;
    NmDialRun& operator=(const NmDialRun&) = delete;

    NmDialEnd Run(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        if (EndingAsked())
            return {.error = ERROR_USER_DISCONNECTION, .active = {}, .detail = "Telvarin was asked to end, and ended the dial"};
        if (const int result = Activate(limit); result < 0)
            return Refused({"", "the call could not be made: " + std::string(std::strerror(-result))});
        auto look = Clock::now();
        for (;;) {
            bus_.Hear();
            if (activation_.refusal) return Refused(*activation_.refusal);
            if (!activation_.active.empty()) {
                auto state = Heard();
                if (!state && Clock::now() >= look) {
                    state = Looked();
                    look = Clock::now() + kLookEvery;
                }
                if (state == NmActiveState::Activated) return {.error = ERROR_SUCCESS, .active = activation_.active, .detail = {}};
                if (state == NmActiveState::Deactivated) {
                    bus_.Hear();
                    return Failed(bus_.States().EndOf(activation_.active, devices_), agent_ ? &*agent_ : nullptr);
                }
            }
            if (Clock::now() >= deadline) {
                Deactivate();
                return {.error = ERROR_REQUEST_TIMEOUT,
                        .active = {},
                        .detail = "NetworkManager's connection did not come up in time, and was deactivated"};
            }
            if (WaitForBus(bus_.Bus(), activation_.active.empty() ? deadline : std::min(deadline, look))) {
                Deactivate();
                return {.error = ERROR_USER_DISCONNECTION, .active = {}, .detail = "Telvarin was asked to end, and ended the dial"};
            }
        }
    }

private:
    int Activate(std::chrono::milliseconds limit) {
        sd_bus* bus = bus_.Bus();
        sd_bus_message* call = nullptr;
        const std::string name(kNetworkManagerName);
        int result = sd_bus_message_new_method_call(bus, &call, name.c_str(), "/org/freedesktop/NetworkManager",
                                                    "org.freedesktop.NetworkManager", "ActivateConnection");
        if (result >= 0) result = sd_bus_message_append(call, "ooo", profile_.path.c_str(), "/", "/");
        // The user's desktop may ask the user to allow it, as its own network applet would.
        if (result >= 0) result = sd_bus_message_set_allow_interactive_authorization(call, 1);
        if (result >= 0)
            result = sd_bus_call_async(bus, &call_, call, OnActivationAnswer, &activation_,
                                       static_cast<std::uint64_t>(std::chrono::microseconds(limit).count()));
        sd_bus_message_unref(call);
        return result;
    }

    // A state that ends the wait, as its signal told it.
    std::optional<NmActiveState> Heard() const {
        const auto heard = bus_.States().Active(activation_.active);
        if (heard && (heard->state == NmActiveState::Activated || heard->state == NmActiveState::Deactivated))
            return heard->state;
        return std::nullopt;
    }

    // The state as NetworkManager has it now, should a signal have been missed; gone is
    // deactivated. The devices are read with it, for their reasons should it fail.
    std::optional<NmActiveState> Looked() {
        const auto state = bus_.ActiveState(activation_.active);
        if (!state) return NmActiveState::Deactivated;
        if (auto devices = bus_.ActiveDevices(activation_.active)) devices_ = std::move(*devices);
        if (*state == NmActiveState::Activated || *state == NmActiveState::Deactivated) return state;
        return std::nullopt;
    }

    void Deactivate() {
        if (!activation_.active.empty()) bus_.Deactivate(activation_.active);
    }

    NmBus& bus_;
    NmProfile profile_;
    std::optional<NmSecretAgent> agent_;
    Activation activation_;
    sd_bus_slot* call_ = nullptr;
    std::vector<std::string> devices_;
};

}  // namespace

std::optional<NmDialEnd> DialNetworkManager(const std::string& bus, const std::string& name, const std::string& password,
                                            std::chrono::milliseconds limit) {
    // A bus of the dial's own: the agent is served on it, and it goes with the dial.
    NmBus connection(bus);
    auto profile = connection.FindProfile(name, MayBeDialUpKind);
    if (!profile) return std::nullopt;
    DEBUG_SAY(Ras, "dial: activating NetworkManager's %s connection %s; the login is the profile's own", profile->type.c_str(),
              profile->path.c_str());
    NmDialRun run(connection, std::move(*profile), password);
    NmDialEnd end = run.Run(limit);
    DEBUG_SAY(Ras, "dial: NetworkManager's connection %s with %lu", end.error == ERROR_SUCCESS ? "came up" : "failed",
              static_cast<unsigned long>(end.error));
    return end;
}

}  // namespace ras
