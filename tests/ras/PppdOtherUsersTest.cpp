// What another user of the machine can do to the user's links, with what every user may
// read or start: processes named pppd that are none, a copy of a dial's command line under
// pppd of their own, a thousand such processes, a link of their own, opens and runs of the
// pppd program by the thousand, a directory taken first in /tmp.
#include <fcntl.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PppdTestSupport.h"
#include "ras/pppd/PppdService.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Process ids beyond any the kernel gives out: nothing real is ever signalled in their name.
constexpr pid_t kFakePids = 6'000'000;

// A status as the kernel writes it, as far as the service reads it.
std::string Status(uid_t real, uid_t effective, gid_t group, const std::string& groups) {
    const auto four = [](auto first, auto rest) {
        return std::to_string(first) + "\t" + std::to_string(rest) + "\t" + std::to_string(rest) + "\t" + std::to_string(rest);
    };
    return "Name:\tpppd\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t" + four(real, effective) + "\nGid:\t" +
           four(group, group) + "\nFDSize:\t64\nGroups:\t" + groups + "\nVmPeak:\t1 kB\n";
}

// A process of the fake /proc named pppd. `exe`: what it runs, as a process we may look into
// shows it; none, as a setuid one or another user's hides it.
void AddPppdNamed(const FakeSystem& system, pid_t pid, const std::optional<fs::path>& exe, const std::string& status,
                  std::string_view cmdline = std::string_view("pppd\0call\0isp\0", 14)) {
    const auto dir = system / "proc" / std::to_string(pid).c_str();
    fs::create_directories(dir);
    WriteBytes(dir / "stat", std::to_string(pid) + " (pppd) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n");
    WriteBytes(dir / "comm", "pppd\n");
    WriteBytes(dir / "status", status);
    WriteBytes(dir / "cmdline", cmdline);
    if (exe) fs::create_symlink(*exe, dir / "exe");
}

std::string OurStatus() { return Status(getuid(), geteuid(), getgid(), std::to_string(getgid())); }

// A run of the tree's pppd program as the kernel sees it: an exec. It ends at once, since it
// is not run under the tree's pppd's name.
void RunPppdProgram(const std::string& program) {
    char name[] = "flood";
    char* argv[] = {name, nullptr};
    char* envp[] = {nullptr};
    pid_t run = -1;
    if (posix_spawn(&run, program.c_str(), nullptr, nullptr, argv, envp) == 0) waitpid(run, nullptr, 0);
}

// Processes that open the tree's pppd program, and a file beside it, or run the program,
// over and over until the flood ends: as fast as they can, or `perSecond` times a second.
class ProgramFlood {
public:
    enum class By { Opening, Running };

    ProgramFlood(const FakeSystem& system, By by, int processes, int perSecond = 0) {
        const std::string program = (system / "usr/sbin/pppd").string();
        const std::string beside = (system / "usr/sbin/pppdump").string();
        const pid_t parent = getpid();
        for (int i = 0; i < processes; ++i) {
            const pid_t child = fork();
            if (child == 0) Flood(parent, by, program, beside, perSecond);
            if (child > 0) children_.push_back(child);
        }
    }
    ~ProgramFlood() { Stop(); }
    ProgramFlood(const ProgramFlood&) = delete;
    ProgramFlood& operator=(const ProgramFlood&) = delete;

    void Stop() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
        children_.clear();
    }

