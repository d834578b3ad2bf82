// The entries of /etc/ppp/peers, pppd's phone book, which only the administrator writes:
// read to learn that an entry exists and which serial speed it sets, and nothing more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ras/ras.h"

namespace ras {

// A name of a file of the phone book itself: not empty or `.`, holding no `/` or `..`, so
// that nothing outside the phone book, nor under it, passes for an entry.
bool IsEntryName(std::string_view name);

// 0 when the entry is a file pppd can call; else why not, as an error code.
DWORD CheckPeer(const std::filesystem::path& peers, const std::string& name);

// The serial speed an entry's options set: a standard rate standing first on its line or
// right after the device, as Debian's entries write it (an option's number argument stands
// after the option). Nothing when the entry sets none or cannot be read.
std::optional<std::uint32_t> SerialSpeedOf(std::string_view options);
std::optional<std::uint32_t> PeerSerialSpeed(const std::filesystem::path& peers, const std::string& name);

}  // namespace ras
