// A stand-in for pppd(8) inside a test's tree, run as <root>/usr/sbin/pppd. It takes its
// options as pppd does (the entry from <root>/etc/ppp/peers, `passwordfd` only when the
// entry loads the plugin, exit status 2 for anything else), reads the password from its
// descriptor, and then does what <root>/fake-pppd/KEY says, one `key value` a line; KEY is
// the entry called, else the `linkname` given, else the device's name (a tty's, or a PPPoE
// plugin's nic-IF), else `default` (`ipparam`, `plugin`, `pty` and the plugins' `pppol2tp`
// and `sstp-sock` are taken, and change nothing it does):
//
//   outcome up | exit N | hang | hang-hard | vanish
//   report TEXT        appended to $TELVARIN_REPORT, as the entry's chat -r would
//   say TEXT           a line on its standard output, where pppd logs until it detaches
//   interface ppp0     the interface it brings up
//   linkname NAME      as an options file sets it: ppp-NAME.pid is written too
//   on-hangup redial   on SIGHUP (the modem hung up) stay and redial, connected again on
//                      SIGUSR1, as pppd's `persist` does; else exit 16
//   on-hangup exit N   on SIGHUP exit N, as pppd ends for a peer that stopped answering (15)
//   copied-by UID      user UID starts a pppd of its own with this one's command line
//   delay MS           waits before it comes up (or does what `outcome` says)
//
// A link up shows as the kernel and pppd show it: <root>/proc/PID/{stat,status,cmdline,exe},
// <root>/run/IF.pid, <root>/sys/class/net/IF/{operstate,statistics/*}. With `updetach` it
// forks once up and the parent exits 0, as pppd detaches. SIGTERM takes it all down (exit 5).
// As in the kernel, files of the kernel's change in place, and a process's or an
// interface's files read as nothing once it has gone (the kernel fails such reads).
//
// What it was given goes to <root>/records/PID/: argv and env (NUL-separated), fds (the
// descriptors open at its start), password (as read), options (the text of a `file` it
// read), settings (the `user` and the `set` variables it took, a line each), events (a line
// per thing it did).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PppdOptionsWords.h"

extern char** environ;  // NOLINT(readability-redundant-declaration) POSIX: the program declares it

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSelf = "/usr/sbin/pppd";

fs::path g_root;
fs::path g_record;

std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whole files and directories appear at once, as the kernel's do.
void Write(const fs::path& path, std::string_view bytes) {
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".new");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(temporary, path);
}

// As the kernel changes its files, and as pppd writes its pid files: the same file, anew.
void Overwrite(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Append(const fs::path& path, std::string_view line) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << line << '\n';
}

void Event(std::string_view line) { Append(g_record / "events", line); }

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text.append(word).push_back('\0');
    return text;
}

std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(dir)) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

// The process's entry under the fake /proc: the kernel's own stat, so the start time is real.
void ShowProcess(pid_t pid, const std::string& cmdline) {
    const fs::path proc = g_root / "proc";
    const fs::path staging = proc / (".new-" + std::to_string(pid));
    fs::create_directories(staging);
    Write(staging / "stat", Read("/proc/" + std::to_string(pid) + "/stat"));
    Write(staging / "comm", Read("/proc/" + std::to_string(pid) + "/comm"));
    Write(staging / "status", Read("/proc/" + std::to_string(pid) + "/status"));
    Write(staging / "cmdline", cmdline);
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), staging / "exe");
    fs::rename(staging, proc / std::to_string(pid));
}

// Another user's pppd with the same command line, as anyone who reads ours could start: its
// id beyond any the kernel gives, so that nothing real is ever signalled in its name.
void ShowCopyByAnotherUser(pid_t pid, const std::string& cmdline, const std::string& user) {
    const pid_t copy = 5'000'000 + pid;
    std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    stat.replace(0, stat.find(' '), std::to_string(copy));
    std::string status = Read("/proc/" + std::to_string(pid) + "/status");
    const auto uid = status.find("\nUid:");
    status.replace(uid + 1, status.find('\n', uid + 1) - uid - 1, "Uid:\t" + user + "\t" + user + "\t" + user + "\t" + user);
    const fs::path staging = g_root / "proc" / (".copy-" + std::to_string(copy));
    fs::create_directories(staging);
    Write(staging / "stat", stat);
    Write(staging / "comm", Read("/proc/" + std::to_string(pid) + "/comm"));
    Write(staging / "status", status);
    Write(staging / "cmdline", cmdline);
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), staging / "exe");
    fs::rename(staging, g_root / "proc" / std::to_string(copy));
    Event("copied by " + user + " as " + std::to_string(copy));
}

