// The pppd links of a machine as the service finds them: every pppd, whoever started it,
// its state as the interface shows it, the kernel's counters, hang-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "PppdTestSupport.h"
#include "ras/pppd/PppdService.h"
#include "ras/pppd/PppdTree.h"

namespace {

using namespace std::chrono_literals;

std::map<std::string, HRASCONN> ByName(ras::RemoteAccessService& service) {
    std::map<std::string, HRASCONN> links;
    for (const auto& entry : service.Connections()) links.emplace(entry.entryName, entry.handle);
    return links;
}

// A process of the fake /proc with no process behind it; its id is beyond any the kernel
// gives out, so nothing real could ever be signalled in its name.
void AddProcess(const FakeSystem& system, pid_t pid, std::string_view command, std::string_view cmdline) {
    const auto dir = system / "proc" / std::to_string(pid).c_str();
    std::filesystem::create_directories(dir);
    WriteBytes(dir / "stat",
               std::to_string(pid) + " (" + std::string(command) + ") S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n");
    WriteBytes(dir / "comm", std::string(command) + "\n");
    WriteBytes(dir / "cmdline", cmdline);
}

// The process has ended and its id was given to another pppd: the old stat reads as
// nothing, the new one has another start time (the 22nd field).
void ChangeStartTime(const FakeSystem& system, pid_t pid) {
    const auto path = system / "proc" / std::to_string(pid).c_str() / "stat";
    std::string stat = ReadBytes(path);
    std::size_t at = stat.rfind(") ") + 2;
    for (int field = 0; field < 19; ++field) at = stat.find(' ', at) + 1;
    stat.insert(at, "1");
    WriteBytes(path, "");
    Replace(path, stat);
}

// The process now runs another program: the kernel changes its name in place.
void ChangeCommand(const FakeSystem& system, pid_t pid) {
    const auto dir = system / "proc" / std::to_string(pid).c_str();
    std::string stat = ReadBytes(dir / "stat");
    stat.replace(stat.find("(pppd)"), 6, "(bash)");
    WriteBytes(dir / "stat", stat);
    WriteBytes(dir / "comm", "bash\n");
}

// The name a stat line holds, as the kernel shows it alone in comm.
std::string CommOf(std::string_view stat) {
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return "";
    return std::string(stat.substr(open + 1, close - open - 1)) + "\n";
}

// A process in the fake /proc as the kernel shows it: a new directory, all at once. It runs
// as this process does.
void ShowProcess(const FakeSystem& system, pid_t pid, std::string_view stat, std::string_view cmdline,
                 const std::filesystem::path& exe) {
    const auto staging = system / ".staging";
    std::filesystem::create_directories(staging);
    WriteBytes(staging / "stat", stat);
    WriteBytes(staging / "comm", CommOf(stat));
    WriteBytes(staging / "status", ReadBytes("/proc/self/status"));
    WriteBytes(staging / "cmdline", cmdline);
    std::filesystem::create_symlink(exe, staging / "exe");
    std::filesystem::rename(staging, system / "proc" / std::to_string(pid).c_str());
}

// Gone from the fake /proc; what still holds its stat reads nothing, as from the kernel.
void HideProcess(const FakeSystem& system, pid_t pid) {
    const auto dir = system / "proc" / std::to_string(pid).c_str();
    WriteBytes(dir / "stat", "");
    std::filesystem::remove_all(dir);
}

// The fake /proc's entry for a real process, from the kernel's own.
void MirrorProcess(const FakeSystem& system, pid_t pid) {
    const auto real = std::filesystem::path("/proc") / std::to_string(pid);
    ShowProcess(system, pid, ReadBytes(real / "stat"), ReadBytes(real / "cmdline"),
                std::filesystem::read_symlink(real / "exe"));
}

// A child of ours running the program `arguments` names first; -1 when it cannot start.
pid_t Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Another program, sleeping: a child of ours, so its id stays its own until we reap it.
class Sleeper {
public:
    Sleeper() : pid_(Spawn({"/bin/sleep", "30"})) {}
    ~Sleeper() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    pid_t Pid() const { return pid_; }
    // Still sleeping: any signal sent to it would have ended it.
    bool Sleeps() {
        if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == 0) return pid_ > 0;
        pid_ = 0;  // reaped: the id is no longer ours to signal
        return false;
    }

private:
    pid_t pid_;
};

