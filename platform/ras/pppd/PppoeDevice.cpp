/*
 * Finds a PPPoE link's port in pppd's option words and reads what the kernel says of it.
 * PppoeDeviceOf walks the words once, left to right, and uses ReadEthernetState to tell a bare
 * interface name from other words. EthernetSpeed and ReadEthernetState each read one small file
 * under <net> afresh, so nothing is kept between calls, and both turn away a name IsInterfaceName
 * rejects before it becomes part of a path.
 */
#include "ras/pppd/PppoeDevice.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "ras/pppd/PppdOptionWords.h"
#include "ras/pppd/PppdTree.h"

namespace ras {
namespace {

// The interface's flags, as the kernel shows them in hex; IFF_UP is the lowest bit.
constexpr unsigned long kInterfaceUp = 0x1;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<PppoeDevice> PppoeDeviceOf(const std::vector<std::string>& words, const std::filesystem::path& net) {
    std::optional<std::string> plugin;
    std::string interface;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "plugin" && i + 1 < words.size()) {
            // A plugin of another kind leaves the PPPoE plugin found before it in place.
            if (const std::string_view file = PluginFile(words[i + 1]); IsPppoePlugin(file)) plugin = std::string(file);
            ++i;
            continue;
        }
        if (TakesValue(word)) {
            ++i;  // `user eth0` names a login, not a port
            continue;
        }
        // Order counts: in `eth0 plugin rp-pppoe.so` the port comes too early and is passed over.
        if (!plugin) continue;
        // `nic-IF` is taken without a look in <net>; a bare word must be there, up or down.
        if (const auto nic = NicInterface(word)) {
            interface = *nic;
        } else if (IsInterfaceName(word) && ReadEthernetState(net, word) != EthernetState::Missing) {
            interface = word;
        }
    }
    if (!plugin || interface.empty()) return std::nullopt;
    return PppoeDevice{.plugin = *plugin, .interface = interface};
}

std::uint32_t EthernetSpeed(const std::filesystem::path& net, const std::string& interface) {
    if (!IsInterfaceName(interface)) return 0;
    // The kernel fails the read (EINVAL) for a port with no carrier, and shows -1 where the
    // driver does not know.
    const auto text = ReadSmallFile(net / interface / "speed", 64);
    if (!text) return 0;
    const std::string_view digits = Trimmed(*text);
    std::int64_t megabits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), megabits);
    if (error != std::errc{} || end != digits.data() + digits.size() || megabits <= 0) return 0;
    constexpr std::int64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int64_t kBitsPerMegabit = 1'000'000;
    // Divided before multiplying, the limit is 4294 Mb/s: 1000 gives 1000000000, and 10000 gives
    // 4294967295.
    return static_cast<std::uint32_t>(megabits > kLargest / kBitsPerMegabit ? kLargest : megabits * kBitsPerMegabit);
}

EthernetState ReadEthernetState(const std::filesystem::path& net, const std::string& interface) {
    if (!IsInterfaceName(interface)) return EthernetState::Missing;
    const auto flags = ReadSmallFile(net / interface / "flags", 64);
    if (!flags) return EthernetState::Missing;
    const std::string_view text = Trimmed(*flags);
    unsigned long value = 0;
    // from_chars takes no `0x` in base 16: it would stop at the x and read 0.
    const std::string_view hex = text.starts_with("0x") ? text.substr(2) : text;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (error != std::errc{}) return EthernetState::Missing;
    return (value & kInterfaceUp) != 0 ? EthernetState::Up : EthernetState::Down;
}

}  // namespace ras
