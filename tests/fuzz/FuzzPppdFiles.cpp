// What the kernel and pppd show of a link, as the pppd service reads it: a process's stat,
// status and command line, a pid file's name and text, an interface's name, operstate and byte
// counters. The first byte chooses the reader, the rest is the file. Any bytes are read
// without fault, and whatever is accepted keeps the rules the service relies on.
#include <net/if.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ras/pppd/PppdTree.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// Any id a process of <proc> may have, the largest the kernel can give included.
constexpr std::array<pid_t, 4> kPids = {1, 4242, 5'000'001, 2'147'483'647};

void CheckStat(std::string_view text, pid_t pid) {
    const auto stat = ras::ParseProcessStat(text, pid);
    if (!stat) return;
    // Only this process's stat, and never a zombie's.
    Require(text.starts_with(std::to_string(pid) + " ("));
    const auto close = text.rfind(") ");
    Require(close != std::string_view::npos && close + 2 < text.size());
    Require(text[close + 2] != 'Z' && text[close + 2] != 'X');
    // What was read is what a stat of the same process holds.
    std::string again = std::to_string(pid) + " (" + stat->command + ") S 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 " +
                        std::to_string(stat->startTime) + " 0 0\n";
    const auto reread = ras::ParseProcessStat(again, pid);
    Require(reread && reread->command == stat->command && reread->startTime == stat->startTime);
}

void CheckCommandLine(std::string_view text) {
    const std::vector<std::string> arguments = ras::SplitCommandLine(text);
    // Nothing lost, nothing added: the arguments and their NULs are the bytes read.
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        Require(arguments[i].find('\0') == std::string::npos);
        if (i > 0) joined += '\0';
        joined += arguments[i];
    }
    if (text.ends_with('\0')) joined += '\0';
    Require(joined == text);

    // Each value read stands right after its option, never in the program's place.
    const ras::PppdArguments read = ras::ReadPppdArguments(arguments);
    const auto follows = [&](std::string_view option, std::string_view value) {
        for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
            if (arguments[i] == option && arguments[i + 1] == value) return true;
        return false;
    };
    if (!read.peer.empty()) Require(follows("call", read.peer));
    if (!read.linkname.empty()) Require(follows("linkname", read.linkname));
    if (!read.report.empty()) Require(follows("set", "TELVARIN_REPORT=" + read.report));
    if (!read.ipparam.empty()) Require(follows("ipparam", read.ipparam));
    for (const std::string& plugin : read.plugins) Require(!plugin.empty() && plugin.find('/') == std::string::npos);
    if (!read.nic.empty()) Require(ras::IsInterfaceName(read.nic));
    if (!arguments.empty()) {
        std::vector<std::string> renamed = arguments;
        renamed[0] = "call";
        const ras::PppdArguments same = ras::ReadPppdArguments(renamed);
        Require(same.peer == read.peer && same.linkname == read.linkname && same.report == read.report &&
                same.ipparam == read.ipparam && ras::DescribeCarrier(same) == ras::DescribeCarrier(read));
    }
}

// An interface name that stays in <net>, checked apart from the service's own rule.
bool StaysInNet(std::string_view name) {
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    const std::filesystem::path net = "/sys/class/net";
    const auto path = (net / std::string(name)).lexically_normal();
    return path.parent_path() == net && path.filename() == std::string(name);
}

// A pid file's name (no NUL or '/' can stand in one, as a directory lists it), a NUL, its text.
void CheckPidFile(std::string_view input) {
    const auto nul = input.find('\0');
    if (nul == std::string_view::npos) return;
    const std::string_view name = input.substr(0, nul);
    const std::string_view text = input.substr(nul + 1);
    if (name.find('/') != std::string_view::npos) return;
    const auto file = ras::ParsePidFile(name, text);
    if (!file) return;
    // The names ListPidFiles gives; a pid that names a process.
    Require(name.starts_with("ppp") && name.ends_with(".pid"));
    Require(file->pid > 0 && ras::ParseCounter(text) == static_cast<std::uint64_t>(file->pid));
    Require(file->interface.empty() || StaysInNet(file->interface));
    const std::string_view stem = name.substr(0, name.size() - 4);
    if (stem.starts_with("ppp-")) {
        Require(file->linkname == stem.substr(4));
    } else {
        Require(file->interface == stem && file->linkname.empty());
    }
}

void CheckInterfaceName(std::string_view name) {
    if (ras::IsInterfaceName(name)) Require(StaysInNet(name));
}

void CheckOperstate(std::string_view text) {
    if (!ras::IsUp(text)) return;
    const std::string_view state = FirstLine(text);
    Require(state == "up" || state == "unknown");
}

void CheckCounter(std::string_view text) {
    const auto counter = ras::ParseCounter(text);
    if (!counter) return;
    // Only a line of digits, the value it writes.
    const std::string_view line = FirstLine(text);
    Require(!line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos);
    const std::string written = std::to_string(*counter);
    const std::string_view digits = line.substr(std::min(line.find_first_not_of('0'), line.size() - 1));
    Require(written == digits);
}

void CheckStatus(std::string_view text) {
    const auto who = ras::ParseProcessStatus(text);
    if (!who) return;
    // Read from its Uid and Gid lines, whose first two figures at least it takes.
    Require(text.starts_with("Uid:") || text.find("\nUid:") != std::string_view::npos);
    Require(text.starts_with("Gid:") || text.find("\nGid:") != std::string_view::npos);
    Require(who->groups.size() >= 2);
    for (const auto id : who->groups) Require(text.find(std::to_string(id)) != std::string_view::npos);
    // What was read is what a status with those figures holds.
    std::string again = "Name:\tpppd\nUid:\t" + std::to_string(who->realUser) + "\t" + std::to_string(who->effectiveUser) + "\nGid:";
    for (const auto id : who->groups) again += "\t" + std::to_string(id);
    again += "\n";
    const auto reread = ras::ParseProcessStatus(again);
    Require(reread && reread->realUser == who->realUser && reread->effectiveUser == who->effectiveUser &&
            reread->groups == who->groups);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (choice % 7) {
    case 0: CheckStat(text, kPids[choice / 7 % kPids.size()]); break;
    case 1: CheckCommandLine(text); break;
    case 2: CheckPidFile(text); break;
    case 3: CheckInterfaceName(text); break;
    case 4: CheckOperstate(text); break;
    case 5: CheckCounter(text); break;
    case 6: CheckStatus(text); break;
    }
    return 0;
}