class PppdLinks : public ::testing::Test {
protected:
    FakeSystem system;
    std::shared_ptr<ras::RemoteAccessService> service = ras::MakePppdService(system.Options());
};

TEST_F(PppdLinks, ListsEveryRunningPppdUnderItsName) {
    struct Case {
        std::vector<std::string> arguments;
        const char* key;
        const char* behaviour;
        const char* name;
    };
    const Case cases[] = {
        {{"call", "isp", "nodetach"}, "isp", "interface ppp0\n", "isp"},  // as pon(1) starts it
        {{"/dev/ttyS1", "linkname", "office", "nodetach"}, "office", "interface ppp1\n", "office"},
        {{"/dev/ttyS2", "nodetach"}, "ttyS2", "interface ppp2\nlinkname night\n", "night"},  // set in an options file
        {{"/dev/ttyS3", "nodetach"}, "ttyS3", "interface ppp3\n", "ttyS3"},
    };
    system.AddPeer("isp");
    for (const Case& c : cases) {
        system.Behave(c.key, c.behaviour);
        ASSERT_GT(system.StartElsewhere(c.arguments), 0) << c.name;
    }
    // Not pppd, or not a process the kernel would show.
    AddProcess(system, 5'000'001, "bash", std::string("pppd\0call\0isp\0", 14));
    AddProcess(system, 5'000'002, "pppdump", std::string("pppdump\0", 8));
    std::filesystem::create_directories(system / "proc/5000003");
    WriteBytes(system / "proc/5000003/stat", "5000003 (pppd) S 1");
    WriteBytes(system / "proc/5000003/comm", "pppd\n");

    const auto links = ByName(*service);
    ASSERT_EQ(links.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(links.contains(c.name));
        EXPECT_TRUE(links.at(c.name));
        EXPECT_EQ(service->State(links.at(c.name)), RASCS_Connected);
    }
    // The same pppd keeps its handle, and no two share one.
    EXPECT_EQ(ByName(*service), links);
    std::set<std::uint32_t> handles;
    for (const auto& [name, handle] : links) handles.insert(handle.value);
    EXPECT_EQ(handles.size(), links.size());
}

