// A machine's worth of pppd in a temporary tree for the pppd service's tests: the fake
// pppd (FakePppd.cpp) at <root>/usr/sbin/pppd, the phone book, /run, /sys/class/net, /proc,
// and the user's directory, with what each fake pppd was given.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LineTestSupport.h"
#include "ras/pppd/PppdService.h"

// A peers entry as ours is: the plugin that takes the password, a port and its speed.
inline constexpr std::string_view kPeerEntry =
    "plugin passwordfd.so\n/dev/ttyS0\n57600\nconnect \"/usr/sbin/chat -f /etc/chatscripts/telvarin\"\nnoauth\n";

// A file put in another's place: what held the old one still reads the old.
inline void Replace(const std::filesystem::path& path, std::string_view bytes) {
    const auto temporary = path.parent_path() / ("." + path.filename().string() + ".new");
    WriteBytes(temporary, bytes);
    std::filesystem::rename(temporary, path);
}

// Polls for up to ten seconds: what the fake pppd does takes milliseconds.
inline bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

inline std::vector<std::string> SplitNul(const std::string& text) {
    std::vector<std::string> words;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        words.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return words;
}

// What a fake pppd was given and did.
struct PppdRecord {
    pid_t pid = 0;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::optional<std::string> password;
    std::string fds;
    std::string events;
    std::optional<std::string> options;             // the text of the options file it read
    std::map<std::string, std::string> settings;  // "user", and each variable `set`
};

class FakeSystem {
public:
    FakeSystem() {
        namespace fs = std::filesystem;
        for (const char* dir : {"usr/sbin", "etc/ppp/peers", "fake-pppd", "records", "run", "sys/class/net", "proc"})
            fs::create_directories(root_ / dir);
        fs::create_directory(root_ / "state");
        fs::permissions(root_ / "state", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_symlink(FAKE_PPPD_PATH, root_ / "usr/sbin/pppd");
    }

    ~FakeSystem() {
        // Every fake pppd still running, started here or by a dial, ends with the test.
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "records")) {
            const pid_t pid = std::atoi(entry.path().filename().c_str());
            for (const pid_t each : {pid, DaemonOf(pid)}) Kill(each);
        }
        for (const pid_t child : elsewhere_) waitpid(child, nullptr, 0);
    }

    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    const std::filesystem::path& Root() const { return root_.Path(); }
    std::filesystem::path operator/(const char* path) const { return root_ / path; }

    ras::PppdServiceOptions Options() const {
        return {.pppd = root_ / "usr/sbin/pppd",
                .peers = root_ / "etc/ppp/peers",
                .run = root_ / "run",
                .net = root_ / "sys/class/net",
                .proc = root_ / "proc",
                .stateDirectory = root_ / "state",
                .dialLimit = ras::kPppdDialLimit,
                .endGrace = ras::kPppdEndGrace,
                .compression = nullptr,
                // No bus: the machine's own NetworkManager, if it has one, is no link of the tree.
                .systemBus = "unix:path=" + (root_ / "no-system-bus").string(),
                .now = nullptr};
    }

    void AddPeer(const std::string& name, std::string_view options = kPeerEntry) {
        WriteBytes(root_ / "etc/ppp/peers" / name.c_str(), options);
    }
    // What the fake pppd called for `entry` does; see FakePppd.cpp.
    void Behave(const std::string& entry, std::string_view behaviour) {
        WriteBytes(root_ / "fake-pppd" / entry.c_str(), behaviour);
    }

    // A pppd started as pon(1) or a boot script starts one, not by the service; it has come
    // up, or reached `event`, when this returns.
    pid_t StartElsewhere(std::vector<std::string> arguments, std::string_view event = "up") {
        arguments.insert(arguments.begin(), (root_ / "usr/sbin/pppd").string());
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        elsewhere_.push_back(pid);
        if (!Eventually([&] { return Record(pid).events.find(event) != std::string::npos; })) return -1;
        return pid;
    }

    std::vector<PppdRecord> Records() const {
        std::vector<PppdRecord> records;
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "records"))
            records.push_back(Record(std::atoi(entry.path().filename().c_str())));
        return records;
    }

    PppdRecord Record(pid_t pid) const {
        const auto dir = root_ / "records" / std::to_string(pid).c_str();
        PppdRecord record{.pid = pid,
                          .argv = SplitNul(ReadBytes(dir / "argv")),
                          .env = SplitNul(ReadBytes(dir / "env")),
                          .password = std::nullopt,
                          .fds = ReadBytes(dir / "fds"),
                          .events = ReadBytes(dir / "events"),
                          .options = std::nullopt,
                          .settings = {}};
        if (std::filesystem::exists(dir / "password")) record.password = ReadBytes(dir / "password");
        if (std::filesystem::exists(dir / "options")) record.options = ReadBytes(dir / "options");
        std::istringstream settings(ReadBytes(dir / "settings"));
        for (std::string line; std::getline(settings, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) record.settings[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return record;
    }

    // The pppd a detached one left running, from its `up` event; 0 when none.
    pid_t DaemonOf(pid_t pid) const {
        const std::string events = Record(pid).events;
        const auto up = events.find("up ");
        if (up == std::string::npos) return 0;
        const pid_t daemon = std::atoi(events.c_str() + up + 3);
        return daemon == pid ? 0 : daemon;
    }

    // Whether the process is the fake pppd and still running.
    static bool Running(pid_t pid) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (error || exe != std::filesystem::path(FAKE_PPPD_PATH)) return false;
        const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(") ");
        return close != std::string::npos && stat[close + 2] != 'Z';
    }

    // Sends a signal to a fake pppd of this tree, and to nothing else.
    static bool Signal(pid_t pid, int signal) { return pid > 0 && Running(pid) && kill(pid, signal) == 0; }

private:
    // Ends a fake pppd and waits for it, whoever its parent; reaps it when that is us (the
    // pppd a dial left behind is, once the service has dialed).
    static void Kill(pid_t pid) {
        if (pid <= 0) return;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) return;
        if (Running(pid)) {
            syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            pollfd watch{.fd = pidfd, .events = POLLIN, .revents = 0};
            poll(&watch, 1, 10'000);
        }
        siginfo_t ignored{};
        waitid(P_PIDFD, static_cast<id_t>(pidfd), &ignored, WEXITED | WNOHANG);
        close(pidfd);
    }

    TemporaryDirectory root_;
    std::vector<pid_t> elsewhere_;
};