private:
    [[noreturn]] static void Flood(pid_t parent, By by, const std::string& program, const std::string& beside,
                                   int perSecond) {
        // Ended with the test, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (;;) {
            if (by == By::Running) {
                RunPppdProgram(program);
            } else {
                // Two names in turn: the kernel merges an event with the same one before it.
                close(open(program.c_str(), O_RDONLY | O_CLOEXEC));
                close(open(beside.c_str(), O_RDONLY | O_CLOEXEC));
            }
            if (perSecond > 0) usleep(static_cast<useconds_t>(1'000'000 / perSecond));
        }
    }

    std::vector<pid_t> children_;
};

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// pppd as Debian installs it: for its owner and its group alone; a copy in the tree, so that
// the folder it is in holds the test's files alone.
void InstallPppdAsDebianDoes(const FakeSystem& system) {
    fs::remove(system / "usr/sbin/pppd");
    fs::copy_file(FAKE_PPPD_PATH, system / "usr/sbin/pppd");
    fs::permissions(system / "usr/sbin/pppd", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
}

// Only the machine's pppd is a link, not whatever another user names so, and only this
// user's or root's. Where the program a process runs can be seen, it must be that very file;
// where it cannot (pppd is setuid, or another user's), the process must run as root for
// someone who may run pppd. Another user's pppd is that user's business.
TEST(PppdOtherUsers, OnlyTheMachinesPppdIsALink) {
    const uid_t other = getuid() + 1000;
    const gid_t dip = getgid();           // pppd's group in this tree
    const gid_t elsewhere = getgid() + 1000;
    struct Case {
        const char* what;
        std::optional<fs::path> exe;
        std::string status;
        bool link;
    };
    const Case cases[] = {
        {"the pppd program", FAKE_PPPD_PATH, OurStatus(), true},
        {"the pppd program, run by root", FAKE_PPPD_PATH, Status(0, 0, 0, "0"), true},
        {"the pppd program, run by another member of its group", FAKE_PPPD_PATH,
         Status(other, 0, elsewhere, std::to_string(dip)), false},
        {"another program named pppd", "/bin/sleep", OurStatus(), false},
        {"another program named pppd, run as root", "/bin/sleep", Status(0, 0, 0, "0"), false},
        {"hidden: root's", std::nullopt, Status(0, 0, 0, "0"), true},
        {"hidden: root's for us", std::nullopt, Status(getuid(), 0, getgid(), std::to_string(dip)), true},
        {"hidden: root's for another member of pppd's group", std::nullopt,
         Status(other, 0, elsewhere, std::to_string(dip)), false},
        {"hidden: root's for a user outside pppd's group", std::nullopt,
         Status(other, 0, elsewhere, std::to_string(elsewhere)), false},
        {"hidden: another user's own", std::nullopt, Status(other, other, dip, std::to_string(dip)), false},
        {"hidden: no status to read", std::nullopt, "", false},
    };
    pid_t pid = kFakePids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        InstallPppdAsDebianDoes(fresh);
        const auto exe = c.exe && *c.exe == FAKE_PPPD_PATH ? std::optional<fs::path>(fresh / "usr/sbin/pppd") : c.exe;
        fresh.AddPeer("isp");
        AddPppdNamed(fresh, ++pid, exe, c.status);
        const auto line = ras::MakePppdService(fresh.Options());
        EXPECT_EQ(line->Connections().size(), c.link ? 1u : 0u);
    }
}

// Processes named pppd by another user by the thousand: none is a link, none keeps a
// descriptor, and the user's own link is still the one shown.
TEST(PppdOtherUsers, AThousandFakesTakeNeitherThePlaceOfTheLinkNorDescriptors) {
    FakeSystem system;
    system.AddPeer("isp");
    const pid_t real = system.StartElsewhere({"call", "isp", "nodetach"});
    ASSERT_GT(real, 0);
    const std::string other = Status(getuid() + 1000, getuid() + 1000, getgid() + 1000, "");
    for (pid_t pid = kFakePids; pid < kFakePids + 1030; ++pid) AddPppdNamed(system, pid, "/bin/sleep", other);

    const auto line = ras::MakePppdService(system.Options());
    const std::size_t before = OpenDescriptors();
    const auto links = line->Connections();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].entryName, "isp");
    EXPECT_EQ(line->State(links[0].handle), RASCS_Connected);
    EXPECT_LE(OpenDescriptors(), before + 8);
}

// Another member of pppd's group dials too, before us: their link is theirs, not one of
// ours, even with its pid file and its interface up. Ours is the one shown, first and alone.
TEST(PppdOtherUsers, AnotherUsersLinkIsNoneOfOurs) {
    FakeSystem system;
    system.AddPeer("isp");
    system.Behave("isp", "interface ppp1\n");
    const pid_t theirs = kFakePids;
    AddPppdNamed(system, theirs, FAKE_PPPD_PATH, Status(getuid() + 1000, 0, getgid(), std::to_string(getgid())));
    fs::create_directories(system / "sys/class/net/ppp0/statistics");
    WriteBytes(system / "sys/class/net/ppp0/operstate", "unknown\n");
    WriteBytes(system / "sys/class/net/ppp0/statistics/rx_bytes", "0\n");
    WriteBytes(system / "sys/class/net/ppp0/statistics/tx_bytes", "0\n");
    WriteBytes(system / "run/ppp0.pid", std::to_string(theirs) + "\n");
    const pid_t ours = system.StartElsewhere({"call", "isp", "nodetach"});
    ASSERT_GT(ours, 0);

    const auto line = ras::MakePppdService(system.Options());
    const auto links = line->Connections();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(line->State(links[0].handle), RASCS_Connected);
    EXPECT_EQ(line->HangUp(links[0].handle), ERROR_SUCCESS);
    EXPECT_TRUE(Eventually([&] { return system.Record(ours).events.find("terminated") != std::string::npos; }));
}