// A pppd another program runs is named as well as its arguments allow: its entry, else its
// linkname, else its ipparam (unless a path, which no one knows a link by), else what its
// plugins, its pty program or its tty carry it over, else its interface.
TEST_F(PppdLinks, NamesAPppdAnyProgramRunsAsWellAsItsArgumentsAllow) {
    struct Case {
        std::vector<std::string> arguments;
        const char* key;  // whose behaviour the fake pppd takes
        const char* name;
    };
    const Case cases[] = {
        // NetworkManager's, as a real one runs it.
        {{"plugin", "rp-pppoe.so", "nic-veth0", "user", "bob", "plugin", "nm-pppd-plugin.so", "ipparam",
          "/org/freedesktop/NetworkManager/PPP/3", "nodetach"},
         "nic-veth0", "PPPoE veth0"},
        {{"call", "isp", "ipparam", "office", "nodetach"}, "isp", "isp"},
        {{"/dev/ttyS1", "linkname", "night", "ipparam", "office", "nodetach"}, "night", "night"},
        {{"/dev/ttyS1", "ipparam", "office", "nodetach"}, "ttyS1", "office"},
        {{"/dev/ttyS1", "ipparam", "/etc/ppp/office", "nodetach"}, "ttyS1", "ttyS1"},
        // A login that looks like an interface is no interface.
        {{"plugin", "/usr/lib/pppd/2.5.0/pppoe.so", "nic-eth1", "user", "nic-bob", "nodetach"}, "nic-eth1", "PPPoE eth1"},
        {{"plugin", "pppoe.so", "nodetach"}, "default", "PPPoE"},
        {{"plugin", "pppol2tp.so", "pppol2tp", "7", "nodetach"}, "default", "L2TP"},  // xl2tpd's
        {{"plugin", "sstp-pppd-plugin.so", "sstp-sock", "/dev/shm/sstpc-1", "nodetach"}, "default", "SSTP"},
        {{"pty", "pptp vpn.example.com --nolaunchpppd", "nodetach"}, "default", "PPTP"},
        {{"pty", " /usr/bin/ssh -t host pppd", "nodetach"}, "default", "ssh"},
        {{"/dev/ttyUSB0", "nodetach"}, "ttyUSB0", "ttyUSB0"},
        {{"/dev/ttyUSB0", "plugin", "pptp.so", "nodetach"}, "ttyUSB0", "PPTP"},
        // openfortivpn's, on the pty it gives pppd as its standard input: nothing names it.
        {{"nodetach"}, "default", "ppp7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp");
        fresh.Behave(c.key, "interface ppp7\n");
        ASSERT_GT(fresh.StartElsewhere(c.arguments), 0);
        ASSERT_TRUE(Eventually([&] { return !line->Connections().empty(); }));
        const auto links = ByName(*line);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links.begin()->first, c.name);
        EXPECT_EQ(line->State(links.begin()->second), RASCS_Connected);
    }
}

// Once every process has been looked at, a pppd started elsewhere is found at the next
// look, without waiting for the next look at every process: the kernel tells the service
// each time the machine's pppd is run.
TEST_F(PppdLinks, FindsAPppdRunElsewhereAtTheNextLook) {
    system.AddPeer("isp");
    system.Behave("isp", "outcome hang\n");
    EXPECT_TRUE(service->Connections().empty());
    const pid_t pid = system.StartElsewhere({"call", "isp", "nodetach"}, "dialing");
    ASSERT_GT(pid, 0);
    const auto links = ByName(*service);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(service->State(links.at("isp")), RASCS_ConnectDevice);
}

TEST_F(PppdLinks, ShowsALinkNotYetUpAsDialing) {
    system.AddPeer("isp");
    system.Behave("isp", "outcome hang\n");
    const pid_t pid = system.StartElsewhere({"call", "isp", "nodetach"}, "dialing");
    ASSERT_GT(pid, 0);
    const auto links = ByName(*service);
    ASSERT_EQ(links.size(), 1u);
    const HRASCONN handle = links.at("isp");
    EXPECT_EQ(service->State(handle), RASCS_ConnectDevice);
    EXPECT_FALSE(service->Statistics(handle));

    // The modem has connected: pppd has its unit and negotiates.
    std::filesystem::create_directories(system / "sys/class/net/ppp0/statistics");
    WriteBytes(system / "sys/class/net/ppp0/operstate", "down\n");
    WriteBytes(system / "run/ppp0.pid", std::to_string(pid) + "\n");
    EXPECT_EQ(service->State(handle), RASCS_Authenticate);
    EXPECT_FALSE(service->Statistics(handle));

    WriteBytes(system / "sys/class/net/ppp0/operstate", "unknown\n");
    EXPECT_EQ(service->State(handle), RASCS_Connected);
    EXPECT_TRUE(service->Statistics(handle));
    EXPECT_EQ(ByName(*service), links);
}

