// The modem links of this machine as pppd runs them. Every live pppd is a connection,
// whoever started it (Telvarin, pon, a boot script); a dial runs `pppd call ENTRY`, hands it
// the password and the options no command line may show on pipes, and waits until the link
// is up or pppd has given up.
//
// A process is a pppd when it runs the machine's pppd program: a process of that name may be
// any user's. Where the program a process runs cannot be seen (pppd is setuid, or another
// user's), it must run as root for a user who may run pppd.
//
// What the service reads, and from where:
//   <proc>/PID/stat, cmdline     the pppd processes, their start times and arguments
//   <proc>/PID/exe, status       the program each runs, and as whom
//   <run>/pppN.pid, ppp-NAME.pid which pppd drives which interface (pppd writes them once
//                                it has its interface, and again when it detaches)
//   <net>/IF/operstate           whether the interface is up (pppd raises it only once IP
//                                has been negotiated and the addresses are set)
//   <net>/IF/statistics/*_bytes  the kernel's byte counters
//   <peers>/ENTRY                that an entry exists, and the serial speed it sets
//   <state>/connect-*            the modem's CONNECT line, written by chat for our dials
// Nothing is ever written anywhere but in <state>, the user's own directory.
//
// A dial makes the process the parent of what its children leave behind: the pppd a dial
// leaves running once it detaches is then the process's child, and when that link ends by
// no hang-up of ours, a line on standard error tells pppd's exit status.
//
// A link NetworkManager runs (PPPoE, mobile broadband, a VPN over pppd) is read from its
// active connection on the system bus, listed by the connection's name with its interface's
// counters, and ended by deactivating it, as the desktop does; its pppd, if it has one, is
// then not listed again. A dial whose entry is not in <peers> but names a NetworkManager
// profile of those kinds activates it (NmDial.h). Without NetworkManager on the bus,
// nothing of this is seen.
//
// A link's files stay open and are read again at each call, a few system calls a link; a
// pid file coming or going shows in <run> at once. Every process is looked at only every
// few seconds, for a pppd that dials and has no pid file yet; a process named pppd that runs
// no pppd is looked into once, and nothing of it is kept open.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ras/RasExport.h"
#include "ras/RemoteAccessService.h"

namespace ras {

// What the ppp driver counts of the compression of one direction.
struct CompressionCounters {
    std::uint32_t uncompressed = 0;    // bytes before compression
    std::uint32_t compressed = 0;      // bytes the packets that compressed became
    std::uint32_t incompressible = 0;  // bytes of the packets sent as they were
};

struct LinkCompression {
    CompressionCounters sent;
    CompressionCounters received;
};

// How long a dial may take before it is given up: the answer the chat script waits for
// (60 s in ours), then pppd's negotiation at its default limits (LCP, PAP or CHAP and IPCP,
// each 10 tries 3 s apart), and a margin.
inline constexpr std::chrono::milliseconds kPppdDialLimit = std::chrono::minutes(3);
// How long a pppd asked to end may take (it tells the peer, 3 tries 3 s apart) before it is
// killed.
inline constexpr std::chrono::milliseconds kPppdEndGrace = std::chrono::seconds(10);

// The entry a dial with no entry name calls, as pon(1) does.
inline constexpr std::string_view kDefaultPeer = "provider";
// The first descriptor pppd reads a dial's inputs from: the password, then the options that
// no command line may show.
inline constexpr int kFirstInputFd = 3;

struct PppdServiceOptions {
    std::filesystem::path pppd = "/usr/sbin/pppd";
    std::filesystem::path peers = "/etc/ppp/peers";
    std::filesystem::path run = "/run";
    std::filesystem::path net = "/sys/class/net";
    std::filesystem::path proc = "/proc";
    // Empty: the user's own directory the simulated line uses too. A dial goes ahead without
    // it when it cannot be had, without the modem's words to tell its failures apart.
    std::filesystem::path stateDirectory;
    std::chrono::milliseconds dialLimit = kPppdDialLimit;
    std::chrono::milliseconds endGrace = kPppdEndGrace;
    // The compression counters of an interface; nothing when they cannot be read.
    // Null: the ppp driver's.
    std::function<std::optional<LinkCompression>(const std::string& interface)> compression;
    // Where NetworkManager's links are read: a D-Bus address; empty: the system bus, where
    // DBUS_SYSTEM_BUS_ADDRESS or the system's default says.
    std::string systemBus;
    // Null: the system clock, which the pid files' times are on.
    std::function<std::chrono::system_clock::time_point()> now;
};

RAS_EXPORT std::shared_ptr<RemoteAccessService> MakePppdService(PppdServiceOptions options = {});

}  // namespace ras
