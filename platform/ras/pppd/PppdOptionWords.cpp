#include "ras/pppd/PppdOptionWords.h"

#include <algorithm>
#include <array>

#include "ras/pppd/PppdTree.h"

namespace ras {
namespace {

// The options of pppd(8) and of the plugins the programs that run pppd load that take a
// value (the PPPoE plugin's as its file names them), sorted: a value is never read as an
// option or a device of its own.
constexpr std::array<std::string_view, 49> kValuedOptions = {
    "active-filter", "asyncmap", "call", "chap-interval", "chap-max-challenge", "chap-restart", "connect",
    "connect-delay", "disconnect", "escape", "file", "holdoff", "idle", "init", "ipcp-max-configure", "ipparam",
    "lcp-echo-failure", "lcp-echo-interval", "linkname", "logfile", "maxconnect", "maxfail", "mru", "mtu",
    "name", "pap-max-authreq", "pap-restart", "pass-filter", "password", "passwordfd", "plugin",
    "pppoe-host-uniq", "pppoe-mac", "pppoe-padi-attempts", "pppoe-padi-timeout", "pppoe-service",
    "pppoe-verbose", "pppol2tp", "pty", "remotename", "rp_pppoe_ac", "rp_pppoe_service", "rp_pppoe_sess",
    "rp_pppoe_verbose", "set", "sstp-sock", "unit", "user", "welcome",
};
static_assert(std::is_sorted(kValuedOptions.begin(), kValuedOptions.end()));

// How the PPPoE plugins name their network interface unmistakably.
constexpr std::string_view kNicPrefix = "nic-";

}  // namespace

bool TakesValue(std::string_view option) {
    return std::binary_search(kValuedOptions.begin(), kValuedOptions.end(), option);
}

std::string_view PluginFile(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsPppoePlugin(std::string_view file) { return file == "rp-pppoe.so" || file == "pppoe.so"; }

std::optional<std::string_view> NicInterface(std::string_view word) {
    if (!word.starts_with(kNicPrefix)) return std::nullopt;
    const std::string_view interface = word.substr(kNicPrefix.size());
    if (!IsInterfaceName(interface)) return std::nullopt;
    return interface;
}

}  // namespace ras