TEST_F(PppdLinks, CountsAsTheKernelDoesFromWhenTheLinkCameUp) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    auto options = system.Options();
    options.now = [now] { return now; };
    service = ras::MakePppdService(options);
    system.AddPeer("isp");
    const pid_t pid = system.StartElsewhere({"call", "isp", "nodetach"});
    ASSERT_GT(pid, 0);
    const HRASCONN handle = ByName(*service).at("isp");

    // Written by pppd 8 h 1.234 s ago.
    const timespec written[2] = {{0, UTIME_OMIT}, {1'700'000'000 - 8 * 3600 - 2, 766'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (system / "run/ppp0.pid").c_str(), written, 0), 0);
    WriteBytes(system / "sys/class/net/ppp0/statistics/rx_bytes", "12884903122\n");  // 3 * 2^32 + 1234
    WriteBytes(system / "sys/class/net/ppp0/statistics/tx_bytes", "4294967301\n");   // 2^32 + 5

    const auto stats = service->Statistics(handle);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->dwSize, sizeof(RAS_STATS));
    EXPECT_EQ(stats->dwBytesRcved, 1234u);
    EXPECT_EQ(stats->dwBytesXmited, 5u);
    EXPECT_EQ(stats->dwConnectDuration, 8u * 3600 * 1000 + 1234);
    EXPECT_EQ(stats->dwBps, 57600u);  // the entry's serial speed: no report of the modem's

    WriteBytes(system / "sys/class/net/ppp0/statistics/rx_bytes", "4294967295\n");
    EXPECT_EQ(service->Statistics(handle)->dwBytesRcved, 4294967295u);
}

