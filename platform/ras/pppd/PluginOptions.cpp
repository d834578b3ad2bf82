/*
 * Picks the PPPoE plugin and its network interface out of option words; the views returned point
 * into the caller's text, which must outlive them.
 */
#include "ras/pppd/PluginOptions.h"

#include "ras/pppd/PppdTree.h"

namespace ras {
namespace {

// How the PPPoE plugins name their network interface unmistakably.
constexpr std::string_view kNicPrefix = "nic-";

}  // namespace

std::string_view PluginFile(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Matches a bare file name only, so a path goes through PluginFile first.
bool IsPppoePlugin(std::string_view file) { return file == "rp-pppoe.so" || file == "pppoe.so"; }

std::optional<std::string_view> NicInterface(std::string_view word) {
    if (!word.starts_with(kNicPrefix)) return std::nullopt;
    const std::string_view interface = word.substr(kNicPrefix.size());
    if (!IsInterfaceName(interface)) return std::nullopt;
    return interface;
}

}  // namespace ras
