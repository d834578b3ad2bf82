// A secret agent of NetworkManager's for one dial: while it lives, it hands NetworkManager
// the password the user typed when NetworkManager asks for the secrets of the one profile
// being dialed, and nothing else to anyone. Nothing is stored: SaveSecrets keeps nothing,
// and the password is wiped when the agent goes. NetworkManager asks an agent only for
// secrets the profile does not keep itself (saved for the user's agent, or asked for every
// time); one it keeps is used as it is.
//
// Only NetworkManager itself is answered: the caller must be the bus name's owner as it was
// when the agent registered. NetworkManager asking again for new secrets means the one given
// was refused; that is remembered, and not answered.
#pragma once

#include <systemd/sd-bus.h>

#include <string>
#include <string_view>

namespace ras {

inline constexpr const char* kSecretAgentIdentifier = "org.telvarin.dial";
inline constexpr const char* kSecretAgentPath = "/org/freedesktop/NetworkManager/SecretAgent";

class NmSecretAgent {
public:
    // For the profile at `profile` of type `type` (pppoe, gsm, cdma, vpn). `bus` must
    // outlive the agent, and be processed for it to answer.
    NmSecretAgent(sd_bus* bus, std::string profile, std::string type, std::string_view password);
    // Unregisters, and wipes the password.
    ~NmSecretAgent();
    NmSecretAgent(const NmSecretAgent&) = delete;
    NmSecretAgent& operator=(const NmSecretAgent&) = delete;

    // Serves the agent's object and registers it with NetworkManager; false when it cannot.
    bool Register();
    // Whether NetworkManager was handed the typed password.
    bool Answered() const { return answered_; }
    // Whether NetworkManager asked again for new secrets, the typed ones having been refused.
    bool Refused() const { return refused_; }

    // The agent's methods, as sd-bus calls them.
    static int OnGetSecrets(sd_bus_message* call, void* self, sd_bus_error* error);
    static int OnCancelGetSecrets(sd_bus_message* call, void* self, sd_bus_error* error);
    static int OnSaveSecrets(sd_bus_message* call, void* self, sd_bus_error* error);
    static int OnDeleteSecrets(sd_bus_message* call, void* self, sd_bus_error* error);

private:
    int GetSecrets(sd_bus_message* call);
    // Whether the call comes from NetworkManager; else it is refused with an error.
    bool FromNetworkManager(sd_bus_message* call) const;

    sd_bus* bus_;
    std::string profile_;
    std::string type_;
    std::string password_;
    std::string networkManager_;  // the owner's unique name
    sd_bus_slot* object_ = nullptr;
    bool registered_ = false;
    bool answered_ = false;
    bool refused_ = false;
};

}  // namespace ras