// A link of root's (a boot script's, a VPN program's) is listed to any user, but theirs to
// end is it not: the hang-up fails as refused and says whose pppd it is where a failed
// dial's reason goes, and the link stays.
TEST(PppdOtherUsers, AHangUpOfAnotherUsersLinkSaysWhyOnStandardError) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to start a pppd that another user may not end";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    FakeSystem system;
    // The program itself in the tree: the build's own may lie where the user cannot look
    // (under root's home), and a pppd the user cannot see the program of is none.
    fs::remove(system / "usr/sbin/pppd");
    fs::copy_file(FAKE_PPPD_PATH, system / "usr/sbin/pppd");
    system.AddPeer("vpn");
    const pid_t roots = system.StartElsewhere({"call", "vpn", "nodetach"});
    ASSERT_GT(roots, 0);
    // The tree's teardown ends only the build's own program: the copy is ended here.
    struct EndedAtLast {
        pid_t pid;
        ~EndedAtLast() { kill(pid, SIGKILL); }
    } const endedAtLast{roots};
    // The tree is the machine's to read, for the user as for root.
    for (const auto& entry : fs::recursive_directory_iterator(system.Root()))
        if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(system.Root(), fs::perms::all, fs::perm_options::add);

    FILE* said = std::tmpfile();
    ASSERT_NE(said, nullptr);
    const pid_t user = fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(100);
        dup2(fileno(said), STDERR_FILENO);
        const auto line = ras::MakePppdService(system.Options());
        const auto links = line->Connections();
        if (links.size() != 1) _exit(101);
        const DWORD result = line->HangUp(links[0].handle);
        std::fflush(stderr);
        _exit(result == ERROR_ACCESS_DENIED ? 0 : 102);
    }
    int status = 0;
    ASSERT_EQ(waitpid(user, &status, 0), user);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no user; 101: not listed once; 102: not refused";
    std::string text(4096, '\0');
    text.resize(pread(fileno(said), text.data(), text.size(), 0));
    std::fclose(said);
    EXPECT_EQ(text, "telvarin: hanging up vpn failed: " + std::to_string(ERROR_ACCESS_DENIED) + "; pppd " +
                        std::to_string(roots) + " runs as root; end it as that user, or through the program that started it\n");
    EXPECT_EQ(kill(roots, 0), 0) << "the link did not stay";
}

// Other users may open the pppd program and run it as often as they like, from many
// processes at once. Each look reads the kernel's word of it once: the service answers
// meanwhile, and a link that comes up shows and hangs up as on a quiet machine.
TEST(PppdOtherUsers, AFloodOfOpensAndRunsOfThePppdProgramHoldsNothingUp) {
    FakeSystem system;
    InstallPppdAsDebianDoes(system);
    WriteBytes(system / "usr/sbin/pppdump", "");
    system.AddPeer("isp");
    const auto line = ras::MakePppdService(system.Options());
    EXPECT_TRUE(line->Connections().empty());  // the program is watched from here on

    ProgramFlood opening(system, ProgramFlood::By::Opening, 8);
    ProgramFlood running(system, ProgramFlood::By::Running, 6);
    auto answers = std::async(std::launch::async, [&] {
        const pid_t pid = system.StartElsewhere({"call", "isp", "nodetach"});
        std::vector<ras::ConnectionEntry> links;
        for (int look = 0; look < 100 && links.empty(); ++look) {
            links = line->Connections();
            std::this_thread::sleep_for(20ms);
        }
        return pid > 0 && links.size() == 1 && line->State(links[0].handle) == RASCS_Connected &&
               line->HangUp(links[0].handle) == ERROR_SUCCESS;
    });
    const bool answered = answers.wait_for(60s) == std::future_status::ready;
    opening.Stop();
    running.Stop();
    ASSERT_TRUE(answered) << "the service stopped answering while the program was flooded";
    EXPECT_TRUE(answers.get());
}

