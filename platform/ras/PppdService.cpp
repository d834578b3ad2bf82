#include "ras/PppdService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include "LineDirectory.h"
#include "PeersFile.h"
#include "PppdDialRules.h"
#include "PppdProcess.h"
#include "PppdTree.h"
#include "RasExport.h"
#include "UniqueFd.h"
#include "text/cp1251.h"

namespace ras {
namespace {

constexpr std::string_view kPppdCommand = "pppd";
constexpr std::string_view kReportPrefix = "connect-";
constexpr std::size_t kNonceDigits = 16;

std::string Nonce() {
    std::random_device device;
    const std::uint64_t value = std::uint64_t{device()} << 32 | device();
    char text[kNonceDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Only the names we give report files, so a name taken from a command line cannot lead
// anywhere else.
bool IsReportName(std::string_view name) {
    if (!name.starts_with(kReportPrefix) || name.size() != kReportPrefix.size() + kNonceDigits) return false;
    return std::all_of(name.begin() + kReportPrefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The program file of a process, when we may see it: a pppd replaced by an upgrade while it
// runs is still a pppd.
bool ExecutableIsPppd(const std::filesystem::path& proc, pid_t pid) {
    char target[4096];
    const ssize_t n = readlink((proc / std::to_string(pid) / "exe").c_str(), target, sizeof target - 1);
    if (n < 0) return true;  // another user's process: its command name has to do
    std::string_view path(target, static_cast<std::size_t>(n));
    if (path.ends_with(" (deleted)")) path.remove_suffix(10);
    return path.substr(path.rfind('/') + 1) == kPppdCommand;
}

std::uint32_t FirstHandle() {
    std::random_device device;
    return 1 + device() % ((std::uint32_t{1} << 31) - 1);
}

// How often every process is looked at, for a pppd that has written no pid file yet (it
// dials): a pppd with a link shows in /run at once.
constexpr auto kLookEverywhereEvery = std::chrono::seconds(5);
// A directory changed this recently may change again within the same tick of its clock.
constexpr auto kRecentChange = std::chrono::seconds(1);

class PppdService final : public RemoteAccessService {
public:
    explicit PppdService(PppdServiceOptions options)
        : options_(std::move(options)), directoryPrefix_(options_.stateDirectory.string() + "/"), nextHandle_(FirstHandle()) {
        if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
        if (!options_.compression) driverSocket_ = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    }

    std::vector<ConnectionEntry> Connections() override {
        std::lock_guard hold(mutex_);
        Refresh(false);
        std::vector<ConnectionEntry> entries;
        entries.reserve(links_.size());
        for (const auto& [handle, link] : links_) entries.push_back({HRASCONN(handle), text::FromUtf8(NameOf(link))});
        return entries;
    }

    std::optional<RASCONNSTATE> State(HRASCONN connection) override {
        std::lock_guard hold(mutex_);
        Link* link = Find(connection);
        const auto seen = link ? Observe(*link) : std::nullopt;
        if (!seen) return std::nullopt;
        // pppd writes its pid file once the modem has connected, and raises the interface
        // once IP is up.
        if (!seen->mapped) return RASCS_ConnectDevice;
        return seen->up ? RASCS_Connected : RASCS_Authenticate;
    }

    std::optional<RAS_STATS> Statistics(HRASCONN connection) override {
        std::lock_guard hold(mutex_);
        Link* link = Find(connection);
        const auto seen = link ? Observe(*link) : std::nullopt;
        if (!seen || !seen->up) return std::nullopt;

        RAS_STATS stats{};
        stats.dwSize = sizeof(RAS_STATS);
        // The kernel counts in 64 bits; the record's fields keep the low 32 and wrap.
        stats.dwBytesRcved = static_cast<DWORD>(Counter(link->rxBytes));
        stats.dwBytesXmited = static_cast<DWORD>(Counter(link->txBytes));
        // pppd writes its pid file anew when the link comes up and it detaches.
        if (const auto written = link->pidFile.Modified()) {
            const auto up = std::chrono::duration_cast<std::chrono::milliseconds>(options_.now() - *written);
            stats.dwConnectDuration = static_cast<DWORD>(std::max<std::int64_t>(up.count(), 0));
        }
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

    DWORD HangUp(HRASCONN connection) override {
        std::lock_guard hold(mutex_);
        const Link* link = Find(connection);
        if (!link) return ERROR_INVALID_HANDLE;
        const pid_t pid = link->pid;
        const std::uint64_t startTime = link->startTime;
        // As poff(1) does, and only to that pppd: looked at afresh, through its path.
        const int result = SignalIfStill(
            pid,
            [&] {
                const auto stat = ReadProcessStat(options_.proc, pid);
                return stat && stat->startTime == startTime && stat->command == kPppdCommand &&
                       ExecutableIsPppd(options_.proc, pid);
            },
            SIGTERM);
        if (result == 0) return ERROR_SUCCESS;
        return result == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    }

    DWORD Dial(const RASDIALPARAMS& params, HRASCONN* connection) override {
        auto read = ReadPppdRequest(params);
        if (const DWORD* refused = std::get_if<DWORD>(&read)) return *refused;
        auto& request = std::get<PppdRequest>(read);
        const DWORD result = DialChecked(request, connection);
        explicit_bzero(request.password.data(), request.password.size());
        return result;
    }

private:
    struct Link {
        pid_t pid = 0;
        std::uint64_t startTime = 0;
        PppdArguments arguments;  // report: a file name in our directory, or empty
        KeptFile stat;            // <proc>/PID/stat
        KeptFile pidFile;         // <run>/IF.pid or ppp-NAME.pid, once pppd has written one
        std::string interface;
        std::string fileLinkname;  // the NAME of a ppp-NAME.pid
        KeptFile operstate, rxBytes, txBytes;
        bool linked = false;       // had a pid file: the modem had connected
        std::optional<DWORD> bps;  // once learnt, with the link up
    };

    struct Observed {
        bool mapped = false;  // its pid file names it
        bool up = false;      // and the interface is up
    };

    DWORD DialChecked(const PppdRequest& request, HRASCONN* connection) {
        if (const DWORD missing = CheckPeer(options_.peers, request.peer)) return missing;

        std::string why;
        const UniqueFd directory = OpenLineDirectory(options_.stateDirectory, why);
        if (!directory) return Refuse(why, ERROR_PORT_NOT_AVAILABLE);
        // chat writes the modem's answers here; its name also tells this dial's pppd from
        // every other.
        const std::string report = std::string(kReportPrefix) + Nonce();
        if (!UniqueFd(openat(directory.Get(), report.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600))) {
            return Refuse("a report file cannot be made in it: " + std::generic_category().message(errno),
                          ERROR_PORT_NOT_AVAILABLE);
        }

        const PppdRun run = RunPppd(PppdCommand(options_.pppd.string(), request, directoryPrefix_ + report),
                                    request.password, options_.dialLimit, options_.endGrace);
        if (run.end == PppdRun::End::Exited && run.value == 0) {
            // pppd has detached: the link is up, driven by the pppd it left behind.
            std::lock_guard hold(mutex_);
            Refresh(true);
            for (const auto& [handle, link] : links_) {
                if (link.arguments.report == report) {
                    *connection = HRASCONN(handle);
                    return ERROR_SUCCESS;
                }
            }
            unlinkat(directory.Get(), report.c_str(), 0);
            return ERROR_PORT_DISCONNECTED;  // and it ended at once
        }

        const DWORD error = FailureOf(run, ReadSmallFile(options_.stateDirectory / report).value_or(""));
        unlinkat(directory.Get(), report.c_str(), 0);
        return error;
    }

    static DWORD FailureOf(const PppdRun& run, std::string_view report) {
        switch (run.end) {
            case PppdRun::End::Exited: return PppdExitError(run.value, report);
            case PppdRun::End::Killed: return ERROR_USER_DISCONNECTION;
            case PppdRun::End::TimedOut: return ERROR_REQUEST_TIMEOUT;
            case PppdRun::End::NotStarted:
                if (run.value == EACCES || run.value == EPERM) return ERROR_ACCESS_DENIED;
                if (run.value == ENOENT || run.value == ENOTDIR) return ERROR_DEVICE_DOES_NOT_EXIST;
                // A file that is no program here (cut short by an upgrade, another
                // machine's, a script without #!) is as good as no pppd at all.
                if (run.value == ENOEXEC) return ERROR_DEVICE_DOES_NOT_EXIST;
                return ERROR_UNKNOWN;
        }
        return ERROR_UNKNOWN;
    }

    // Every pppd running gets its handle, kept for as long as it lives; the ended are
    // forgotten, their handles never given out again. `everywhere`: every process is looked
    // at now, not only when it is time to.
    void Refresh(bool everywhere) {
        const auto now = std::chrono::steady_clock::now();
        if (everywhere || !lookedEverywhere_ || now - *lookedEverywhere_ >= kLookEverywhereEvery) {
            for (const pid_t pid : ListProcesses(options_.proc)) Adopt(pid);
            lookedEverywhere_ = now;
        }

        bool relist = false;
        std::vector<std::string> reports;
        for (auto it = links_.begin(); it != links_.end();) {
            Link& link = it->second;
            if (Alive(link)) {
                ++it;
                continue;
            }
            // Its pid files may name the pppd it left behind: pppd writes them again, in
            // place, for the pppd that goes on when it detaches.
            relist = relist || link.pidFile.IsSet();
            // Kept while the dial that made it may still read why it failed.
            if (link.linked && !link.arguments.report.empty()) reports.push_back(link.arguments.report);
            handles_.erase({link.pid, link.startTime});
            it = links_.erase(it);
        }
        // A dial's pppd and the one it leaves behind share a report; it goes with the last.
        for (const std::string& report : reports) {
            const bool inUse = std::any_of(links_.begin(), links_.end(),
                                           [&](const auto& entry) { return entry.second.arguments.report == report; });
            if (!inUse) unlink((options_.stateDirectory / report).c_str());
        }

        if (relist || RunChanged()) Relist();
    }

    // The link of a pppd, made when it is new; null when the process is not a pppd.
    Link* Adopt(pid_t pid) {
        KeptFile stat(options_.proc / std::to_string(pid) / "stat");
        const auto text = stat.Read(1024);
        const auto parsed = text ? ParseProcessStat(*text, pid) : std::nullopt;
        if (!parsed || parsed->command != kPppdCommand) return nullptr;
        if (const auto it = handles_.find({pid, parsed->startTime}); it != handles_.end()) return &links_.at(it->second);

        while (nextHandle_ == 0 || links_.contains(nextHandle_)) ++nextHandle_;
        const std::uint32_t handle = nextHandle_++;
        Link link;
        link.pid = pid;
        link.startTime = parsed->startTime;
        link.stat = std::move(stat);
        link.arguments = ReadPppdArguments(ReadCommandLine(options_.proc, pid));
        // Only a report of ours, in our own directory, is ever read.
        std::string& report = link.arguments.report;
        const bool ours = report.starts_with(directoryPrefix_) && IsReportName(report.substr(directoryPrefix_.size()));
        report = ours ? report.substr(directoryPrefix_.size()) : std::string();
        handles_.emplace(std::pair{pid, parsed->startTime}, handle);
        return &links_.emplace(handle, std::move(link)).first->second;
    }

    bool Alive(Link& link) {
        const auto text = link.stat.Read(1024);
        const auto stat = text ? ParseProcessStat(*text, link.pid) : std::nullopt;
        return stat && stat->startTime == link.startTime && stat->command == kPppdCommand;
    }

    // Whether a pid file may have come, gone or been replaced since the last look.
    bool RunChanged() {
        if (!runDirectory_) runDirectory_ = UniqueFd(open(options_.run.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!runDirectory_ || fstat(runDirectory_.Get(), &st) != 0) return true;
        const auto modified = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        const bool recent = std::chrono::system_clock::now().time_since_epoch() - modified < kRecentChange;
        return recent || !runSeen_ || *runSeen_ != modified;
    }

    // Which pid files are whose: a linkname's tells the name, and either tells the interface.
    void Relist() {
        struct stat st {};
        if (runDirectory_ && fstat(runDirectory_.Get(), &st) == 0) {
            runSeen_ = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        }
        std::map<std::uint32_t, std::pair<KeptFile, PidFile>> found;
        for (const std::string& name : ListPidFiles(options_.run)) {
            KeptFile file(options_.run / name);
            const auto text = file.Read(256);
            const auto parsed = text ? ParsePidFile(name, *text) : std::nullopt;
            Link* link = parsed ? Adopt(parsed->pid) : nullptr;
            if (!link) continue;
            const std::uint32_t handle = handles_.at({link->pid, link->startTime});
            if (!parsed->linkname.empty()) link->fileLinkname = parsed->linkname;
            if (!parsed->interface.empty() && !found.contains(handle)) found.emplace(handle, std::pair{std::move(file), *parsed});
        }
        for (auto& [handle, link] : links_) {
            const auto it = found.find(handle);
            if (it == found.end()) {
                link.pidFile = KeptFile();
                continue;
            }
            link.linked = true;
            link.pidFile = std::move(it->second.first);
            const std::string& interface = it->second.second.interface;
            if (interface == link.interface) continue;
            link.interface = interface;
            const auto dir = options_.net / interface;
            link.operstate = KeptFile(dir / "operstate");
            link.rxBytes = KeptFile(dir / "statistics" / "rx_bytes");
            link.txBytes = KeptFile(dir / "statistics" / "tx_bytes");
        }
    }

    Link* Find(HRASCONN connection) {
        const auto it = links_.find(connection.value);
        return it == links_.end() ? nullptr : &it->second;
    }

    // Nothing when the link's pppd has ended.
    std::optional<Observed> Observe(Link& link) {
        if (!Alive(link)) return std::nullopt;
        // A pid file gone or come since shows in /run; a kept descriptor would still read
        // one removed.
        if (RunChanged()) Relist();
        Observed seen;
        seen.mapped = link.pidFile.IsSet();
        if (seen.mapped && !link.interface.empty()) {
            const auto operstate = link.operstate.Read(64);
            seen.up = operstate && IsUp(*operstate);
        }
        return seen;
    }

    static std::uint64_t Counter(KeptFile& file) {
        const auto text = file.Read(64);
        return text ? ParseCounter(*text).value_or(0) : 0;
    }

    // The modem's CONNECT speed when our chat script reported it, else the serial speed of
    // the entry, else nothing known.
    DWORD LearnSpeed(const Link& link) const {
        if (!link.arguments.report.empty()) {
            if (const auto report = ReadSmallFile(options_.stateDirectory / link.arguments.report)) {
                if (const auto bps = ReportedSpeed(*report)) return *bps;
            }
        }
        return PeerSerialSpeed(options_.peers, link.arguments.peer).value_or(0);
    }

    static std::string NameOf(const Link& link) {
        if (!link.arguments.peer.empty()) return link.arguments.peer;
        if (!link.arguments.linkname.empty()) return link.arguments.linkname;
        if (!link.fileLinkname.empty()) return link.fileLinkname;
        if (!link.interface.empty()) return link.interface;
        return std::string(kPppdCommand);
    }

    // Said once, then answered quietly.
    template <class Answer>
    Answer Refuse(const std::string& why, Answer answer) {
        if (!complained_.exchange(true)) {
            std::fprintf(stderr, "telvarin: pppd links cannot keep their files in %s: %s\n",
                         options_.stateDirectory.c_str(), why.c_str());
        }
        return answer;
    }

    PppdServiceOptions options_;
    const std::string directoryPrefix_;  // <state>/
    UniqueFd driverSocket_;
    std::mutex mutex_;
    std::map<std::uint32_t, Link> links_;  // by handle
    std::map<std::pair<pid_t, std::uint64_t>, std::uint32_t> handles_;
    std::uint32_t nextHandle_;
    std::optional<std::chrono::steady_clock::time_point> lookedEverywhere_;
    UniqueFd runDirectory_;
    std::optional<std::chrono::nanoseconds> runSeen_;
    std::atomic<bool> complained_{false};
};

}  // namespace

RAS_EXPORT std::shared_ptr<RemoteAccessService> MakePppdService(PppdServiceOptions options) {
    if (options.stateDirectory.empty()) {
        options.stateDirectory = DefaultLineDirectory(std::getenv("XDG_RUNTIME_DIR"), getuid());
    }
    options.stateDirectory = std::filesystem::absolute(options.stateDirectory).lexically_normal();
    if (!options.stateDirectory.has_filename()) options.stateDirectory = options.stateDirectory.parent_path();
    return std::make_shared<PppdService>(std::move(options));
}

}  // namespace ras