// The modem's CONNECT speed when a dial of ours reported it, else the entry's serial speed.
TEST_F(PppdLinks, TakesTheSpeedTheModemReportedElseTheEntrys) {
    struct Case {
        const char* what;
        const char* entry;
        std::string reportPath;  // relative to the tree; empty: none
        const char* expected;
    };
    const Case cases[] = {
        {"reported by our chat script", kPeerEntry.data(), "state/connect-0123456789abcdef", "44000"},
        {"reported outside our directory", kPeerEntry.data(), "run/connect-0123456789abcdef", "57600"},
        {"a report file not of ours", kPeerEntry.data(), "state/line", "57600"},
        {"no report", kPeerEntry.data(), "", "57600"},
        {"the speed after the device", "/dev/ttyS0 38400 crtscts\n", "", "38400"},
        {"a speed in a comment or quotes", "# 115200\nconnect \"chat 9600\"\n", "", "0"},
        {"only numbers of options", "idle 600\nmru\n1500\n", "", "0"},
        {"no speed", "noauth\n", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp", c.entry);
        std::vector<std::string> arguments = {"call", "isp", "nodetach"};
        if (!c.reportPath.empty()) {
            WriteBytes(fresh / c.reportPath.c_str(), "chat:  Mar 03 10:00:00 CONNECT 44000/ARQ/V90/LAPM/V42BIS\n");
            arguments.insert(arguments.end(), {"set", "TELVARIN_REPORT=" + (fresh / c.reportPath.c_str()).string()});
        }
        ASSERT_GT(fresh.StartElsewhere(arguments), 0);
        const auto stats = line->Statistics(ByName(*line).at("isp"));
        ASSERT_TRUE(stats);
        EXPECT_EQ(std::to_string(stats->dwBps), c.expected);
    }
}

TEST_F(PppdLinks, TakesTheCompressionRatiosFromTheDriver) {
    struct Case {
        const char* what;
        std::optional<ras::LinkCompression> counters;
        DWORD out, in;
    };
    const Case cases[] = {
        {"unreadable", std::nullopt, 0, 0},
        {"off", ras::LinkCompression{}, 0, 0},
        {"on", ras::LinkCompression{.sent = {1000, 400, 100}, .received = {2000, 500, 0}}, 50, 75},
        {"making more", ras::LinkCompression{.sent = {100, 90, 20}, .received = {100, 0, 100}}, 0, 0},
    };
    system.AddPeer("isp");
    ASSERT_GT(system.StartElsewhere({"call", "isp", "nodetach"}), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto options = system.Options();
        std::string asked;
        options.compression = [&](const std::string& interface) {
            asked = interface;
            return c.counters;
        };
        const auto line = ras::MakePppdService(options);
        const auto stats = line->Statistics(ByName(*line).at("isp"));
        ASSERT_TRUE(stats);
        EXPECT_EQ(asked, "ppp0");
        EXPECT_EQ(stats->dwCompressionRatioOut, c.out);
        EXPECT_EQ(stats->dwCompressionRatioIn, c.in);
    }
}

TEST_F(PppdLinks, HangsUpALiveLinkAndAnEndedOneIsNoLink) {
    system.AddPeer("isp");
    const pid_t pid = system.StartElsewhere({"call", "isp", "nodetach"});
    ASSERT_GT(pid, 0);
    const HRASCONN handle = ByName(*service).at("isp");

    EXPECT_EQ(service->HangUp(handle), ERROR_SUCCESS);
    EXPECT_TRUE(Eventually([&] { return system.Record(pid).events.find("terminated") != std::string::npos; }));
    EXPECT_TRUE(Eventually([&] { return !service->State(handle); }));
    EXPECT_FALSE(service->Statistics(handle));
    EXPECT_TRUE(service->Connections().empty());
    EXPECT_EQ(service->HangUp(handle), ERROR_INVALID_HANDLE);
    EXPECT_EQ(service->HangUp(HRASCONN(nullptr)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(service->HangUp(HRASCONN(handle.value + 1)), ERROR_INVALID_HANDLE);
}

// The process id may name another process by the time of the hang-up: that one is left alone.
TEST_F(PppdLinks, NeverSignalsWhatIsNoLongerThatPppd) {
    struct Case {
        const char* what;
        void (*change)(const FakeSystem&, pid_t);
        bool listedAgain;
    };
    for (const Case& c : {Case{"the id was given to a new pppd", ChangeStartTime, true},
                          Case{"the process runs another program", ChangeCommand, false}}) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp");
        const pid_t pid = fresh.StartElsewhere({"call", "isp", "nodetach"});
        ASSERT_GT(pid, 0);
        const HRASCONN handle = ByName(*line).at("isp");

        c.change(fresh, pid);
        EXPECT_FALSE(line->State(handle));
        EXPECT_EQ(line->HangUp(handle), ERROR_INVALID_HANDLE);
        const auto now = ByName(*line);
        EXPECT_EQ(now.size(), c.listedAgain ? 1u : 0u);
        if (c.listedAgain) {
            EXPECT_NE(now.at("isp"), handle);
        }

        // A signal would have ended it in a moment.
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(FakeSystem::Running(pid));
        EXPECT_EQ(fresh.Record(pid).events.find("terminated"), std::string::npos);
    }
}

TEST_F(PppdLinks, FollowsALinkThatDrops) {
    struct Case {
        const char* what;
        const char* behaviour;
        bool staysToRedial;
    };
    for (const Case& c : {Case{"pppd ends with the call", "", false},
                          Case{"pppd stays to dial again", "on-hangup redial\n", true}}) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp");
        fresh.Behave("isp", c.behaviour);
        const pid_t pid = fresh.StartElsewhere({"call", "isp", "nodetach"});
        ASSERT_GT(pid, 0);
        const HRASCONN handle = ByName(*line).at("isp");
        ASSERT_EQ(line->State(handle), RASCS_Connected);

        ASSERT_TRUE(FakeSystem::Signal(pid, SIGHUP));  // the modem hangs up
        ASSERT_TRUE(Eventually([&] { return line->State(handle) != RASCS_Connected; }));
        EXPECT_FALSE(line->Statistics(handle));
        if (c.staysToRedial) {
            EXPECT_EQ(line->State(handle), RASCS_ConnectDevice);
            EXPECT_EQ(ByName(*line), (std::map<std::string, HRASCONN>{{"isp", handle}}));
        } else {
            EXPECT_TRUE(Eventually([&] { return line->Connections().empty(); }));
            EXPECT_FALSE(line->State(handle));
        }
    }
}

// A `persist` pppd whose line drops stays, and dials again: meanwhile its link is dialing,
// with no figures, and once connected again it is the same link with the new one's
// figures, its time counted from when the new one came up.
TEST_F(PppdLinks, ALinkThatRedialsIsDialingMeanwhileThenCountsFromTheNewLink) {
    static constexpr std::int64_t kNow = 1'700'000'000;
    auto options = system.Options();
    options.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); };
    service = ras::MakePppdService(options);
    system.AddPeer("isp");
    system.Behave("isp", "on-hangup redial\n");
    const pid_t pid = system.StartElsewhere({"call", "isp", "persist", "nodetach"});
    ASSERT_GT(pid, 0);
    const HRASCONN handle = ByName(*service).at("isp");
    const auto writtenAgo = [&](std::int64_t seconds) {
        const timespec written[2] = {{0, UTIME_OMIT}, {kNow - seconds, 0}};
        return utimensat(AT_FDCWD, (system / "run/ppp0.pid").c_str(), written, 0) == 0;
    };
    ASSERT_TRUE(writtenAgo(std::int64_t{3} * 3600));
    WriteBytes(system / "sys/class/net/ppp0/statistics/rx_bytes", "5000\n");
    ASSERT_TRUE(service->Statistics(handle));
    EXPECT_EQ(service->Statistics(handle)->dwConnectDuration, 3u * 3600 * 1000);
    EXPECT_EQ(service->Statistics(handle)->dwBytesRcved, 5000u);

    ASSERT_TRUE(FakeSystem::Signal(pid, SIGHUP));  // the line drops
    ASSERT_TRUE(Eventually([&] { return service->State(handle) != RASCS_Connected; }));
    EXPECT_EQ(service->State(handle), RASCS_ConnectDevice);
    EXPECT_FALSE(service->Statistics(handle));

    ASSERT_TRUE(FakeSystem::Signal(pid, SIGUSR1));  // and is connected again
    ASSERT_TRUE(Eventually([&] { return service->State(handle) == RASCS_Connected; }));
    ASSERT_TRUE(writtenAgo(90));
    const auto stats = service->Statistics(handle);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->dwConnectDuration, 90u * 1000);
    EXPECT_EQ(stats->dwBytesRcved, 0u);
    EXPECT_EQ(ByName(*service), (std::map<std::string, HRASCONN>{{"isp", handle}}));
}

