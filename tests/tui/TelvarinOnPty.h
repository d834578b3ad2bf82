// The real telvarin on a pseudo-terminal of 80 × 24, on the simulated line, as a person at
// a terminal runs it: what it sends the terminal is read on the other side, and what the
// person types is written there.
#pragma once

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
#include <utility>
#include <vector>

namespace pty_run {

using Clock = std::chrono::steady_clock;

// Long enough for a start under the sanitizers on a busy machine.
constexpr auto kShowsWithin = std::chrono::seconds(30);
constexpr auto kEndsWithin = std::chrono::seconds(10);

// Reads what telvarin sends the terminal until it has sent `text`.
inline bool ReadUntil(int master, std::string_view text, std::string& sent) {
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

// Reads until the other side has closed: the process and all it started have ended.
inline void ReadToTheEnd(int master, std::string& sent) {
    const auto until = Clock::now() + kEndsWithin;
    while (Clock::now() < until) {
        pollfd in{master, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return;
        sent.append(buffer, static_cast<std::size_t>(n));
    }
}

inline bool Send(int master, std::string_view typed) {
    return write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
}

// How it ended, as a shell tells it: "exit N" or "signal N"; killed when it still runs.
inline std::string EndOf(pid_t pid) {
    const auto until = Clock::now() + kEndsWithin;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "still running " + std::to_string(kEndsWithin.count()) + " s after it was to end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status));
}

struct Options {
    bool hangUpIgnored = false;
    std::vector<std::pair<std::string, std::string>> environment;  // set besides the run's own
};

// The simulated line's state, away from the user's own: a folder of its own for each run.
class TelvarinOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/telvarin-tui-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        runtimeDir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(runtimeDir_); }

    // Telvarin in a terminal whose other side is `master`; its standard error is the terminal.
    pid_t Start(const Options& options, int& master) const {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid != 0) return pid;
        if (options.hangUpIgnored) signal(SIGHUP, SIG_IGN);
        setenv("TELVARIN_RAS", "simulated", 1);
        setenv("TELVARIN_DISPLAY", "text", 1);
        setenv("TERM", "xterm", 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        unsetenv("TELVARIN_DEBUG");
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        execl(TELVARIN_EXECUTABLE, TELVARIN_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string runtimeDir_;
};

}  // namespace pty_run
