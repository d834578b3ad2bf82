// What another user of the machine can do to the user's links, with what every user may
// read or start: processes named pppd that are none, a copy of a dial's command line under
// pppd of their own, a thousand such processes, a directory taken first in /tmp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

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

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Only the machine's pppd is a link, not whatever another user names so. Where the program
// a process runs can be seen, it must be that very file; where it cannot (pppd is setuid,
// or another user's), the process must run as root for someone who may run pppd.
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
        {"another program named pppd", "/bin/sleep", OurStatus(), false},
        {"another program named pppd, run as root", "/bin/sleep", Status(0, 0, 0, "0"), false},
        {"hidden: root's", std::nullopt, Status(0, 0, 0, "0"), true},
        {"hidden: root's for a member of pppd's group", std::nullopt, Status(other, 0, elsewhere, std::to_string(dip)), true},
        {"hidden: root's for a user outside pppd's group", std::nullopt,
         Status(other, 0, elsewhere, std::to_string(elsewhere)), false},
        {"hidden: another user's own", std::nullopt, Status(other, other, dip, std::to_string(dip)), false},
        {"hidden: no status to read", std::nullopt, "", false},
    };
    pid_t pid = kFakePids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        // pppd as Debian installs it: for its owner and its group alone.
        fs::remove(fresh / "usr/sbin/pppd");
        fs::copy_file(FAKE_PPPD_PATH, fresh / "usr/sbin/pppd");
        fs::permissions(fresh / "usr/sbin/pppd", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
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
