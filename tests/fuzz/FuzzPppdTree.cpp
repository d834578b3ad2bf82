// A whole machine's worth of pppd as the service finds it, made up: each input is written as
// a tree of <run>, <proc>, <sys/class/net>, the phone book and the user's directory, and the
// service lists its links, their states and their counters from it. Nothing may crash or
// hang; every link listed has a name the tree gave it and a state the service documents;
// a link has counters exactly while it is up; a second look sees the same links.
//
// One service serves every input, started over for each as a new one would start, with its
// watches of <run> and of the program kept: the kernel takes some 15 ms to end a watch, which
// would be most of each input's time. So each input's files reach the service through the
// watch as a change of the tree, and the roots themselves stay; only what is in them goes.
//
// Hang-up is left out: it signals the pppd it names, and a made-up <proc> may name any real
// process. Nothing else may signal anything, and a seccomp filter makes sure: every signal
// to another process is stopped before the kernel sends it, and counted as a fault.
//
// The input: records `@@ PATH\n` followed by the file's bytes, up to the next `\n@@ `. PATH
// starts with run, proc, net, peers or state; `..` and empty parts are dropped. `@STATE@` in
// a file stands for the user's directory, so a command line can name a report of ours.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ras/pppd/PppdDialRules.h"
#include "ras/pppd/PppdFacade.h"
#include "ras/pppd/PppdService.h"
#include "text/Cp1251.h"

namespace fs = std::filesystem;

namespace {

// A broken promise names its line: the harness's checks are inlined, out of a debugger's sight.
// (clang 14 has no std::source_location with Debian's libstdc++; its __builtin_LINE serves.)
void Require(bool condition, unsigned line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_pppd_tree: the check on line %u does not hold\n", line);
    std::abort();
}

// No signal leaves the process but to itself.

volatile sig_atomic_t g_signalsStopped = 0;

void OnStoppedSignal(int, siginfo_t*, void*) { g_signalsStopped = g_signalsStopped + 1; }

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif

// Signals to this process itself still go (abort(3) is how a fault is reported); every
// other signal is stopped, and raises SIGSYS here instead.
void StopSignalsToOthers() {
    struct sigaction action {};
    action.sa_sigaction = OnStoppedSignal;
    action.sa_flags = SA_SIGINFO;
    if (sigaction(SIGSYS, &action, nullptr) != 0) std::abort();

    const auto self = static_cast<std::uint32_t>(getpid());
    constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW, kStop = SECCOMP_RET_TRAP;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, kStop),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // To a process named by the first argument: only to this one.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_tgkill, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigqueueinfo, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_tgsigqueueinfo, 1, 0),
        BPF_STMT(BPF_JMP | BPF_JA, 2),
        // The low half of the argument: the kernel takes the id as an int.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 4, 1),
        // A thread's id or a pidfd may name any process: stopped.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_tkill, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kStop),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kStop),
        BPF_STMT(BPF_RET | BPF_K, kAllow),
    };
    const sock_fprog filter{.len = static_cast<unsigned short>(std::size(program)), .filter = program};
    // Unguarded, the target does not run at all.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        std::perror("fuzz_pppd_tree: no seccomp filter to stop signals");
        std::abort();
    }

    // The filter holds: a probe that would send nothing even if it went (signal 0, to init)
    // is stopped and counted.
    syscall(SYS_kill, 1, 0);
    const int stopped = g_signalsStopped;
    g_signalsStopped = 0;
    if (stopped != 1) std::abort();
}

// The tree, made from the input.

void Write(const fs::path& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
}