void HideProcess(pid_t pid) {
    const fs::path dir = g_root / "proc" / std::to_string(pid);
    Overwrite(dir / "stat", "");
    fs::remove_all(dir);
}

struct Link {
    std::string interface = "ppp0";
    std::string linkname;
    bool redial = false;
    int hangupStatus = 16;  // the modem hung up

    fs::path Interface() const { return g_root / "sys/class/net" / interface; }

    void WritePidFiles(pid_t pid) const {
        Overwrite(g_root / "run" / (interface + ".pid"), std::to_string(pid) + "\n");
        if (!linkname.empty())
            Overwrite(g_root / "run" / ("ppp-" + linkname + ".pid"), std::to_string(pid) + "\n" + interface + "\n");
    }

    void Up(pid_t pid) const {
        const fs::path staging = g_root / "sys/class/net" / (".new-" + interface);
        fs::create_directories(staging / "statistics");
        Write(staging / "operstate", "down\n");
        Write(staging / "flags", "0x1090\n");
        Write(staging / "statistics/rx_bytes", "0\n");
        Write(staging / "statistics/tx_bytes", "0\n");
        fs::rename(staging, Interface());
        WritePidFiles(pid);  // the unit exists: the modem has connected
        Overwrite(Interface() / "flags", "0x1091\n");
        Overwrite(Interface() / "operstate", "unknown\n");  // IP is up
    }

    void Down() const {
        fs::remove(g_root / "run" / (interface + ".pid"));
        if (!linkname.empty()) fs::remove(g_root / "run" / ("ppp-" + linkname + ".pid"));
        for (const char* file : {"operstate", "flags", "statistics/rx_bytes", "statistics/tx_bytes"})
            Overwrite(Interface() / file, "");
        fs::remove_all(Interface());
    }
};

// Until told to end: SIGTERM or SIGINT end it, SIGHUP drops the line, and SIGUSR1 has a
// pppd that stayed to redial connect again.
[[noreturn]] void Serve(const Link* link) {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
    const Link* redialing = nullptr;
    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0) continue;
        if (received == SIGUSR1) {
            if (redialing != nullptr) {
                redialing->Up(getpid());  // a new unit, its pid files written anew
                Event("up again");
                link = std::exchange(redialing, nullptr);
            }
            continue;
        }
        if (received == SIGHUP && link != nullptr) {
            link->Down();
            if (link->redial) {
                Event("redialing");
                redialing = std::exchange(link, nullptr);
                continue;
            }
            Event("hung-up");
            HideProcess(getpid());
            _exit(link->hangupStatus);
        }
        if (received == SIGHUP) continue;
        Event("terminated");
        if (link != nullptr) link->Down();
        HideProcess(getpid());
        _exit(5);
    }
}

