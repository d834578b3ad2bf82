// Standard error taken while the text driver owns the terminal, in a child process on a
// pseudo-terminal of its own: megabytes written with no one reading but the driver's own
// drainer neither block the writer nor lose a line; nothing reaches the terminal until it
// is given back, by the normal end or from a signal's handler, and then all of it does, in
// order; and each line reaches the system log. The system log is a socket of the test's,
// put at /dev/log in a mount namespace of the child's own where the system lets it make
// one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tui/StandardErrorLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// Four megabytes: four times the pipe the driver asks for, and far more than a terminal holds.
constexpr int kLines = 20000;
constexpr std::size_t kPadding = 190;
constexpr auto kEndsWithin = std::chrono::seconds(60);
constexpr char kWritten[] = "all written";
constexpr char kPrivateLog[] = "log: private", kNoLog[] = "log: none";

std::string Line(int i) {
    char number[16];
    std::snprintf(number, sizeof number, "line %06d ", i);
    return number + std::string(kPadding, 'x');
}

// /dev/log as the test's socket, in a mount namespace of this process's own; false where
// the system allows none.
bool LogTo(const std::string& socket) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        const auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool done = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            return done;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    // Private first: nothing mounted here may reach the system's own /dev.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/dev", "tmpfs", 0, nullptr) == 0 && symlink(socket.c_str(), "/dev/log") == 0;
}

// As the driver's own handler ends: the signal again, taken once the handler returns.
void EndFromSignal(int sig) {
    tuidriver::GiveBackStandardErrorFromSignal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// The child: takes standard error, writes every line there, says so on the terminal, and
// gives standard error back.
[[noreturn]] void WriteLines(bool endBySignal, const std::string& logSocket) {
    const char* log = !logSocket.empty() && LogTo(logSocket) ? kPrivateLog : kNoLog;
    tuidriver::TakeStandardError();
    for (int i = 0; i < kLines; ++i) std::fprintf(stderr, "%s\n", Line(i).c_str());
    std::printf("%s\n%s\n", log, kWritten);
    std::fflush(stdout);
    if (endBySignal) {
        signal(SIGTERM, EndFromSignal);
        raise(SIGTERM);
    }
    tuidriver::GiveBackStandardError(true);
    _exit(0);
}

struct ChildRun {
    std::string terminal;            // all the terminal was sent
    std::vector<std::string> logged;  // each line the system log was sent
    std::string end;
};

// Reads the terminal and the log socket at once until the child has ended: the child's
// writes to both wait on their readers.
ChildRun Read(int master, int logFd, pid_t pid) {
    ChildRun run;
    const auto until = Clock::now() + kEndsWithin;
    bool terminalOpen = true;
    while (terminalOpen && Clock::now() < until) {
        pollfd fds[2] = {{master, POLLIN, 0}, {logFd, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) continue;
        char buffer[8192];
        if (fds[0].revents) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) terminalOpen = false;
            else run.terminal.append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = recv(logFd, buffer, sizeof buffer, 0);
            if (n > 0) run.logged.emplace_back(buffer, static_cast<std::size_t>(n));
        }
    }
    char buffer[8192];
    for (ssize_t n; (n = recv(logFd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
        run.logged.emplace_back(buffer, static_cast<std::size_t>(n));
    int status = 0;
    if (terminalOpen) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    run.end = terminalOpen ? "still writing after " + std::to_string(kEndsWithin.count()) + " s"
              : WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status));
    return run;
}

// The terminal's lines, its carriage returns gone.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

class StandardErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/telvarin-stderr-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        dir_ = dir;
        logSocket_ = dir_ + "/log";
        logFd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(logFd_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, logSocket_.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(logFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        close(logFd_);
        std::filesystem::remove_all(dir_);
    }

    std::string dir_, logSocket_;
    int logFd_ = -1;
};

TEST_F(StandardErrorLogTest, EveryLineWrittenIsShownOnceTheTerminalIsBackAndLogged) {
    struct Case {
        const char* what;
        bool endBySignal;
        const char* end;
    };
    const Case cases[] = {
        {"given back at the end", false, "exit 0"},
        {"given back by a signal's handler", true, "signal 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) WriteLines(c.endBySignal, logSocket_);
        const ChildRun run = Read(master, logFd_, pid);
        close(master);
        EXPECT_EQ(run.end, c.end);

        // Nothing before the terminal is given back; then every line, in order, once.
        const auto lines = Lines(run.terminal);
        std::size_t at = 0;
        while (at < lines.size() && lines[at] != kWritten) {
            EXPECT_EQ(lines[at].find("line "), std::string::npos) << "on the terminal while it was taken: " << lines[at];
            ++at;
        }
        ASSERT_LT(at, lines.size()) << "the child never said it had written all";
        const std::vector<std::string> shown(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, lines.end());
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(kLines));
        for (int i = 0; i < kLines; ++i) ASSERT_EQ(shown[static_cast<std::size_t>(i)], Line(i)) << i;

        // A signal's way out shows what is left; the system log has what the drainer took.
        if (c.endBySignal) continue;
        if (run.terminal.find(kPrivateLog) == std::string::npos) {
            std::printf("no mount namespace here: the system log is not looked at\n");
            continue;
        }
        // Each line one message of the user facility at the information level, from "telvarin".
        ASSERT_EQ(run.logged.size(), static_cast<std::size_t>(kLines));
        for (int i = 0; i < kLines; ++i) {
            const std::string& message = run.logged[static_cast<std::size_t>(i)];
            ASSERT_EQ(message.rfind("<14>", 0), 0u) << message;
            ASSERT_NE(message.find(" telvarin["), std::string::npos) << message;
            ASSERT_EQ(message.substr(message.size() - Line(i).size()), Line(i)) << i;
        }
    }
}

}  // namespace
