// A PPPoE link's device, as pppd's options name it: the plugin that carries PPPoE over
// Ethernet, and the Ethernet interface it runs on. What the panel's speed and the device's
// name come from, and what tells a PPPoE dial's failures apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ras {

struct PppoeDevice {
    std::string plugin;     // as the options load it: rp-pppoe.so, or pppoe.so (pppd 2.5)
    std::string interface;  // eth0, enp3s0, veth0, ...
};

// The device in pppd's option words (a command line's, or an options file's), in order:
// once a PPPoE plugin is loaded, `nic-IF`, or a word the plugin takes for an interface
// because one of that name is in <net>. Nothing when no PPPoE plugin is loaded or no
// interface is named. The last named stands, as in pppd.
std::optional<PppoeDevice> PppoeDeviceOf(const std::vector<std::string>& words, const std::filesystem::path& net);

// An interface's link speed in bit/s from its `speed` file in <net> (Mb/s), at most what
// the record's 32-bit field holds (a 10 Gb/s port's does not fit). 0 when the kernel does
// not know it: a driver that does not say, or a port with no carrier.
std::uint32_t EthernetSpeed(const std::filesystem::path& net, const std::string& interface);

// What the interface is now, as a failed PPPoE dial is told by.
enum class EthernetState { Missing, Down, Up };
EthernetState ReadEthernetState(const std::filesystem::path& net, const std::string& interface);

}  // namespace ras