[[noreturn]] void Fail(int status) {
    if (!g_record.empty()) Event("exit " + std::to_string(status));
    _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Queued until it is ready for them; a dial's signals must not find it half set up.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const std::vector<int> fdsAtStart = OpenDescriptors();

    const std::string self = argv[0];
    if (!self.ends_with(kSelf)) return 1;
    g_root = self.substr(0, self.size() - kSelf.size());
    const pid_t pid = getpid();
    g_record = g_root / "records" / std::to_string(pid);
    fs::create_directories(g_record);

    const std::vector<std::string> arguments(argv, argv + argc);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    Write(g_record / "argv", Joined(arguments));
    Write(g_record / "env", Joined(environment));
    std::string fdsText;
    for (const int fd : fdsAtStart) fdsText += std::to_string(fd) + " ";
    Write(g_record / "fds", fdsText);

    std::string peer, peerOptions, device, user;
    std::map<std::string, std::string> variables;
    int passwordFd = -1;
    bool updetach = false;
    Link link;
    // The options of the command line, and of the files it names.
    const auto take = [&](const auto& self, const std::vector<std::string>& options) -> void {
        for (std::size_t i = 0; i < options.size(); ++i) {
            const std::string& option = options[i];
            if (option == "persist") continue;  // what it does on a hang-up, its behaviour says
            if (option == "updetach" || option == "nodetach") {
                updetach = option == "updetach";
                continue;
            }
            if (option.starts_with("/dev/")) {
                device = fs::path(option).filename();
                continue;
            }
            if (option.starts_with("nic-")) {  // a PPPoE plugin's network interface
                device = option;
                continue;
            }
            if (i + 1 == options.size()) Fail(2);
            const std::string& value = options[++i];
            if (option == "call") {
                if (value.empty() || value[0] == '/' || value.find("..") != std::string::npos) Fail(2);
                peer = value;
                if (!fs::is_regular_file(g_root / "etc/ppp/peers" / peer)) Fail(2);
                peerOptions = Read(g_root / "etc/ppp/peers" / peer);
            } else if (option == "file") {
                // Read as pppd reads it, once: a pipe can be read only once.
                const int fd = open(value.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) Fail(1);
                std::string text;
                char buffer[512];
                ssize_t n;
                while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
                close(fd);
                Write(g_record / "options", text);
                self(self, PppdOptionsWords(text));
            } else if (option == "passwordfd") {
                // Known only once the entry has loaded the plugin.
                if (peerOptions.find("plugin passwordfd.so") == std::string::npos) Fail(2);
                passwordFd = std::atoi(value.c_str());
            } else if (option == "set") {
                const auto equals = value.find('=');
                if (equals == std::string::npos || equals == 0) Fail(2);
                variables[value.substr(0, equals)] = value.substr(equals + 1);
            } else if (option == "user") {
                user = value;
            } else if (option == "linkname") {
                link.linkname = value;
            } else if (option == "ipparam" || option == "plugin" || option == "pty" || option == "pppol2tp" ||
                       option == "sstp-sock") {
                // Taken, and nothing of this pppd's changes for them.
            } else if (option == "maxfail") {
                if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) Fail(2);
            } else {
                Fail(2);
            }
        }
    };
    take(take, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    std::string settings = user.empty() ? "" : "user=" + user + "\n";
    for (const auto& [name, value] : variables) settings.append(name).append("=").append(value).append("\n");
    Write(g_record / "settings", settings);
    if (passwordFd >= 0) {
        std::string password;
        char buffer[512];
        ssize_t n;
        while ((n = read(passwordFd, buffer, sizeof buffer)) > 0) password.append(buffer, static_cast<std::size_t>(n));
        if (n < 0) Fail(1);
        close(passwordFd);
        Write(g_record / "password", password);
    }

    std::string outcome = "up", copiedBy;
    int delayMs = 0;
    const std::string key = !peer.empty() ? peer : !link.linkname.empty() ? link.linkname : !device.empty() ? device : "default";
    std::istringstream behaviour(Read(g_root / "fake-pppd" / key));
    for (std::string line; std::getline(behaviour, line);) {
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "outcome") outcome = value;
        else if (key == "interface") link.interface = value;
        else if (key == "linkname") link.linkname = value;
        else if (key == "on-hangup" && value.starts_with("exit ")) link.hangupStatus = std::atoi(value.c_str() + 5);
        else if (key == "on-hangup") link.redial = value == "redial";
        else if (key == "copied-by") copiedBy = value;
        else if (key == "delay") delayMs = std::atoi(value.c_str());
        else if (key == "report" && variables.contains("TELVARIN_REPORT")) Append(variables["TELVARIN_REPORT"], value);
        else if (key == "say") {
            const std::string said = value + "\n";
            if (write(1, said.data(), said.size()) != static_cast<ssize_t>(said.size())) Fail(1);
        }
    }

    const std::string cmdline = Joined(arguments);
    if (outcome.starts_with("exit ")) Fail(std::atoi(outcome.c_str() + 5));
    if (outcome == "vanish") {
        Event("vanished");
        _exit(0);
    }
    ShowProcess(pid, cmdline);
    if (!copiedBy.empty()) ShowCopyByAnotherUser(pid, cmdline, copiedBy);
    if (delayMs > 0) usleep(static_cast<useconds_t>(delayMs) * 1000);
    if (outcome == "hang-hard") {
        signal(SIGTERM, SIG_IGN);
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        Event("dialing, deaf to SIGTERM");
        for (;;) pause();
    }
    if (outcome == "hang") {
        Event("dialing");
        Serve(nullptr);
    }

    link.Up(pid);
    if (updetach) {
        int ready[2];
        if (pipe(ready) != 0) Fail(1);
        const pid_t daemon = fork();
        if (daemon < 0) Fail(1);
        if (daemon == 0) {
            close(ready[1]);
            char ignored;
            (void)!read(ready[0], &ignored, 1);  // until the parent has gone
            close(ready[0]);
            Serve(&link);
        }
        // As pppd's parent does before it exits: the pid files name the daemon.
        ShowProcess(daemon, cmdline);
        link.WritePidFiles(daemon);
        Event("up " + std::to_string(daemon));
        HideProcess(pid);
        _exit(0);
    }
    Event("up " + std::to_string(pid));
    Serve(&link);
}
