// How pppd reads its option words, known here once: which options take the word after them
// as their value, the plugins it loads and a PPPoE plugin's network interface; for naming a
// link by what carries it, and for finding a PPPoE link's Ethernet port.
#pragma once

#include <optional>
#include <string_view>

namespace ras {

// Whether the option takes the next word as its value, which is then never an option or a
// device of its own.
bool TakesValue(std::string_view option);

// The file name of the plugin `plugin PATH` loads, wherever it is loaded from; empty when
// PATH names no file.
std::string_view PluginFile(std::string_view path);

// Whether the plugin of that file name carries PPPoE: rp-pppoe.so (pppd 2.4) or pppoe.so
// (pppd 2.5).
bool IsPppoePlugin(std::string_view file);

// The network interface a PPPoE plugin's `nic-IF` word names; nothing for any other word,
// and for an IF no interface can be called.
std::optional<std::string_view> NicInterface(std::string_view word);

}  // namespace ras
