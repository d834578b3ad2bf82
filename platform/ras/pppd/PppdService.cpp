#include "ras/pppd/PppdService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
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
#include <set>
#include <system_error>
#include <utility>

#include "ras/DialEnding.h"
#include "ras/LineDirectory.h"
#include "ras/RasExport.h"
#include "ras/UniqueFd.h"
#include "ras/pppd/FolderWatch.h"
#include "ras/pppd/PeersFile.h"
#include "ras/pppd/PppdDialRules.h"
#include "ras/pppd/PppdProcess.h"
#include "ras/pppd/PppdTree.h"
#include "ras/pppd/ProgramRunWatch.h"
#include "text/Cp1251.h"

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

// The machine's pppd program, as a process running it shows: the file, and who may run it.
struct PppdProgram {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // with no link in it, as a process's exe names it
    gid_t group = 0;
    mode_t mode = 0;
};

std::optional<PppdProgram> FindPppdProgram(const std::filesystem::path& pppd) {
    struct stat st {};
    std::error_code error;
    const auto path = std::filesystem::canonical(pppd, error);
    if (error || stat(path.c_str(), &st) != 0) return std::nullopt;
    return PppdProgram{.device = st.st_dev, .inode = st.st_ino, .path = path.string(), .group = st.st_gid, .mode = st.st_mode};
}

// Whether the process runs the machine's pppd, by what no other user can fake: a program of
// that name may be anyone's. Where we may see what it runs, the very file (or the file an
// upgrade has since replaced); else what only pppd can be for a user: a process that runs as
// root for a user who may run pppd.
bool RunsPppd(const std::filesystem::path& proc, pid_t pid, const PppdProgram& pppd, const ProcessCredentials& who) {
    const auto exe = proc / std::to_string(pid) / "exe";
    struct stat st {};
    if (stat(exe.c_str(), &st) == 0) {
        if (st.st_dev == pppd.device && st.st_ino == pppd.inode) return true;
        char target[4096];
        const ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
        return n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == pppd.path + " (deleted)";
    }
    if (who.effectiveUser != 0) return false;
    if (who.realUser == 0 || (pppd.mode & S_IXOTH) != 0) return true;
    return (pppd.mode & S_IXGRP) != 0 && std::find(who.groups.begin(), who.groups.end(), pppd.group) != who.groups.end();
}

// The boot-time clock in the ticks a process's start time is counted in.
std::uint64_t TicksSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
    return static_cast<std::uint64_t>(now.tv_sec) * ticks + static_cast<std::uint64_t>(now.tv_nsec) * ticks / 1'000'000'000;
}

std::uint32_t FirstHandle() {
    std::random_device device;
    return 1 + device() % ((std::uint32_t{1} << 31) - 1);
}

// How often every process is looked at, for a pppd that has written no pid file yet (it
// dials): a pppd with a link shows in /run at once. While no pppd is known and the kernel
// tells each time the machine's pppd is run, every process is looked at then, once more
// soon after (the pppd may have been starting, or may leave a daemon of its own), and
// otherwise seldom: for a program of that name run from another file. While some pppd is
// known, every few seconds: the pppds it forks (the daemon a detaching pppd leaves, the
// children that run its scripts) are no run of the program. Runs are told of other users'
// too, as often as they like: a run told is looked for at once unless the last look for one
// was less than those few seconds before, else at the next look of every few seconds. So
// whatever they do costs at most one more look at every process every few seconds.
constexpr auto kLookEverywhereEvery = std::chrono::seconds(5);
constexpr auto kLookEverywhereWhileWatched = std::chrono::seconds(60);
// A directory changed this recently may change again within the same tick of its clock.
constexpr auto kRecentChange = std::chrono::seconds(1);
// The most links taken from the processes alone, with no pid file to name them: far more
// than a machine's modems, and few enough descriptors kept open. A pid file, which only
// root can write, names a link whatever this count.
constexpr std::size_t kMostUnnamedLinks = 64;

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
                if (!stat || stat->startTime != startTime || stat->command != kPppdCommand) return false;
                const auto who = ReadProcessCredentials(options_.proc, pid);
                const auto pppd = FindPppdProgram(options_.pppd);
                return who && pppd && RunsPppd(options_.proc, pid, *pppd, *who);
            },
            SIGTERM);
        if (result == 0) return ERROR_SUCCESS;
        return result == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    }

    DWORD Dial(const RASDIALPARAMS& params, HRASCONN* connection) override {
        Tell({});
        auto read = ReadPppdRequest(params);
        if (const DWORD* refused = std::get_if<DWORD>(&read)) return *refused;
        auto& request = std::get<PppdRequest>(read);
        PppdInvocation invocation;
        const DWORD result = DialChecked(request, invocation, connection);
        explicit_bzero(request.password.data(), request.password.size());
        for (std::string& input : invocation.inputs) explicit_bzero(input.data(), input.size());
        return result;
    }

