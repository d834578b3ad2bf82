#include "ras/pppd/PppdFacade.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "debug/DebugChannels.h"
#include "ras/DialFailure.h"
#include "ras/LineDirectory.h"
#include "ras/RasExport.h"
#include "ras/nm/NmDial.h"
#include "ras/pppd/PeersFile.h"
#include "ras/pppd/PppdDial.h"
#include "ras/pppd/PppdProcess.h"
#include "ras/pppd/PppdProgram.h"
#include "ras/pppd/PppdTree.h"
#include "text/Cp1251.h"

namespace ras {
namespace {

constexpr std::string_view kPppdCommand = "pppd";
constexpr std::string_view kPppoeDeviceType = "PPPoE";

std::uint64_t Counter(KeptFile& file) {
    const auto text = file.Read(64);
    return text ? ParseCounter(*text).value_or(0) : 0;
}

// The account's name, or its number where the machine knows none.
std::string UserName(uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 1024> buffer{};
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return entry.pw_name;
    return "user " + std::to_string(user);
}

}  // namespace

PppdFacade::PppdFacade(PppdServiceOptions options)
    : options_(std::move(options)),
      reports_(options_.stateDirectory, options_.dialLimit + options_.endGrace),
      links_(options_, reports_),
      networkManager_(options_.systemBus, options_.net),
      runWatch_(options_.run, ".pid") {
    if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
    if (!options_.compression) driverSocket_ = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

std::vector<ConnectionEntry> PppdFacade::Connections() {
    std::lock_guard hold(mutex_);
    Refresh(false);
    std::vector<ConnectionEntry> entries;
    entries.reserve(networkManager_.All().size() + links_.All().size());
    for (const auto& [handle, link] : networkManager_.All())
        entries.push_back({HRASCONN(handle), text::FromUtf8(link.active.id)});
    // NetworkManager's own pppds are its links, listed once, by its names.
    for (const auto& [handle, link] : links_.All()) {
        if (!networkManager_.Owns(link.interface, link.arguments.ipparam))
            entries.push_back({HRASCONN(handle), text::FromUtf8(link.Name())});
    }
    return entries;
}

std::optional<RASCONNSTATE> PppdFacade::State(HRASCONN connection) {
    std::lock_guard hold(mutex_);
    if ((connection.value & kNmHandleBit) != 0) return NmState(connection.value);
    PppdLink* link = links_.Find(connection.value);
    const auto seen = link ? Observe(*link) : std::nullopt;
    if (!seen) return std::nullopt;
    // pppd writes its pid file once the modem has connected, and raises the interface once
    // IP is up.
    if (!seen->mapped) return RASCS_ConnectDevice;
    return seen->up ? RASCS_Connected : RASCS_Authenticate;
}

std::optional<RAS_STATS> PppdFacade::Statistics(HRASCONN connection) {
    std::lock_guard hold(mutex_);
    if ((connection.value & kNmHandleBit) != 0) return NmStatistics(connection.value);
    PppdLink* link = links_.Find(connection.value);
    const auto seen = link ? Observe(*link) : std::nullopt;
    if (!seen || !seen->up) return std::nullopt;

    RAS_STATS stats{};
    stats.dwSize = sizeof(RAS_STATS);
    // The kernel counts in 64 bits; the record's fields keep the low 32 and wrap.
    stats.dwBytesRcved = static_cast<DWORD>(Counter(link->rxBytes));
    stats.dwBytesXmited = static_cast<DWORD>(Counter(link->txBytes));
    // pppd writes its pid file anew when the link comes up and it detaches.
    if (const auto written = link->pidFile.Modified()) stats.dwConnectDuration = UpSince(*written);
    if (!link->bps) link->bps = LearnSpeed(*link);
    stats.dwBps = *link->bps;
    const auto compression = options_.compression ? options_.compression(link->interface)
                                                  : ReadDriverCompression(driverSocket_.Get(), link->interface);
    if (compression) {
        stats.dwCompressionRatioOut = CompressionPercent(compression->sent);
        stats.dwCompressionRatioIn = CompressionPercent(compression->received);
    }
    return stats;
}

DWORD PppdFacade::HangUp(HRASCONN connection) {
    std::lock_guard hold(mutex_);
    if ((connection.value & kNmHandleBit) != 0) return NmHangUp(connection.value);
    PppdLink* link = links_.Find(connection.value);
    if (!link) return ERROR_INVALID_HANDLE;
    const pid_t pid = link->pid;
    const std::uint64_t startTime = link->startTime;
    // As poff(1) does, and only to that pppd: looked at afresh, through its path.
    const int result = SignalIfStill(
        pid,
        [&] {
            const auto stat = ReadProcessStat(options_.proc, pid);
            if (!stat || stat->startTime != startTime || stat->command != kPppdCommand) return false;
            const auto who = ReadProcessCredentials(options_.proc, pid);
            const auto pppd = FindPppdProgram(options_.pppd);
            return who && pppd && RunsPppd(options_.proc, pid, *pppd, *who);
        },
        SIGTERM);
    if (result == 0) {
        link->hungUpHere = true;  // its end is the user's own, and no news
        return ERROR_SUCCESS;
    }
    if (result != EPERM) return ERROR_INVALID_HANDLE;
    // Another user's pppd (root's, for most VPNs and boot scripts): the program goes on as
    // if asked, so the reason goes where a failed dial's goes.
    const std::string detail = "pppd " + std::to_string(pid) + " runs as " + UserName(link->realUser) +
                               "; end it as that user, or through the program that started it";
    std::fputs(HangUpFailureLine(link->Name(), ERROR_ACCESS_DENIED, detail).c_str(), stderr);
    return ERROR_ACCESS_DENIED;
}

DWORD PppdFacade::Dial(const RASDIALPARAMS& params, HRASCONN* connection) {
    Tell({});
    auto read = ReadPppdRequest(params);
    if (const DWORD* refused = std::get_if<DWORD>(&read)) {
        DEBUG_SAY(Pppd, "dial: refused before it started, failed with %lu", static_cast<unsigned long>(*refused));
        return *refused;
    }
    auto& request = std::get<PppdRequest>(read);
    PppdInvocation invocation;
    const DWORD result = DialChecked(request, invocation, connection);
    explicit_bzero(request.password.data(), request.password.size());
    for (std::string& input : invocation.inputs) explicit_bzero(input.data(), input.size());
    if (result == ERROR_SUCCESS) DEBUG_SAY(Pppd, "dial: ended, linked");
    else DEBUG_SAY(Pppd, "dial: ended, failed with %lu", static_cast<unsigned long>(result));
    return result;
}

DWORD PppdFacade::DialChecked(const PppdRequest& request, PppdInvocation& invocation, HRASCONN* connection) {
    DEBUG_SAY(Pppd, "dial: started, entry %s", request.peer.c_str());
    if (const DWORD missing = CheckPeer(options_.peers, request.peer)) {
        DEBUG_SAY(Pppd, "dial: no such entry as %s", request.peer.c_str());
        // Our entry wins over a NetworkManager profile of its name; one that cannot be read
        // (a user outside the group dip) is as none, as it is for the desktop's user.
        if (missing == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY || missing == ERROR_ACCESS_DENIED) {
            if (auto end = DialNetworkManager(options_.systemBus, request.peer, request.password, options_.dialLimit))
                return TakeNmDial(*end, connection);
        }
        return missing;
    }

    // chat writes the modem's answers here. Without our directory the dial goes ahead
    // without them: its failures are then told less precisely, never wrongly.
    std::string why;
    const UniqueFd directory = OpenLineDirectory(options_.stateDirectory, why);
    const std::string report = directory ? DialReports::Make(directory.Get(), why) : std::string();
    if (report.empty()) Complain(why);

    invocation = PppdCommand(options_.pppd.string(), request, report.empty() ? report : reports_.PathOf(report));
    AdoptOrphans();
    const PppdDialEnd end = RunDialsPppd(options_, invocation);
    if (end.run.end == PppdRun::End::Exited && end.run.value == 0) {
        // pppd has detached: the link is up, driven by the pppd it left behind, which the
        // pid file in /run names. It is ours by what no other user can fake: it runs for us,
        // it started after this dial began, and it carries this dial's report.
        std::lock_guard hold(mutex_);
        Refresh(true);
        for (const auto& [handle, link] : links_.All()) {
            if (link.linked && link.realUser == getuid() && link.startTime >= end.began && link.arguments.report == report) {
                DEBUG_SAY(Pppd, "dial: linked as link %u", handle);
                links_.Find(handle)->dialedHere = true;
                *connection = HRASCONN(handle);
                return ERROR_SUCCESS;
            }
        }
        DialReports::Remove(directory.Get(), report);
        Tell("pppd came up and its link was gone at once");
        DEBUG_SAY(Pppd, "dial: pppd came up and its link was gone at once");
        return ERROR_PORT_DISCONNECTED;  // and it ended at once
    }

    // A PPPoE dial's failure is told by its interface as it is now, pppd having given up.
    std::optional<PppoeDial> pppoe;
    if (auto device = PeerPppoe(request.peer)) {
        const EthernetState state = ReadEthernetState(options_.net, device->interface);
        pppoe = PppoeDial{.device = std::move(*device), .state = state};
    }
    const DWORD error = DialFailure(end.run, report.empty() ? "" : reports_.Read(report).value_or(""), pppoe);
    DialReports::Remove(directory.Get(), report);
    Tell(DialDetail(end.run, pppoe));
    return error;
}

DWORD PppdFacade::TakeNmDial(const NmDialEnd& end, HRASCONN* connection) {
    if (end.error != ERROR_SUCCESS) {
        Tell(end.detail);
        return end.error;
    }
    std::lock_guard hold(mutex_);
    networkManager_.ReadSoon();
    Refresh(false);
    if (const auto handle = networkManager_.HandleOf(end.active)) {
        DEBUG_SAY(Pppd, "dial: linked as link %u", *handle);
        *connection = HRASCONN(*handle);
        return ERROR_SUCCESS;
    }
    Tell("NetworkManager's connection came up and was gone at once");
    return ERROR_PORT_DISCONNECTED;
}

std::string PppdFacade::LastDialDetail() {
    std::lock_guard hold(detailMutex_);
    return lastDetail_;
}

void PppdFacade::Tell(std::string detail) {
    std::lock_guard hold(detailMutex_);
    lastDetail_ = std::move(detail);
}

void PppdFacade::Complain(const std::string& why) {
    if (!complained_.exchange(true)) {
        std::fprintf(stderr, "telvarin: pppd links cannot keep their files in %s: %s\n", options_.stateDirectory.c_str(),
                     why.c_str());
    }
}

void PppdFacade::Refresh(bool everywhere) {
    const auto now = ScanSchedule::Clock::now();
    const bool run = programWatch_.WasRun();
    const ScanSchedule::Reason reason = schedule_.Consider(
        now, {.runTold = run && links_.Empty(), .watched = programWatch_.Watching(), .linksKnown = !links_.Empty()});
    if (everywhere || reason != ScanSchedule::Reason::None) {
        Scan(reason);
        schedule_.Scanned(now, reason);
    }
    networkManager_.Refresh(now, options_.now);
    const bool relist = links_.ForgetEnded();
    if (relist || runWatch_.MayHaveChanged()) {
        runWatch_.Listed();
        links_.Relist();
    }
    TellEnds();
}

std::optional<RASCONNSTATE> PppdFacade::NmState(NmLinks::Handle handle) {
    const NmLink* link = networkManager_.Find(handle);
    if (!link) return std::nullopt;
    switch (link->active.state) {
        case NmActiveState::Activated: return RASCS_Connected;
        case NmActiveState::Deactivating:
        case NmActiveState::Deactivated: return RASCS_Disconnected;
        case NmActiveState::Unknown:
        case NmActiveState::Activating: break;
    }
    return RASCS_ConnectDevice;
}

std::optional<RAS_STATS> PppdFacade::NmStatistics(NmLinks::Handle handle) {
    NmLink* link = networkManager_.Find(handle);
    if (!link || link->active.state != NmActiveState::Activated) return std::nullopt;
    RAS_STATS stats{};
    stats.dwSize = sizeof(RAS_STATS);
    stats.dwBytesRcved = static_cast<DWORD>(Counter(link->rxBytes));
    stats.dwBytesXmited = static_cast<DWORD>(Counter(link->txBytes));
    // Up since its pppd wrote its pid file, as any pppd's link; a link with no pppd of its
    // own (a modem ModemManager runs) since Telvarin first saw it up.
    auto since = link->upSince;
    for (const auto& [handle, pppd] : links_.All()) {
        if (!pppd.interface.empty() && pppd.interface == link->active.interface) {
            if (const auto written = pppd.pidFile.Modified()) since = written;
            break;
        }
    }
    if (since) stats.dwConnectDuration = UpSince(*since);
    // A PPPoE link runs at its Ethernet port's speed; NetworkManager tells none of the others'.
    if (link->active.type == "pppoe") stats.dwBps = EthernetSpeed(options_.net, link->active.port);
    return stats;
}

DWORD PppdFacade::NmHangUp(NmLinks::Handle handle) {
    const NmLink* link = networkManager_.Find(handle);
    if (!link) return ERROR_INVALID_HANDLE;
    const std::string name = link->active.id;
    const auto refusal = networkManager_.HangUp(handle);
    if (!refusal) return ERROR_SUCCESS;
    const DWORD error = refusal->name == "org.freedesktop.NetworkManager.PermissionDenied" ? ERROR_ACCESS_DENIED
                                                                                            : ERROR_INVALID_HANDLE;
    std::string detail = "NetworkManager: " + refusal->message;
    if (!refusal->name.empty()) detail += " (" + refusal->name + ")";
    std::fputs(HangUpFailureLine(name, error, detail).c_str(), stderr);
    return error;
}

void PppdFacade::TellEnds() {
    for (const PppdLinks::LinkEnd& end : links_.TakeEnds()) {
        if (end.hungUpHere) continue;
        // pppd ends with 0 once the peer has ended the link as agreed: the connection was
        // terminated, which no failed dial can be.
        const bool peerEnded = end.run.end == PppdRun::End::Exited && end.run.value == 0;
        const DWORD error = peerEnded ? ERROR_NO_CONNECTION : DialFailure(end.run, "");
        std::fputs(LinkEndLine(end.name, error, DialDetail(end.run)).c_str(), stderr);
    }
    for (const NmLinks::LinkEnd& end : networkManager_.TakeEnds())
        std::fputs(LinkEndLine(end.name, end.error, end.detail).c_str(), stderr);
}

void PppdFacade::Scan(ScanSchedule::Reason reason) {
    WatchPppdProgram(links_.FindProgram());
    std::vector<pid_t> pids = ListProcesses(options_.proc);
    DEBUG_SAY(Pppd, "scan of %zu processes: %s", pids.size(), Describe(reason));
    if (!procDirectory_) procDirectory_ = UniqueFd(open(options_.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const pid_t pid : pids)
        if (!procDirectory_ || NamedPppd(procDirectory_.Get(), pid)) links_.Adopt(pid, false);
    // What is passed over is remembered only while it runs.
    std::sort(pids.begin(), pids.end());
    links_.ForgetPassedOver(pids);
    reports_.Sweep([&](const std::string& report) { return links_.Carries(report); });
}

void PppdFacade::WatchPppdProgram(const std::optional<PppdProgram>& pppd) {
    // Where it cannot be watched, every process is looked at every few seconds, as when it
    // is not installed.
    if (!pppd) programWatch_.Stop();
    else programWatch_.Watch(pppd->path, pppd->device, pppd->inode);
}

std::optional<PppdFacade::Observed> PppdFacade::Observe(PppdLink& link) {
    if (!link.Alive()) return std::nullopt;
    // A pid file gone or come since shows in /run; a kept descriptor would still read one
    // removed.
    if (runWatch_.MayHaveChanged()) {
        runWatch_.Listed();
        links_.Relist();
    }
    Observed seen;
    seen.mapped = link.pidFile.IsSet();
    if (seen.mapped && !link.interface.empty()) {
        const auto operstate = link.operstate.Read(64);
        seen.up = operstate && IsUp(*operstate);
    }
    return seen;
}

std::optional<LinkDevice> PppdFacade::Device(HRASCONN connection) {
    std::lock_guard hold(mutex_);
    PppdLink* link = links_.Find(connection.value);
    if (!link) return std::nullopt;
    const auto& pppoe = PppoeOf(*link);
    if (!pppoe) return std::nullopt;
    return LinkDevice{.type = std::string(kPppoeDeviceType), .name = text::FromUtf8(pppoe->plugin + " on " + pppoe->interface)};
}

std::optional<PppoeDevice> PppdFacade::PeerPppoe(const std::string& peer) const {
    return PppoeDeviceOf(PeerOptionWords(options_.peers, peer), options_.net);
}

const std::optional<PppoeDevice>& PppdFacade::PppoeOf(PppdLink& link) {
    if (!link.pppoe) {
        // The entry's words stand where `call` reads them, before the rest of the command line.
        std::vector<std::string> words = PeerOptionWords(options_.peers, link.arguments.peer);
        const std::vector<std::string> command = ReadCommandLine(options_.proc, link.pid);
        words.insert(words.end(), command.begin(), command.end());
        link.pppoe = PppoeDeviceOf(words, options_.net);
    }
    return *link.pppoe;
}

DWORD PppdFacade::UpSince(std::chrono::system_clock::time_point since) const {
    const auto up = std::chrono::duration_cast<std::chrono::milliseconds>(options_.now() - since);
    return static_cast<DWORD>(std::max<std::int64_t>(up.count(), 0));
}

DWORD PppdFacade::LearnSpeed(PppdLink& link) {
    if (const auto& pppoe = PppoeOf(link)) return EthernetSpeed(options_.net, pppoe->interface);
    if (!link.arguments.report.empty()) {
        if (const auto report = reports_.Read(link.arguments.report)) {
            if (const auto bps = ReportedSpeed(*report)) return *bps;
        }
    }
    return PeerSerialSpeed(options_.peers, link.arguments.peer).value_or(0);
}

void PppdFacade::StartOver() {
    std::lock_guard hold(mutex_);
    links_.Clear();
    reports_ = DialReports(options_.stateDirectory, options_.dialLimit + options_.endGrace);
    schedule_ = ScanSchedule();
    runWatch_.StartOver();
}

// The service's one maker, as the public header has it: the options completed, the façade made.
RAS_EXPORT std::shared_ptr<RemoteAccessService> MakePppdService(PppdServiceOptions options) {
    if (options.stateDirectory.empty()) {
        options.stateDirectory = UsersLineDirectory();
    }
    options.stateDirectory = std::filesystem::absolute(options.stateDirectory).lexically_normal();
    if (!options.stateDirectory.has_filename()) options.stateDirectory = options.stateDirectory.parent_path();
    return std::make_shared<PppdFacade>(std::move(options));
}

}  // namespace ras