// pppd killed outright leaves its pid file, and the kernel gives the id to whatever starts
// next. That program is no link, and a hang-up of the pppd that was never reaches it.
TEST_F(PppdLinks, APidFileLeftBehindNamesNoLinkAndItsIdIsNeverSignalled) {
    struct Case {
        const char* what;
        bool sleepHasTheId;  // else no process has it
        bool seenAsPppd;     // the pppd that had the id was listed before it ended
        bool lookFirst;      // the ended pppd is looked at before the hang-up
        bool shownAsPppd = false;  // the sleep stands for a new pppd: only its start time differs
    };
    const Case cases[] = {
        {"the id is free", false, false, false},
        {"the id is another program's", true, false, false},
        {"the id went to another program after the link was listed", true, true, false},
        {"the same, looked at before the hang-up", true, true, true},
        {"the id went to a new pppd after the link was listed", true, true, false, true},
    };
    std::list<Sleeper> sleepers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp");
        pid_t pid = -1;
        if (c.sleepHasTheId) {
            pid = sleepers.emplace_back().Pid();
            ASSERT_GT(pid, 0);
        } else {
            pid = Spawn({"/bin/true"});
            ASSERT_GT(pid, 0);
            ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
        }
        // The interface stays up in the tree, as though the pppd had only just gone.
        std::filesystem::create_directories(fresh / "sys/class/net/ppp0/statistics");
        WriteBytes(fresh / "sys/class/net/ppp0/operstate", "unknown\n");
        WriteBytes(fresh / "run/ppp0.pid", std::to_string(pid) + "\n");

        // The sleep as a pppd would show, and as the pppd the id was before, whose start time
        // is another.
        std::string asPppd;
        const std::string pppdCommandLine("pppd\0call\0isp\0nodetach\0", 23);
        if (c.sleepHasTheId) {
            asPppd = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
            asPppd.replace(asPppd.find("(sleep)"), 7, "(pppd)");
        }
        std::optional<HRASCONN> listed;
        if (c.seenAsPppd) {
            ShowProcess(fresh, pid, asPppd, pppdCommandLine, FAKE_PPPD_PATH);
            ChangeStartTime(fresh, pid);
            const auto links = ByName(*line);
            ASSERT_EQ(links.size(), 1u);
            listed = links.at("isp");
            ASSERT_EQ(line->State(*listed), RASCS_Connected);
            HideProcess(fresh, pid);
        }
        if (c.shownAsPppd) {
            ShowProcess(fresh, pid, asPppd, pppdCommandLine, FAKE_PPPD_PATH);
        } else if (c.sleepHasTheId) {
            MirrorProcess(fresh, pid);
        }

        if (c.lookFirst) {
            EXPECT_FALSE(line->State(*listed));
            EXPECT_FALSE(line->Statistics(*listed));
        }
        if (listed) {
            EXPECT_EQ(line->HangUp(*listed), ERROR_INVALID_HANDLE);
        }
        const auto now = line->Connections();
        if (c.shownAsPppd) {
            ASSERT_EQ(now.size(), 1u);
            EXPECT_NE(now[0].handle, *listed);
        } else {
            EXPECT_TRUE(now.empty());
        }
        if (listed) {
            EXPECT_FALSE(line->State(*listed));
        }
    }
    // A signal would have ended a sleep in a moment.
    std::this_thread::sleep_for(200ms);
    for (Sleeper& sleeper : sleepers) {
        const pid_t pid = sleeper.Pid();
        EXPECT_TRUE(sleeper.Sleeps()) << "the sleep " << pid << " was ended";
    }
}

