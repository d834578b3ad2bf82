/*
 * Serves a D-Bus object that hands over one profile's password. Register finds the unique name
 * that owns NetworkManager's bus name, publishes the vtable, then announces the agent to that
 * owner. The sd-bus callbacks receive the agent as their user data and first compare the caller
 * with the name kept by Register. GetSecrets leaves its outcome in two flags: answered_ once a
 * reply with the password is sent, refused_ when new secrets are asked for after that. The
 * destructor goes backwards: unregister, drop the vtable, wipe the password.
 */
#include "ras/nm/NmSecretAgent.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "debug/DebugChannels.h"
#include "ras/nm/NmBus.h"

namespace ras {
namespace {

constexpr const char* kAgentInterface = "org.freedesktop.NetworkManager.SecretAgent";
constexpr const char* kAgentManagerPath = "/org/freedesktop/NetworkManager/AgentManager";
constexpr const char* kAgentManagerInterface = "org.freedesktop.NetworkManager.AgentManager";
constexpr const char* kNoSecrets = "org.freedesktop.NetworkManager.SecretAgent.NoSecrets";
constexpr const char* kPermissionDenied = "org.freedesktop.NetworkManager.SecretAgent.PermissionDenied";
// Sent only when new secrets are asked for after the password was given. A request for another
// profile or setting gets kNoSecrets instead, so NetworkManager can tell the two cases apart.
constexpr const char* kUserCanceled = "org.freedesktop.NetworkManager.SecretAgent.UserCanceled";
// NMSecretAgentGetSecretsFlags: the secrets given before were wrong.
constexpr std::uint32_t kRequestNew = 0x2;

// The agent's methods are served to every caller: which one may have an answer is the
// agent's own question (FromNetworkManager), not the privilege sd-bus would check.
const sd_bus_vtable kAgentVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSecrets", "a{sa{sv}}osasu", "a{sa{sv}}", NmSecretAgent::OnGetSecrets, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CancelGetSecrets", "os", "", NmSecretAgent::OnCancelGetSecrets, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SaveSecrets", "a{sa{sv}}o", "", NmSecretAgent::OnSaveSecrets, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DeleteSecrets", "a{sa{sv}}o", "", NmSecretAgent::OnDeleteSecrets, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The owner of NetworkManager's name now; empty when it has none.
std::string OwnerOf(sd_bus* bus, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string owner;
    const char* unique = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                           &error, &reply, "s", name) >= 0 &&
        sd_bus_message_read(reply, "s", &unique) >= 0)
        owner = unique;
    // `unique` points into the reply, so it is copied into `owner` before this line frees it.
    // After a failed call the reply is still null, which unref accepts, and `owner` stays empty.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return owner;
}

// `{SETTING: {password: PASSWORD}}`, or for a VPN `{vpn: {secrets: {password: PASSWORD}}}`.
int AppendSecrets(sd_bus_message* reply, const std::string& setting, const std::string& password) {
    // A negative result returns at once with containers still open; the reply is then unusable,
    // and the caller must drop it instead of sending it.
    int result = 0;
    const bool vpn = setting == "vpn";
    if ((result = sd_bus_message_open_container(reply, 'a', "{sa{sv}}")) < 0 ||
        (result = sd_bus_message_open_container(reply, 'e', "sa{sv}")) < 0 ||
        (result = sd_bus_message_append(reply, "s", setting.c_str())) < 0 ||
        (result = sd_bus_message_open_container(reply, 'a', "{sv}")) < 0)
        return result;
    if (vpn) {
        // The value is a variant that itself holds a map, so the entry and the variant are opened
        // by hand, and both are closed again within this branch. The 1 is the number of entries in
        // the a{ss} array.
        if ((result = sd_bus_message_open_container(reply, 'e', "sv")) < 0 ||
            (result = sd_bus_message_append(reply, "s", "secrets")) < 0 ||
            (result = sd_bus_message_open_container(reply, 'v', "a{ss}")) < 0 ||
            (result = sd_bus_message_append(reply, "a{ss}", 1, "password", password.c_str())) < 0 ||
            (result = sd_bus_message_close_container(reply)) < 0 || (result = sd_bus_message_close_container(reply)) < 0)
            return result;
    } else if ((result = sd_bus_message_append(reply, "{sv}", "password", "s", password.c_str())) < 0) {
        return result;
    }
    // Closes, innermost first, the a{sv} array, the dict entry and the outer array. Both branches
    // arrive here with just these three open.
    for (int open = 0; open < 3; ++open) {
        if ((result = sd_bus_message_close_container(reply)) < 0) return result;
    }
    return 0;
}

}  // namespace

// The password copied once, into what the destructor wipes: no moved-from copy is left.
NmSecretAgent::NmSecretAgent(sd_bus* bus, std::string profile, std::string type, std::string_view password)
    : bus_(bus), profile_(std::move(profile)), type_(std::move(type)), password_(password) {}

NmSecretAgent::~NmSecretAgent() {
    // Only an accepted registration is taken back. This comes while the object is still served,
    // and a failure is merely logged, as a destructor has nobody to report it to.
    if (registered_) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int result = sd_bus_call_method(bus_, networkManager_.c_str(), kAgentManagerPath, kAgentManagerInterface,
                                              "Unregister", &error, nullptr, "");
        DEBUG_SAY(Ras, "secret agent: %s", result >= 0 ? "unregistered" : "could not unregister");
        sd_bus_error_free(&error);
    }
    // The vtable holds `this` as user data, so it must go before the object does. The slot is null
    // when Register never published anything, and unref accepts that.
    sd_bus_slot_unref(object_);
    // A plain memset just before the string is freed could be optimized away as a dead store;
    // explicit_bzero is not.
    explicit_bzero(password_.data(), password_.size());
}

