// The simulated line when its state cannot be written: a directory that takes no new file,
// a file size limit, a full disk. What cannot be stored is refused, the last state stored
// is still what every look reads, and once writing works again so does the line.
//
// Each runs in a child process, since the faults are the process's own (its user, its
// limits, its mounts); the child reports what went wrong as text.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "LineTestSupport.h"
#include "ras/simulated/SimulatedLine.h"

namespace {

namespace fs = std::filesystem;

// What a child says when the fault cannot be made here.
constexpr std::string_view kCannot = "cannot: ";

struct Fault {
    const char* what;
    // In the child, before the line is first used; answers why the fault cannot be made
    // here, or nothing.
    std::function<std::string(const fs::path& directory)> prepare;
    std::function<void(const fs::path& directory)> apply;
    std::function<void(const fs::path& directory)> remove;
};

std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class Checks {
public:
    void operator()(bool holds, const std::string& what) {
        if (!holds) failures_ += what + "\n";
    }
    const std::string& Failures() const { return failures_; }

private:
    std::string failures_;
};

std::string Entries(const fs::path& directory) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(directory)) names += entry.path().filename().string() + " ";
    return names;
}

// A connection is made, then the fault comes: the hang-up fails and the connection stays;
// once the fault goes it hangs up. The fault comes again: the dial fails at once and the
// idle line stays; once the fault goes the line dials, going on from the handles stored.
std::string Scenario(const Fault& fault, const fs::path& directory) {
    Checks check;
    const auto clock = std::make_shared<FakeLineClock>(kBootedForMs);
    const auto line = ras::MakeSimulatedLine({.directory = directory, .clock = clock, .seed = 3});
    const auto state = directory / "line";

    HRASCONN connected(nullptr);
    check(line->Dial(MakeDialParams({}), &connected) == ERROR_SUCCESS, "the first dial failed");
    clock->Advance(60'000);
    const std::string stored = ReadBytes(state);
    const auto statsBefore = line->Statistics(connected);
    const std::string entriesBefore = Entries(directory);

    fault.apply(directory);
    check(line->HangUp(connected) == ERROR_PORT_NOT_AVAILABLE, "a hang-up that was not stored did not fail so");
    check(ReadBytes(state) == stored, "the state changed under the fault");
    check(Entries(directory) == entriesBefore, "the fault left " + Entries(directory));
    check(line->Connections().size() == 1 && line->State(connected) == RASCS_Connected,
          "the connection was lost under the fault");
    const auto statsUnder = line->Statistics(connected);
    check(statsBefore && statsUnder && statsUnder->dwConnectDuration == statsBefore->dwConnectDuration,
          "the connection's counting changed under the fault");
    fault.remove(directory);
    check(line->HangUp(connected) == ERROR_SUCCESS, "the hang-up failed once the fault had gone");
    check(line->Connections().empty(), "the connection stayed after its hang-up");

    const std::string idle = ReadBytes(state);
    fault.apply(directory);
    const HRASCONN untouched(0xC0FFEE);
    HRASCONN handle = untouched;
    const std::int64_t before = clock->NowMs();
    check(line->Dial(MakeDialParams({}), &handle) == ERROR_PORT_NOT_AVAILABLE,
          "a dial that was not stored did not fail so");
    check(handle == untouched, "the failed dial gave a handle");
    check(clock->NowMs() == before, "the failed dial took time");
    check(ReadBytes(state) == idle, "the idle state changed under the fault");
    check(Entries(directory) == entriesBefore, "the fault left " + Entries(directory));
    check(line->Connections().empty(), "a dial that failed shows");
    fault.remove(directory);

    // Another program, on the state stored.
    const auto other = ras::MakeSimulatedLine({.directory = directory, .clock = clock, .seed = 4});
    check(other->Dial(MakeDialParams({}), &handle) == ERROR_SUCCESS, "the dial failed once the fault had gone");
    check(handle.value == connected.value + 1, "the stored handles were lost: " + std::to_string(handle.value) +
                                                   " after " + std::to_string(connected.value));
    check(line->State(handle) == RASCS_Connected, "the new connection is not seen");
    return check.Failures();
}

struct ChildReport {
    int status = -1;
    std::string failures;
    std::string said;  // its standard error
};

ChildReport RunInChild(const Fault& fault, const fs::path& directory) {
    int report[2], said[2];
    if (pipe(report) != 0 || pipe(said) != 0) return {};
    const pid_t child = fork();
    if (child < 0) {
        for (const int fd : {report[0], report[1], said[0], said[1]}) close(fd);
        return {};
    }
    if (child == 0) {
        close(report[0]);
        close(said[0]);
        dup2(said[1], STDERR_FILENO);
        std::string text = fault.prepare(directory);
        text = text.empty() ? Scenario(fault, directory) : std::string(kCannot) + text;
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    close(said[1]);
    ChildReport result;
    const auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        return text;
    };
    // The child says little on its standard error: read after its report.
    result.failures = drain(report[0]);
    result.said = drain(said[0]);
    waitpid(child, &result.status, 0);
    return result;
}

void ExpectTheLineSurvives(const Fault& fault, const fs::path& directory) {
    SCOPED_TRACE(fault.what);
    const ChildReport child = RunInChild(fault, directory);
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << "the child ended with status " << child.status << "\n" << child.said;
    if (child.failures.starts_with(kCannot)) GTEST_SKIP() << child.failures;
    EXPECT_EQ(child.failures, "") << child.said;
    // The fault was told of, once.
    EXPECT_NE(child.said.find("telvarin: the simulated line cannot be used"), std::string::npos) << child.said;
    EXPECT_EQ(child.said.find("telvarin:"), child.said.rfind("telvarin:")) << child.said;
}

// Root writes where the mode forbids it, so the child becomes an ordinary user first.
std::string BecomeOrdinaryUser(const fs::path& directory) {
    if (geteuid() != 0) return "";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return "no user nobody to run as";
    if (chown(directory.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return Why("chown");
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return Why("setuid");
    return "";
}

TEST(LineStorageFaults, AReadOnlyDirectoryRefusesChangesAndLosesNothing) {
    TemporaryDirectory directory;
    const Fault fault{
        .what = "mode 0500",
        .prepare = BecomeOrdinaryUser,
        .apply = [](const fs::path& d) { chmod(d.c_str(), 0500); },
        .remove = [](const fs::path& d) { chmod(d.c_str(), 0700); },
    };
    ExpectTheLineSurvives(fault, directory.Path());
}

// Writes fail with EFBIG, part of the new state written first.
TEST(LineStorageFaults, AFileSizeLimitRefusesChangesAndLosesNothing) {
    TemporaryDirectory directory;
    const Fault fault{
        .what = "RLIMIT_FSIZE",
        .prepare =
            [](const fs::path&) {
                signal(SIGXFSZ, SIG_IGN);
                return std::string();
            },
        .apply =
            [](const fs::path&) {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 32;
                setrlimit(RLIMIT_FSIZE, &limit);
            },
        .remove =
            [](const fs::path&) {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = limit.rlim_max;
                setrlimit(RLIMIT_FSIZE, &limit);
            },
    };
    ExpectTheLineSurvives(fault, directory.Path());
}

// Writes fail with ENOSPC: the directory is on a small tmpfs, filled up by another file.
TEST(LineStorageFaults, AFullDiskRefusesChangesAndLosesNothing) {
    TemporaryDirectory disk;
    const Fault fault{
        .what = "a full tmpfs",
        .prepare =
            [&](const fs::path& directory) {
                if (unshare(CLONE_NEWNS) != 0) return Why("no mount namespace of its own");
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", disk.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
                    return Why("no tmpfs");
                }
                if (mkdir(directory.c_str(), 0700) != 0) return Why("mkdir");
                return std::string();
            },
        .apply =
            [&](const fs::path&) {
                const int fd = open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                const std::string block(4096, 'x');
                while (write(fd, block.data(), block.size()) > 0) {
                }
                close(fd);
            },
        .remove = [&](const fs::path&) { unlink((disk / "filler").c_str()); },
    };
    ExpectTheLineSurvives(fault, disk / "line");
}

}  // namespace