private:
    struct Link {
        pid_t pid = 0;
        std::uint64_t startTime = 0;
        PppdArguments arguments;  // report: a file name in our directory, or empty
        uid_t realUser = 0;       // who started it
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

    // `invocation` is left holding what pppd was given, for the caller to wipe.
    DWORD DialChecked(const PppdRequest& request, PppdInvocation& invocation, HRASCONN* connection) {
        if (const DWORD missing = CheckPeer(options_.peers, request.peer)) return missing;

        // chat writes the modem's answers here. Without our directory the dial goes ahead
        // without them: its failures are then told less precisely, never wrongly.
        std::string why;
        const UniqueFd directory = OpenLineDirectory(options_.stateDirectory, why);
        std::string report;
        if (directory) {
            report = std::string(kReportPrefix) + Nonce();
            if (!UniqueFd(openat(directory.Get(), report.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600))) {
                why = "a report file cannot be made in it: " + std::generic_category().message(errno);
                report.clear();
            }
        }
        if (report.empty()) Complain(why);

        invocation = PppdCommand(options_.pppd.string(), request, report.empty() ? report : directoryPrefix_ + report);
        const std::uint64_t began = TicksSinceBoot();
        const PppdRun run =
            RunPppd(invocation.arguments, invocation.inputs, options_.dialLimit, options_.endGrace, DialEndingFd());
        const auto forget = [&] {
            if (!report.empty()) unlinkat(directory.Get(), report.c_str(), 0);
        };
        if (run.end == PppdRun::End::Exited && run.value == 0) {
            // pppd has detached: the link is up, driven by the pppd it left behind, which the
            // pid file in /run names. It is ours by what no other user can fake: it runs for
            // us, it started after this dial began, and it carries this dial's report.
            std::lock_guard hold(mutex_);
            Refresh(true);
            for (const auto& [handle, link] : links_) {
                if (link.linked && link.realUser == getuid() && link.startTime >= began && link.arguments.report == report) {
                    *connection = HRASCONN(handle);
                    return ERROR_SUCCESS;
                }
            }
            forget();
            Tell("pppd came up and its link was gone at once");
            return ERROR_PORT_DISCONNECTED;  // and it ended at once
        }

        const DWORD error = FailureOf(run, report.empty() ? "" : ReadSmallFile(options_.stateDirectory / report).value_or(""));
        forget();
        Tell(DetailOf(run));
        return error;
    }

    std::string LastDialDetail() override {
        std::lock_guard hold(detailMutex_);
        return lastDetail_;
    }

    void Tell(std::string detail) {
        std::lock_guard hold(detailMutex_);
        lastDetail_ = std::move(detail);
    }

    static std::string DetailOf(const PppdRun& run) {
        switch (run.end) {
            case PppdRun::End::Exited: {
                std::string detail = "pppd ended with status " + std::to_string(run.value);
                if (const std::string_view meaning = PppdExitMeaning(run.value); !meaning.empty()) detail.append(", ").append(meaning);
                if (run.value == 16 && PppdSaysLoginRefused(run.said)) detail.append(" once the peer had refused our login");
                return detail + " (journalctl -t pppd -t chat tells more)";
            }
            case PppdRun::End::Killed: return "pppd was ended by signal " + std::to_string(run.value);
            case PppdRun::End::TimedOut: return "pppd neither came up nor ended in time, and was ended";
            case PppdRun::End::Ended: return "Telvarin was asked to end, and ended the dial";
            case PppdRun::End::NotStarted: return "pppd cannot be run: " + std::generic_category().message(run.value);
        }
        return {};
    }

    static DWORD FailureOf(const PppdRun& run, std::string_view report) {
        switch (run.end) {
            case PppdRun::End::Exited: return PppdExitError(run.value, report, run.said);
            case PppdRun::End::Killed:
            case PppdRun::End::Ended: return ERROR_USER_DISCONNECTION;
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
        if (programWatch_.WasRun() && links_.empty()) runTold_ = true;
        const bool waitForRun = programWatch_.Watching() && links_.empty() && !lookAgainSoon_ && !runTold_;
        const bool toldNow = runTold_ && (!lookedOnWord_ || now - *lookedOnWord_ >= kLookEverywhereEvery);
        const bool due = !lookedEverywhere_ || toldNow ||
                         now - *lookedEverywhere_ >= (waitForRun ? kLookEverywhereWhileWatched : kLookEverywhereEvery);
        if (everywhere || due) {
            pppd_ = FindPppdProgram(options_.pppd);  // installed, upgraded or removed since
            WatchPppdProgram();                       // before the look, so that no run falls between
            std::vector<pid_t> pids = ListProcesses(options_.proc);
            if (!procDirectory_) procDirectory_ = UniqueFd(open(options_.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            for (const pid_t pid : pids)
                if (!procDirectory_ || NamedPppd(procDirectory_.Get(), pid)) Adopt(pid, false);
            // What is passed over is remembered only while it runs.
            std::sort(pids.begin(), pids.end());
            std::erase_if(passedOver_, [&](const auto& process) { return !std::binary_search(pids.begin(), pids.end(), process.first); });
            RemoveStaleReports();
            lookedEverywhere_ = now;
            if (toldNow) lookedOnWord_ = now;
            if (runTold_) lookAgainSoon_ = true;
            else if (due) lookAgainSoon_ = false;
            runTold_ = false;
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
            if (!link.arguments.report.empty() && (link.linked || linkedReports_.contains(link.arguments.report)))
                reports.push_back(link.arguments.report);
            handles_.erase({link.pid, link.startTime});
            it = links_.erase(it);
        }
        // A dial's pppd and the one it leaves behind share a report, as do the children a
        // pppd forks to run its scripts: it goes with the last, linked or not.
        for (const std::string& report : reports) {
            const bool inUse = std::any_of(links_.begin(), links_.end(),
                                           [&](const auto& entry) { return entry.second.arguments.report == report; });
            if (inUse) continue;
            unlink((options_.stateDirectory / report).c_str());
            linkedReports_.erase(report);
        }

        if (relist || RunChanged()) Relist();
    }

    // The reports of links that ended while no copy of Telvarin looked: none of ours carries
    // them, and they are older than any dial can be.
    void RemoveStaleReports() {
        const UniqueFd directory(open(options_.stateDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!directory) return;
        const auto oldest = std::chrono::system_clock::now() - options_.dialLimit - options_.endGrace - kRecentChange;
        for (const std::string& name : ListNames(directory.Get())) {
            if (!IsReportName(name)) continue;
            if (std::any_of(links_.begin(), links_.end(), [&](const auto& entry) { return entry.second.arguments.report == name; }))
                continue;
            struct stat st {};
            if (fstatat(directory.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const auto written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
            if (written < oldest) unlinkat(directory.Get(), name.c_str(), 0);
        }
    }

    // The link of a pppd, made when it is new; null when the process is not the machine's
    // pppd, or another user's, or one more that no pid file `named` and there are enough
    // already.
    Link* Adopt(pid_t pid, bool named) {
        KeptFile stat(options_.proc / std::to_string(pid) / "stat");
        const auto text = stat.Read(1024);
        const auto parsed = text ? ParseProcessStat(*text, pid) : std::nullopt;
        if (!parsed || parsed->command != kPppdCommand) return nullptr;
        const std::pair process{pid, parsed->startTime};
        if (const auto it = handles_.find(process); it != handles_.end()) return &links_.at(it->second);
        if (passedOver_.contains(process)) return nullptr;
        if (!named && CountUnnamed() >= kMostUnnamedLinks) return nullptr;

        if (!pppd_) pppd_ = FindPppdProgram(options_.pppd);
        const auto who = ReadProcessCredentials(options_.proc, pid);
        if (!who) return nullptr;  // it has ended
        // Another ordinary user's pppd is that user's business: its name and traffic are
        // theirs, and nothing this user may do ends it. Root's are the machine's (pon run by
        // root, a boot script, NetworkManager).
        const bool usersOrMachines = who->realUser == getuid() || who->realUser == 0;
        if (!usersOrMachines || !pppd_ || !RunsPppd(options_.proc, pid, *pppd_, *who)) {
            passedOver_.insert(process);
            return nullptr;
        }

        while (nextHandle_ == 0 || links_.contains(nextHandle_)) ++nextHandle_;
        const std::uint32_t handle = nextHandle_++;
        Link link;
        link.pid = pid;
        link.startTime = parsed->startTime;
        link.realUser = who->realUser;
        link.stat = std::move(stat);
        link.arguments = ReadPppdArguments(ReadCommandLine(options_.proc, pid));
        // Only a report of ours, in our own directory, for a pppd of ours, is ever read.
        std::string& report = link.arguments.report;
        const bool ours = link.realUser == getuid() && report.starts_with(directoryPrefix_) &&
                          IsReportName(report.substr(directoryPrefix_.size()));
        report = ours ? report.substr(directoryPrefix_.size()) : std::string();
        handles_.emplace(process, handle);
        return &links_.emplace(handle, std::move(link)).first->second;
    }

    std::size_t CountUnnamed() const {
        return static_cast<std::size_t>(
            std::count_if(links_.begin(), links_.end(), [](const auto& entry) { return !entry.second.pidFile.IsSet(); }));
    }

    bool Alive(Link& link) {
        const auto text = link.stat.Read(1024);
        const auto stat = text ? ParseProcessStat(*text, link.pid) : std::nullopt;
        return stat && stat->startTime == link.startTime && stat->command == kPppdCommand;
    }

    // Whether a pid file may have come, gone or been written again since the last look. The
    // kernel tells each change as it happens; a directory's time of change is too coarse for
    // it (two changes in one tick of its clock look like one), and tells nothing of a file
    // written again in place, as pppd does when it detaches. That time is asked only where
    // the kernel cannot watch.
    bool RunChanged() {
        if (!runWatch_ && !runWatchFailed_) WatchRun();
        if (runWatch_) return RunWatchSaysChanged();
        if (!runDirectory_) runDirectory_ = UniqueFd(open(options_.run.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!runDirectory_ || fstat(runDirectory_.Get(), &st) != 0) return true;
        const auto modified = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        const bool recent = std::chrono::system_clock::now().time_since_epoch() - modified < kRecentChange;
        return recent || !runSeen_ || *runSeen_ != modified;
    }

    void WatchRun() {
        UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                           IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (!watch || inotify_add_watch(watch.Get(), options_.run.c_str(), kChanges) < 0) {
            runWatchFailed_ = true;  // no such directory yet, or the user's watches are used up
            return;
        }
        runWatch_ = std::move(watch);
        runWatchNew_ = true;  // what came before the watch is not known
    }

    // Drains what the kernel has told, and says whether a pid file was among it. Lost
    // events, or /run itself gone or moved: look again, and watch anew.
    bool RunWatchSaysChanged() {
        const bool fresh = std::exchange(runWatchNew_, false);
        const FolderNews news = DrainFolderWatch(runWatch_.Get(), [](std::string_view name) { return name.ends_with(".pid"); });
        if (news.gone) runWatch_ = UniqueFd();
        return fresh || news.gone || news.lost || news.named;
    }

    // The machine's pppd is watched for being run or replaced. Where it cannot be, every
    // process is looked at every few seconds, as when it is not installed.
    void WatchPppdProgram() {
        if (!pppd_) programWatch_.Stop();
        else programWatch_.Watch(pppd_->path, pppd_->device, pppd_->inode);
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
            Link* link = parsed ? Adopt(parsed->pid, true) : nullptr;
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
            if (!link.arguments.report.empty()) linkedReports_.insert(link.arguments.report);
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

    // Said once: a dial goes on without what the directory would have kept.
    void Complain(const std::string& why) {
        if (!complained_.exchange(true)) {
            std::fprintf(stderr, "telvarin: pppd links cannot keep their files in %s: %s\n",
                         options_.stateDirectory.c_str(), why.c_str());
        }
    }

    PppdServiceOptions options_;
    const std::string directoryPrefix_;  // <state>/
    UniqueFd driverSocket_;
    std::mutex mutex_;
    std::map<std::uint32_t, Link> links_;  // by handle
    std::map<std::pair<pid_t, std::uint64_t>, std::uint32_t> handles_;
    std::set<std::string> linkedReports_;  // reports of links that came up: no dial waits to read them
    std::set<std::pair<pid_t, std::uint64_t>> passedOver_;  // processes named pppd that are no link of ours
    std::optional<PppdProgram> pppd_;
    std::uint32_t nextHandle_;
    std::optional<std::chrono::steady_clock::time_point> lookedEverywhere_;
    ProgramRunWatch programWatch_;
    bool runTold_ = false;         // the program was run since the last look at every process
    std::optional<std::chrono::steady_clock::time_point> lookedOnWord_;  // the last look for a run told
    bool lookAgainSoon_ = false;   // it was run before that look: one more look soon
    UniqueFd runDirectory_;
    UniqueFd runWatch_;            // the kernel's word of every change in /run
    bool runWatchNew_ = false;     // made since the last look
    bool runWatchFailed_ = false;  // the time of change is asked instead
    UniqueFd procDirectory_;
    std::optional<std::chrono::nanoseconds> runSeen_;
    std::atomic<bool> complained_{false};
    std::mutex detailMutex_;
    std::string lastDetail_;  // of the last failed dial
};

}  // namespace

RAS_EXPORT std::shared_ptr<RemoteAccessService> MakePppdService(PppdServiceOptions options) {
    if (options.stateDirectory.empty()) {
        options.stateDirectory = UsersLineDirectory();
    }
    options.stateDirectory = std::filesystem::absolute(options.stateDirectory).lexically_normal();
    if (!options.stateDirectory.has_filename()) options.stateDirectory = options.stateDirectory.parent_path();
    return std::make_shared<PppdService>(std::move(options));
}

}  // namespace ras