// Runs of the pppd program, five a second, each told by the kernel: every process is looked
// at for the first at once, then no more often than every few seconds, however often it is
// run. A pppd that no run told of shows at that later look.
TEST(PppdOtherUsers, RunsOfThePppdProgramMakeNoLookAtEveryProcessSoonerThanTheSchedule) {
    FakeSystem system;
    system.AddPeer("isp");
    const auto line = ras::MakePppdService(system.Options());
    EXPECT_TRUE(line->Connections().empty());
    RunPppdProgram((system / "usr/sbin/pppd").string());
    const auto toldLook = std::chrono::steady_clock::now();
    EXPECT_TRUE(line->Connections().empty());

    AddPppdNamed(system, kFakePids, FAKE_PPPD_PATH, OurStatus());
    ProgramFlood paced(system, ProgramFlood::By::Running, 1, 5);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - toldLook < 20s) {
        std::this_thread::sleep_for(200ms);
        shown = !line->Connections().empty();
        // Within the schedule's few seconds of the look for the first run, by any clock.
        if (std::chrono::steady_clock::now() - toldLook < 4500ms) {
            EXPECT_FALSE(shown) << "looked again for a run told";
        }
    }
    EXPECT_TRUE(shown);
}

// However many pppd dial at once with no pid file yet, the links taken from the processes
// alone are bounded; a pid file, which only root can write, names a link whatever their
// number.
TEST(PppdOtherUsers, DialingPppdAreBoundedAndAPidFileAlwaysNamesALink) {
    FakeSystem system;
    system.AddPeer("isp");
    for (pid_t pid = kFakePids; pid < kFakePids + 200; ++pid) AddPppdNamed(system, pid, FAKE_PPPD_PATH, OurStatus());
    const auto line = ras::MakePppdService(system.Options());
    const std::size_t dialing = line->Connections().size();
    EXPECT_GE(dialing, 32u);
    EXPECT_LT(dialing, 200u);

    const pid_t real = system.StartElsewhere({"call", "isp", "linkname", "mine", "nodetach"});
    ASSERT_GT(real, 0);
    bool found = false;
    for (const auto& entry : line->Connections()) {
        if (line->State(entry.handle) == RASCS_Connected) found = true;
    }
    EXPECT_TRUE(found);
}

// Another user who copies the command line of a dial under a pppd of their own, while it
// dials, gets nothing: the dial's handle is the pppd the dial left running, which hangs up.
TEST(PppdOtherUsers, ACopyOfADialsCommandLineDoesNotTakeItsHandle) {
    FakeSystem system;
    system.AddPeer("isp");
    system.Behave("isp", "copied-by " + std::to_string(getuid() + 1000) + "\ndelay 300\n");
    const auto line = ras::MakePppdService(system.Options());

    HRASCONN handle(nullptr);
    auto dial = std::async(std::launch::async, [&] { return line->Dial(MakeDialParams({.entry = "isp"}), &handle); });
    // The copy is looked at first, while the dial still waits.
    ASSERT_TRUE(Eventually([&] { return !line->Connections().empty(); }));
    ASSERT_EQ(dial.get(), ERROR_SUCCESS);

    const pid_t dialed = system.Records().at(0).pid;
    const pid_t daemon = system.DaemonOf(dialed);
    ASSERT_GT(daemon, 0);
    EXPECT_EQ(line->State(handle), RASCS_Connected);
    EXPECT_EQ(line->HangUp(handle), ERROR_SUCCESS);
    EXPECT_TRUE(Eventually([&] { return system.Record(dialed).events.find("terminated") != std::string::npos; }));
}

// A directory taken first by another user (here a link to elsewhere) holds nothing of ours,
// and a dial goes ahead without its report: told less precisely why it fails, never wrongly.
TEST(PppdOtherUsers, ADirectoryTakenFirstDoesNotStopADial) {
    FakeSystem system;
    system.AddPeer("isp");
    auto options = system.Options();
    fs::create_directory(system / "elsewhere");
    fs::create_directory_symlink(system / "elsewhere", system / "taken");
    options.stateDirectory = system / "taken";
    const auto line = ras::MakePppdService(options);

    testing::internal::CaptureStderr();
    HRASCONN handle(nullptr);
    EXPECT_EQ(line->Dial(MakeDialParams({.entry = "isp", .phone = "5551234"}), &handle), ERROR_SUCCESS);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
    EXPECT_EQ(line->State(handle), RASCS_Connected);
    const PppdRecord run = system.Records().at(0);
    EXPECT_FALSE(run.settings.contains("TELVARIN_REPORT"));
    EXPECT_EQ(run.settings.at("TELVARIN_PHONE"), "5551234");
    EXPECT_TRUE(fs::is_empty(system / "elsewhere"));
    EXPECT_EQ(line->HangUp(handle), ERROR_SUCCESS);

    // A busy line is then a dial that failed, not a busy line.
    system.Behave("isp", "report BUSY\noutcome exit 8\n");
    EXPECT_EQ(line->Dial(MakeDialParams({.entry = "isp"}), &handle), ERROR_NO_ANSWER);
}

}  // namespace
