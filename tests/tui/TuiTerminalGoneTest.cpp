// The real telvarin on a pseudo-terminal whose other side closes, as a dropped ssh connection
// closes it: it ends as the terminal's hang-up ends it, through the program's own end, with
// the shell's status for SIGHUP; also when SIGHUP is ignored (nohup), where the hang-up
// sends nothing it hears and only the terminal tells.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a start under the sanitizers on a busy machine.
constexpr auto kShowsWithin = std::chrono::seconds(30);
constexpr auto kEndsWithin = std::chrono::seconds(10);

// Reads what telvarin sends the terminal until it has sent `text`.
bool ReadUntil(int master, std::string_view text, std::string& sent) {
    const auto until = Clock::now() + kShowsWithin;
    while (sent.find(text) == std::string::npos) {
        if (Clock::now() >= until) return false;
        pollfd in{master, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        sent.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// How it ended, as a shell tells it: "exit N" or "signal N"; killed when it still runs.
std::string EndOf(pid_t pid) {
    const auto until = Clock::now() + kEndsWithin;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "still running " + std::to_string(kEndsWithin.count()) + " s after its terminal went";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status));
}

class TuiTerminalGoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated line's state, away from the user's own.
        char dir[] = "/tmp/telvarin-tui-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        runtimeDir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(runtimeDir_); }

    // Telvarin in a terminal of 80 × 24 whose other side is `master`.
    pid_t Start(bool hangUpIgnored, int& master) const {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid != 0) return pid;
        if (hangUpIgnored) signal(SIGHUP, SIG_IGN);
        setenv("TELVARIN_RAS", "simulated", 1);
        setenv("TELVARIN_DISPLAY", "text", 1);
        setenv("TERM", "xterm", 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        execl(TELVARIN_EXECUTABLE, TELVARIN_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string runtimeDir_;
};

TEST_F(TuiTerminalGoneTest, ATerminalThatGoesEndsTelvarinAsItsHangUpDoes) {
    struct Case {
        const char* what;
        bool hangUpIgnored;
        std::string_view typed;  // before the terminal goes
        std::string_view shows;  // what it shows then
    };
    const Case cases[] = {
        {"the panel", true, "", "Telvarin"},
        // Tab from Отключиться to Дозвон, which opens the dial dialog: its modal loop ends too.
        {"the dial dialog", true, "\t\t\t\r", "Phone"},
        {"SIGHUP heard", false, "", "Telvarin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1;
        const pid_t pid = Start(c.hangUpIgnored, master);
        ASSERT_GT(pid, 0);
        std::string sent;
        const bool shown = ReadUntil(master, "Telvarin", sent) &&
                           write(master, c.typed.data(), c.typed.size()) == static_cast<ssize_t>(c.typed.size()) &&
                           ReadUntil(master, c.shows, sent);
        close(master);
        EXPECT_TRUE(shown) << "it never showed " << c.shows << "; it sent:\n" << sent;
        EXPECT_EQ(EndOf(pid), "exit " + std::to_string(128 + SIGHUP));
    }
}

}  // namespace