// A link that ended while no copy of Telvarin looked leaves its report: it goes once it is
// older than any dial can be, unless a live link of ours still carries it.
TEST_F(PppdLinks, ReportsOfLinksThatEndedUnseenGo) {
    namespace fs = std::filesystem;
    system.AddPeer("isp");
    const fs::path state = system / "state";
    const std::string carried = "connect-00000000000000aa";
    const pid_t pid = system.StartElsewhere(
        {"call", "isp", "set", "TELVARIN_REPORT=" + (state / carried.c_str()).string(), "nodetach"});
    ASSERT_GT(pid, 0);
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"connect-00000000000000aa", "connect-00000000000000bb", "connect-00000000000000cc", "notes"}) {
        WriteBytes(state / name, "chat:  Mar 03 10:00:00 CONNECT 33600\n");
        if (std::string_view(name) != "connect-00000000000000cc") fs::last_write_time(state / name, longAgo);
    }

    EXPECT_EQ(service->Connections().size(), 1u);
    EXPECT_TRUE(fs::exists(state / "connect-00000000000000aa"));   // a live link's
    EXPECT_FALSE(fs::exists(state / "connect-00000000000000bb"));  // an hour old, no link's
    EXPECT_TRUE(fs::exists(state / "connect-00000000000000cc"));   // a dial may still be writing it
    EXPECT_TRUE(fs::exists(state / "notes"));                      // not a report of ours
}