bool NmSecretAgent::Register() {
    const std::string name(kNetworkManagerName);
    // Everything later uses this unique name, not the well-known one. A restarted NetworkManager
    // gets a new unique name, so its calls no longer match and a new agent is needed for it.
    networkManager_ = OwnerOf(bus_, name.c_str());
    if (networkManager_.empty()) return false;
    // Published before registering, since NetworkManager may call the agent as soon as it knows of
    // it. If the registration is then refused, the object stays published until the destructor
    // drops the slot.
    if (sd_bus_add_object_vtable(bus_, &object_, kSecretAgentPath, kAgentInterface, kAgentVtable, this) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Asked of NetworkManager's present owner, whom alone the agent answers.
    int result = sd_bus_call_method(bus_, networkManager_.c_str(), kAgentManagerPath, kAgentManagerInterface,
                                    "RegisterWithCapabilities", &error, nullptr, "su", kSecretAgentIdentifier, 0U);
    // A NetworkManager without RegisterWithCapabilities answers UnknownMethod, and only then is
    // the one-argument Register tried; any other error is final. The error is freed first so that
    // the second call starts with an unset one.
    if (result < 0 && sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD)) {
        sd_bus_error_free(&error);
        result = sd_bus_call_method(bus_, networkManager_.c_str(), kAgentManagerPath, kAgentManagerInterface, "Register",
                                    &error, nullptr, "s", kSecretAgentIdentifier);
    }
    DEBUG_SAY(Ras, "secret agent: %s for %s", result >= 0 ? "registered" : "refused", profile_.c_str());
    sd_bus_error_free(&error);
    registered_ = result >= 0;
    return registered_;
}

bool NmSecretAgent::FromNetworkManager(sd_bus_message* call) const {
    // The bus daemon itself fills in the sender, so a client cannot choose it. A message with no
    // sender counts as a stranger's. On false the error reply has already been sent: callers
    // return 1, meaning handled, and must not reply again.
    const char* sender = sd_bus_message_get_sender(call);
    if (sender != nullptr && sender == networkManager_) return true;
    DEBUG_SAY(Ras, "secret agent: refused a call from %s, which is not NetworkManager", sender != nullptr ? sender : "?");
    sd_bus_reply_method_errorf(call, kPermissionDenied, "Only NetworkManager is answered");
    return false;
}

// `self` is the pointer Register gave to sd_bus_add_object_vtable; sd-bus passes it back with each
// call.
int NmSecretAgent::OnGetSecrets(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    return static_cast<NmSecretAgent*>(self)->GetSecrets(call);
}

int NmSecretAgent::GetSecrets(sd_bus_message* call) {
    if (!FromNetworkManager(call)) return 1;
    const char* path = nullptr;
    const char* setting = nullptr;
    std::uint32_t flags = 0;
    // Arguments must be taken in signature order, so the connection map and the hints are skipped,
    // not ignored. `path` and `setting` point into the call and are valid only as long as it is.
    if (sd_bus_message_skip(call, "a{sa{sv}}") < 0 || sd_bus_message_read(call, "os", &path, &setting) < 0 ||
        sd_bus_message_skip(call, "as") < 0 || sd_bus_message_read(call, "u", &flags) < 0)
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "GetSecrets takes a{sa{sv}}osasu");
    DEBUG_SAY(Ras, "secret agent: NetworkManager asks for the %s secrets of %s, flags %#x", setting, path, flags);
    // Its own secrets are all it may have: a profile's type names the setting that holds them.
    if (profile_ != path || type_ != setting) return sd_bus_reply_method_errorf(call, kNoSecrets, "No secrets here");
    // Flags 0x3 contain bit 0x2, so after an answer they mean a refusal; flags 0x1 get the same
    // password again. Before the first answer the bit changes nothing, as no password has been
    // given that could have been wrong.
    if (answered_ && (flags & kRequestNew) != 0) {
        refused_ = true;
        return sd_bus_reply_method_errorf(call, kUserCanceled, "The typed password was refused");
    }
    sd_bus_message* reply = nullptr;
    // Each step runs only while `result` is not negative, so one unref and one error reply serve
    // every failure below.
    int result = sd_bus_message_new_method_return(call, &reply);
    // Wiped as it is freed, as the password in it must be.
    if (result >= 0) result = sd_bus_message_sensitive(reply);
    if (result >= 0) result = AppendSecrets(reply, setting, password_);
    // With a null bus, sd-bus sends on the bus the message was created for.
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    if (result < 0) return sd_bus_reply_method_errorf(call, kNoSecrets, "The secrets could not be given");
    // Set only after the send succeeded; otherwise a later request for new secrets would be taken
    // as a refusal of a password that was never given.
    answered_ = true;
    return 1;
}

int NmSecretAgent::OnCancelGetSecrets(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    // Each request is answered at once: there is none to cancel.
    if (!static_cast<NmSecretAgent*>(self)->FromNetworkManager(call)) return 1;
    // The empty signature makes a bare acknowledgement, matching the empty result type in the
    // vtable.
    return sd_bus_reply_method_return(call, "");
}

int NmSecretAgent::OnSaveSecrets(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    // A dial's password is for that dial: nothing is kept.
    if (!static_cast<NmSecretAgent*>(self)->FromNetworkManager(call)) return 1;
    return sd_bus_reply_method_return(call, "");
}

int NmSecretAgent::OnDeleteSecrets(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    if (!static_cast<NmSecretAgent*>(self)->FromNetworkManager(call)) return 1;
    // Acknowledged with nothing to delete, since OnSaveSecrets stores nothing.
    return sd_bus_reply_method_return(call, "");
}

}  // namespace ras
