// The entries of /etc/ppp/peers, pppd's phone book, which only the administrator writes:
// read to learn that an entry exists, which serial speed it sets, and which PPPoE device it
// runs on, and nothing more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ras/ras.h"

namespace ras {

// A name of a file of the phone book itself: not empty or `.`, holding no `/` or `..`, so
// that nothing outside the phone book, nor under it, passes for an entry.
bool IsEntryName(std::string_view name);

// 0 when the entry is a file pppd can call; else why not, as an error code.
DWORD CheckPeer(const std::filesystem::path& peers, const std::string& name);

// Each word of an options file as pppd reads it: separated by white space, `"` quoting,
// `\` escaping the next character, `#` starting a comment to the end of the line; and
// whether it stands first on its line.
void ForEachOptionWord(std::string_view options, const std::function<void(const std::string&, bool firstOnLine)>& take);
// The words of an entry's options; none when it cannot be read.
std::vector<std::string> PeerOptionWords(const std::filesystem::path& peers, const std::string& name);

// The serial speed an entry's options set: a standard rate standing first on its line or
// right after the device, as Debian's entries write it (an option's number argument stands
// after the option). Nothing when the entry sets none or cannot be read.
std::optional<std::uint32_t> SerialSpeedOf(std::string_view options);
std::optional<std::uint32_t> PeerSerialSpeed(const std::filesystem::path& peers, const std::string& name);

}  // namespace ras