// A directory's time of change is coarse: a pid file may come in the same tick of the
// kernel's clock as the last change looked at, and the directory then seems unchanged. A
// pppd started elsewhere still shows, linked, at the next look.
TEST_F(PppdLinks, SeesAPidFileComeThoughTheDirectorysTimeStaysTheSame) {
    const auto run = system / "run";
    const timespec longAgo[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, run.c_str(), longAgo, 0), 0);
    EXPECT_TRUE(service->Connections().empty());  // every process looked at, /run seen

    system.AddPeer("isp");
    const pid_t pid = system.StartElsewhere({"call", "isp", "nodetach"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(utimensat(AT_FDCWD, run.c_str(), longAgo, 0), 0);
    const auto links = ByName(*service);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(service->State(links.at("isp")), RASCS_Connected);
}

// A pppd hanging up forks a child to run its ip-down script: for a moment another pppd with
// the same command line, so the same report, that never links. The report goes with
// whichever of the two ends last.
TEST_F(PppdLinks, AReportGoesWithTheLastPppdThatCarriesIt) {
    for (const bool childEndsLast : {true, false}) {
        SCOPED_TRACE(childEndsLast ? "the child ends last" : "the linked pppd ends last");
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp");
        const auto report = fresh / "state/connect-00000000000000aa";
        WriteBytes(report, "chat:  Mar 03 10:00:00 CONNECT 33600\n");
        const pid_t pid = fresh.StartElsewhere({"call", "isp", "set", "TELVARIN_REPORT=" + report.string(), "nodetach"});
        ASSERT_GT(pid, 0);
        const HRASCONN linked = ByName(*line).at("isp");
        ASSERT_EQ(line->State(linked), RASCS_Connected);

        const pid_t child = 5'000'000 + pid;
        const auto daemon = fresh / "proc" / std::to_string(pid).c_str();
        std::string stat = ReadBytes(daemon / "stat");
        stat.replace(0, stat.find(' '), std::to_string(child));
        ShowProcess(fresh, child, stat, ReadBytes(daemon / "cmdline"), FAKE_PPPD_PATH);
        // A fresh copy of the service looks at every process at once.
        const auto watching = ras::MakePppdService(fresh.Options());
        ASSERT_EQ(watching->Connections().size(), 2u);

        const auto hangUpLinked = [&] {
            EXPECT_EQ(line->HangUp(linked), ERROR_SUCCESS);
            EXPECT_TRUE(Eventually([&] { return fresh.Record(pid).events.find("terminated") != std::string::npos; }));
        };
        const auto endChild = [&] { HideProcess(fresh, child); };
        childEndsLast ? hangUpLinked() : endChild();
        EXPECT_TRUE(Eventually([&] { return watching->Connections().size() == 1u; }));
        EXPECT_TRUE(std::filesystem::exists(report)) << "gone while a pppd still carries it";
        childEndsLast ? endChild() : hangUpLinked();
        EXPECT_TRUE(Eventually([&] { return watching->Connections().empty(); }));
        EXPECT_FALSE(std::filesystem::exists(report)) << "left after the last pppd carrying it ended";
    }
}

}  // namespace

// A scan of every process first reads only each one's name, as the kernel shows it alone.
TEST(PppdScan, SiftsProcessesByTheirName) {
    struct Case {
        const char* what;
        pid_t pid;
        const char* comm;  // nullptr: no such process
        bool pppd;
    };
    const Case cases[] = {
        {"pppd", 4321, "pppd\n", true},
        {"pppd, the longest id", 2147483647, "pppd\n", true},
        {"another program", 4321, "bash\n", false},
        {"a name that begins with pppd", 4321, "pppd-helper\n", false},
        {"a name pppd ends", 4321, "notpppd\n", false},
        {"the longest name", 4321, "pppd-0123456789\n", false},
        {"cut short", 4321, "pppd", false},
        {"empty", 4321, "", false},
        {"gone", 4321, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory proc;
        if (c.comm) {
            std::filesystem::create_directory(proc.Path() / std::to_string(c.pid));
            WriteBytes(proc.Path() / std::to_string(c.pid) / "comm", c.comm);
        }
        const int directory = open(proc.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
        EXPECT_EQ(ras::NamedPppd(directory, c.pid), c.pppd);
        close(directory);
    }
}