std::string Replaced(std::string_view text, std::string_view from, const std::string& to) {
    std::string out;
    for (std::size_t at = 0;;) {
        const auto found = text.find(from, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return out;
        out += to;
        at = found + from.size();
    }
}

std::vector<std::string> SplitNul(std::string_view text) {
    std::vector<std::string> words;
    while (!text.empty()) {
        const auto end = std::min(text.find('\0'), text.size());
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return words;
}

constexpr std::size_t kMostFiles = 48;
constexpr std::size_t kMostParts = 6;
constexpr std::size_t kLongestPart = 64;

class Tree {
public:
    Tree() {
        // In memory where the machine has it: the tree is written anew for every input.
        std::error_code error;
        const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string pattern = (base / "telvarin-fuzz-tree-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) std::abort();
        root_ = name.data();
        roots_ = {{"run", root_ / "run"},
                  {"proc", root_ / "proc"},
                  {"net", root_ / "sys/class/net"},
                  {"peers", root_ / "etc/ppp/peers"},
                  {"state", root_ / "state"}};
        // The machine's pppd, as Debian installs it; never run, since nothing here dials.
        program_ = root_ / "usr/sbin/pppd";
        fs::create_directories(program_.parent_path());
        Write(program_, "#!/bin/false\n");
        fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const fs::path& Root(const std::string& name) const { return roots_.at(name); }
    const fs::path& Program() const { return program_; }

    // The files of the input, by the root they are under and the path below it.
    struct File {
        std::string root;
        std::vector<std::string> parts;
        std::string bytes;
    };

    std::vector<File> Make(std::string_view input) {
        std::error_code ignored;
        for (const auto& [name, path] : roots_) {
            fs::create_directories(path, ignored);
            std::vector<fs::path> inside;
            for (const auto& entry : fs::directory_iterator(path, ignored)) inside.push_back(entry.path());
            for (const fs::path& entry : inside) fs::remove_all(entry, ignored);
        }
        fs::permissions(Root("state"), fs::perms::owner_all, fs::perm_options::replace, ignored);

        std::vector<File> files;
        const std::string state = Root("state").string();
        for (auto at = input.find("@@ "); at != std::string_view::npos && files.size() < kMostFiles;) {
            const auto lineEnd = input.find('\n', at);
            if (lineEnd == std::string_view::npos) break;
            const std::string_view path = input.substr(at + 3, lineEnd - at - 3);
            const auto next = input.find("\n@@ ", lineEnd);
            const std::string_view bytes = input.substr(lineEnd + 1, next == std::string_view::npos ? next : next - lineEnd - 1);
            at = next == std::string_view::npos ? next : next + 1;

            File file{.root = {}, .parts = {}, .bytes = Replaced(bytes, "@STATE@", state)};
            for (std::string_view rest = path; !rest.empty();) {
                const auto slash = std::min(rest.find('/'), rest.size());
                const std::string_view part = rest.substr(0, slash);
                rest.remove_prefix(std::min(slash + 1, rest.size()));
                if (part.empty() || part == "." || part == ".." || part.size() > kLongestPart ||
                    part.find('\0') != std::string_view::npos) {
                    continue;
                }
                if (file.root.empty()) file.root = part;
                else file.parts.emplace_back(part);
            }
            if (!roots_.contains(file.root) || file.parts.empty() || file.parts.size() > kMostParts) continue;
            fs::path where = Root(file.root);
            for (const std::string& part : file.parts) where /= part;
            if (!fs::create_directories(where.parent_path(), ignored) && ignored) continue;
            if (fs::is_directory(where, ignored)) continue;
            Write(where, file.bytes);
            files.push_back(std::move(file));
        }
        return files;
    }

private:
    fs::path root_;
    std::map<std::string, fs::path> roots_;
    fs::path program_;
};

Tree& TheTree() {
    [[maybe_unused]] static const bool guarded = (StopSignalsToOthers(), true);
    static Tree tree;  // removed when the run ends
    return tree;
}

// The one service, on the one tree.
ras::PppdFacade& TheService(const Tree& tree) {
    static ras::PppdFacade service(ras::PppdServiceOptions{
        .pppd = tree.Program(),
        .peers = tree.Root("peers"),
        .run = tree.Root("run"),
        .net = tree.Root("net"),
        .proc = tree.Root("proc"),
        .stateDirectory = tree.Root("state"),
        .dialLimit = ras::kPppdDialLimit,
        .endGrace = ras::kPppdEndGrace,
        .compression = [](const std::string&) {
            return ras::LinkCompression{.sent = {1000, 400, 100}, .received = {2000, 500, 0}};
        },
        .now = nullptr,
    });
    return service;
}

// The rates a Linux serial port takes by name: what a phone book's entry may set.
constexpr std::array<std::uint32_t, 24> kSerialSpeeds = {
    300,    600,    1200,   1800,   2400,    4800,    9600,    19200,   38400,   57600,   115200,  230400,
    460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// The last part of a path, as a device or a program is known by.
std::string FileName(std::string_view path) { return fs::path(path).filename().string(); }

// What the tree says could name a link: an argument of a pppd, the file an argument names
// (a tty, or the program of a pty's command line), what carries a link (PPPoE on the
// interface a nic- argument names), a pid file's name or interface, or pppd itself.
std::set<std::string> NamesIn(const std::vector<Tree::File>& files) {
    std::set<std::string> names = {"pppd", "PPPoE", "L2TP", "PPTP", "SSTP"};
    for (const Tree::File& file : files) {
        if (file.root == "proc" && file.parts.size() == 2 && file.parts[1] == "cmdline") {
            for (const std::string& word : SplitNul(file.bytes)) {
                names.insert(word);
                names.insert(FileName(word));
                const auto start = std::min(word.find_first_not_of(" \t"), word.size());
                names.insert(FileName(word.substr(start, word.find_first_of(" \t", start) - start)));
                if (word.starts_with("nic-")) names.insert("PPPoE " + word.substr(4));
            }
        }
        if (file.root == "run" && file.parts.size() == 1) {
            std::string_view name = file.parts[0];
            if (!name.ends_with(".pid")) continue;
            name.remove_suffix(4);
            names.emplace(name);
            if (name.starts_with("ppp-")) names.emplace(name.substr(4));
            const auto newline = file.bytes.find('\n');
            if (newline != std::string::npos) names.insert(file.bytes.substr(newline + 1, file.bytes.find('\n', newline + 1) - newline - 1));
        }
    }
    std::set<std::string> converted;
    for (const std::string& name : names) converted.insert(text::FromUtf8(name));
    return converted;
}

// An Ethernet port's speed as the kernel gives it, in Mb/s, as bit/s held to what the
// counter takes.
std::uint32_t PortSpeed(const std::string& megabits) {
    const long long value = std::strtoll(megabits.c_str(), nullptr, 10);
    constexpr long long kLargest = std::numeric_limits<std::uint32_t>::max();
    if (value <= 0) return 0;
    return static_cast<std::uint32_t>(value > kLargest / 1'000'000 ? kLargest : value * 1'000'000);
}

// A speed comes from the entry's serial rate, from a report in the user's directory, or from
// the speed of a port a PPPoE link may run on.
bool SpeedFromTree(std::uint32_t bps, const std::vector<Tree::File>& files) {
    if (bps == 0 || std::find(kSerialSpeeds.begin(), kSerialSpeeds.end(), bps) != kSerialSpeeds.end()) return true;
    return std::any_of(files.begin(), files.end(), [&](const Tree::File& f) {
        return (f.root == "state" && ras::ReportedSpeed(f.bytes) == bps) ||
               (f.root == "net" && f.parts.size() == 2 && f.parts[1] == "speed" && PortSpeed(f.bytes) == bps);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tree& tree = TheTree();
    const std::vector<Tree::File> files = tree.Make(std::string_view(reinterpret_cast<const char*>(data), size));

    ras::PppdFacade* const service = &TheService(tree);
    service->StartOver();

    const auto links = service->Connections();
    const std::set<std::string> names = NamesIn(files);
    std::set<std::uint32_t> handles;
    for (const auto& link : links) {
        Require(link.handle.value != 0 && handles.insert(link.handle.value).second);
        Require(!link.entryName.empty() && link.entryName.find('\0') == std::string::npos);
        Require(names.contains(link.entryName));

        const auto state = service->State(link.handle);
        Require(state == RASCS_ConnectDevice || state == RASCS_Authenticate || state == RASCS_Connected);
        const auto stats = service->Statistics(link.handle);
        Require(stats.has_value() == (state == RASCS_Connected));
        if (stats) {
            Require(stats->dwSize == sizeof(RAS_STATS));
            Require(stats->dwCompressionRatioOut == 50 && stats->dwCompressionRatioIn == 75);
            Require(SpeedFromTree(stats->dwBps, files));
        }
    }
    // Nothing has changed: the same links under the same handles and names.
    const auto again = service->Connections();
    Require(again.size() == links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
        Require(again[i].handle.value == links[i].handle.value && again[i].entryName == links[i].entryName);
    // A handle never given names nothing.
    Require(!service->State(HRASCONN(nullptr)) && !service->Statistics(HRASCONN(nullptr)));
    Require(g_signalsStopped == 0);
    return 0;
}
