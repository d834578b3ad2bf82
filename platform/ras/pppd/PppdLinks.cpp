/*
 * Turns process ids and pid files into a table of links, each under a handle, and drops a link
 * once its process is gone. Adopt is the one way in: Relist calls it for the processes that pid
 * files name, then attaches those files and the interface's counters to the links. ForgetEnded is
 * the usual way out, and moves links dialed here to ending_, where TakeEnds collects them once
 * their process can be reaped. links_ and handles_ hold the same links by handle and by process,
 * so they must change together. Nothing here takes a lock; callers must serialise their calls.
 */
#include "ras/pppd/PppdLinks.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <random>

#include "debug/DebugChannels.h"

namespace ras {
namespace {

constexpr std::string_view kPppdCommand = "pppd";
// The most links taken from the processes alone, with no pid file to name them: far more
// than a machine's modems, and few enough descriptors kept open. A pid file, which only
// root can write, names a link whatever this count.
constexpr std::size_t kMostUnnamedLinks = 64;

// Whether what a program gave pppd as its ipparam names the link for a person. A path is
// none: NetworkManager gives its D-Bus object's, /org/freedesktop/NetworkManager/PPP/N.
bool IsIpparamName(std::string_view ipparam) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would compare as -61, below
    // 0x20, and count as a control character.
    return !ipparam.empty() && !ipparam.starts_with('/') &&
           std::none_of(ipparam.begin(), ipparam.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The result lies between 1 and 2147483647: the remainder is at most 2147483646, and adding 1
// keeps 0 out.
std::uint32_t FirstHandle() {
    std::random_device device;
    return 1 + device() % ((std::uint32_t{1} << 31) - 1);
}

}  // namespace

// The start time tells this process from a later one that was given the same pid.
bool PppdLink::Alive() {
    const auto text = stat.Read(1024);
    const auto parsed = text ? ParseProcessStat(*text, pid) : std::nullopt;
    return parsed && parsed->startTime == startTime && parsed->command == kPppdCommand;
}

// Never empty, but not fixed: Relist can fill in fileLinkname and interface later, so a link with
// no peer or linkname of its own may change its name.
std::string PppdLink::Name() const {
    if (!arguments.peer.empty()) return arguments.peer;
    if (!arguments.linkname.empty()) return arguments.linkname;
    if (!fileLinkname.empty()) return fileLinkname;
    if (IsIpparamName(arguments.ipparam)) return arguments.ipparam;
    if (std::string carrier = DescribeCarrier(arguments); !carrier.empty()) return carrier;
    if (!interface.empty()) return interface;
    return std::string(kPppdCommand);
}

PppdLinks::PppdLinks(const PppdServiceOptions& options, DialReports& reports)
    : pppdPath_(options.pppd), proc_(options.proc), run_(options.run), net_(options.net), reports_(reports), nextHandle_(FirstHandle()) {}

PppdLink* PppdLinks::Find(Handle handle) {
    const auto it = links_.find(handle);
    return it == links_.end() ? nullptr : &it->second;
}

const std::optional<PppdProgram>& PppdLinks::FindProgram() {
    pppd_ = FindPppdProgram(pppdPath_);
    return pppd_;
}

// A process is identified by pid and start time together, so a reused pid gets a link of its own
// instead of its predecessor's.
PppdLink* PppdLinks::Adopt(pid_t pid, bool named) {
    KeptFile stat(proc_ / std::to_string(pid) / "stat");
    const auto text = stat.Read(1024);
    const auto parsed = text ? ParseProcessStat(*text, pid) : std::nullopt;
    if (!parsed || parsed->command != kPppdCommand) return nullptr;
    const std::pair process{pid, parsed->startTime};
    if (const auto it = handles_.find(process); it != handles_.end()) return &links_.at(it->second);
    if (passedOver_.contains(process)) return nullptr;
    // Not added to passedOver_, so a later call tries the process again. With 64 unnamed links a
    // 65th is refused, while one named by a pid file still gets in.
    if (!named && CountUnnamed() >= kMostUnnamedLinks) {
        DEBUG_SAY(Pppd, "pppd %d passed over for now: %zu links without a pid file already", pid, kMostUnnamedLinks);
        return nullptr;
    }

    if (!pppd_) pppd_ = FindPppdProgram(pppdPath_);
    const auto who = ReadProcessCredentials(proc_, pid);
    if (!who) return nullptr;  // it has ended
    if (const PppdVerdict verdict = JudgePppd(proc_, pid, pppd_, *who, getuid()); verdict != PppdVerdict::Ours) {
        DEBUG_SAY(Pppd, "pppd %d (user %u) passed over: %s", pid, static_cast<unsigned>(who->realUser), Describe(verdict));
        // Remembering the verdict saves judging the same process again at each scan.
        passedOver_.insert(process);
        return nullptr;
    }

    while (nextHandle_ == 0 || links_.contains(nextHandle_)) ++nextHandle_;
    // The loop above skips 0 and handles still in use, which matters after the counter wraps:
    // 4294967295 is followed by 0, which is passed by for 1.
    const Handle handle = nextHandle_++;
    PppdLink link;
    link.pid = pid;
    link.startTime = parsed->startTime;
    link.realUser = who->realUser;
    link.stat = std::move(stat);
    link.arguments = ReadPppdArguments(ReadCommandLine(proc_, pid));
    // Only a report of ours, in our own directory, for a pppd of ours, is ever read.
    link.arguments.report = reports_.Adopt(link.arguments.report, link.realUser == getuid());
    DEBUG_SAY(Pppd, "pppd %d (user %u) adopted as link %u%s%s%s", pid, static_cast<unsigned>(who->realUser), handle,
              named ? ", named by a pid file" : "", link.arguments.report.empty() ? "" : ", report ",
              link.arguments.report.c_str());
    handles_.emplace(process, handle);
    return &links_.emplace(handle, std::move(link)).first->second;
}

// Entries are dropped by pid alone. One whose pid now belongs to a new process stays, but cannot
// match it, since lookups compare the start time too.
void PppdLinks::ForgetPassedOver(const std::vector<pid_t>& running) {
    assert(std::is_sorted(running.begin(), running.end()));
    std::erase_if(passedOver_, [&](const auto& process) { return !std::binary_search(running.begin(), running.end(), process.first); });
}

bool PppdLinks::ForgetEnded() {
    bool relist = false;
    std::vector<std::string> released;
    for (auto it = links_.begin(); it != links_.end();) {
        PppdLink& link = it->second;
        if (link.Alive()) {
            ++it;
            continue;
        }
        relist = relist || link.pidFile.IsSet();
        const std::string& report = link.arguments.report;
        assert(!link.linked || report.empty() || reports_.Linked(report));
        if (!report.empty()) released.push_back(report);
        DEBUG_SAY(Pppd, "link %u ended (pppd %d)", it->first, link.pid);
        // The name is taken now because the link is erased just below; run stays blank until
        // TakeEnds reaps the process.
        if (link.dialedHere) ending_.insert_or_assign(link.pid, LinkEnd{.name = link.Name(), .hungUpHere = link.hungUpHere, .run = {}});
        handles_.erase({link.pid, link.startTime});
        it = links_.erase(it);
    }
    // Done only after the loop, so that Carries sees just the links that are left and a report
    // shared by two links that ended together does not count as still carried.
    for (const std::string& report : released) reports_.Release(report, Carries(report));
    return relist;
}

void PppdLinks::Relist() {
    std::map<Handle, std::pair<KeptFile, PidFile>> found;
    for (const std::string& name : ListPidFiles(run_)) {
        KeptFile file(run_ / name);
        const auto text = file.Read(256);
        const auto parsed = text ? ParsePidFile(name, *text) : std::nullopt;
        PppdLink* link = parsed ? Adopt(parsed->pid, true) : nullptr;
        if (!link) continue;
        const Handle handle = handles_.at({link->pid, link->startTime});
        if (!parsed->linkname.empty()) link->fileLinkname = parsed->linkname;
        // The first file that gives an interface wins; a later one for the same link can still
        // supply its linkname.
        if (!parsed->interface.empty() && !found.contains(handle)) found.emplace(handle, std::pair{std::move(file), *parsed});
    }
    for (auto& [handle, link] : links_) {
        const auto it = found.find(handle);
        if (it == found.end()) {
            // The link counts as unnamed again, yet linked stays true, as it records that a pid
            // file was once there.
            link.pidFile = KeptFile();
            continue;
        }
        if (!link.linked) DEBUG_SAY(Pppd, "link %u linked: %s", handle, it->second.first.Path().c_str());
        link.linked = true;
        reports_.MarkLinked(link.arguments.report);
        link.pidFile = std::move(it->second.first);
        const std::string& interface = it->second.second.interface;
        // With the interface unchanged, the statistics files already held are kept.
        if (interface == link.interface) continue;
        link.interface = interface;
        const auto dir = net_ / interface;
        link.operstate = KeptFile(dir / "operstate");
        link.rxBytes = KeptFile(dir / "statistics" / "rx_bytes");
        link.txBytes = KeptFile(dir / "statistics" / "tx_bytes");
    }
}

std::vector<PppdLinks::LinkEnd> PppdLinks::TakeEnds() {
    std::vector<LinkEnd> ends;
    for (auto it = ending_.begin(); it != ending_.end();) {
        // No result means the process cannot be reaped yet, so the entry waits for the next call.
        // A NotStarted result drops the entry without reporting an end.
        auto run = ReapEndedChild(it->first);
        if (!run) {
            ++it;
            continue;
        }
        if (run->end != PppdRun::End::NotStarted) {
            DEBUG_SAY(Pppd, "pppd %d reaped, %s %d", it->first, run->end == PppdRun::End::Exited ? "exit status" : "signal",
                      run->value);
            it->second.run = std::move(*run);
            ends.push_back(std::move(it->second));
        }
        it = ending_.erase(it);
    }
    return ends;
}

bool PppdLinks::Carries(const std::string& report) const {
    return std::any_of(links_.begin(), links_.end(), [&](const auto& entry) { return entry.second.arguments.report == report; });
}

std::size_t PppdLinks::CountUnnamed() const {
    return static_cast<std::size_t>(
        std::count_if(links_.begin(), links_.end(), [](const auto& entry) { return !entry.second.pidFile.IsSet(); }));
}

// nextHandle_ is left alone, so numbering goes on from where it was instead of reusing the handles
// just forgotten.
void PppdLinks::Clear() {
    links_.clear();
    ending_.clear();
    handles_.clear();
    passedOver_.clear();
}

}  // namespace ras
