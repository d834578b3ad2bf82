#include "ras/pppd/PppdTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/ppp-ioctl.h>
#include <linux/ppp_defs.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "ras/pppd/PppdOptionWords.h"

namespace ras {
namespace {

constexpr std::string_view kReportSetting = "TELVARIN_REPORT=";

constexpr std::string_view kPppoe = "PPPoE";
// The plugins other than PPPoE's that carry the link, and what they carry it over.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kCarrierPlugins = {{
    {"pppol2tp.so", "L2TP"},
    {"pptp.so", "PPTP"},
    {"sstp-pppd-plugin.so", "SSTP"},
}};
// The programs that carry it on a pty, by what they are better known as.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCarrierPrograms = {{
    {"pptp", "PPTP"},
    {"sstpc", "SSTP"},
}};

// Non-blocking, so that a pipe or a terminal where a file belongs cannot stop the caller.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Reads from the start until the end or a short read: a file, a kernel attribute and a
// process's stat all give what they hold at once.
std::optional<std::string> ReadFrom(int fd, std::size_t largest) {
    // One byte more than allowed, so that too long a file is told from one that just fits: with a
    // limit of 1024, a file of 1024 bytes is returned, while one of 1025 fills the buffer and is
    // refused, not cut short.
    std::string text(largest + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        // Reading at an explicit offset leaves the descriptor's own position alone, so a file kept
        // open gives its text from the start each time. A pipe has no offsets, so it fails here.
        const ssize_t n = pread(fd, text.data() + size, text.size() - size, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        size += static_cast<std::size_t>(n);
        if (n == 0 || size < text.size()) break;
    }
    if (size > largest) return std::nullopt;
    text.resize(size);
    return text;
}

// The whole text must be the number: "12" passes, while "", "12 ", "+12" and a value too large for
// the type give nothing.
template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// unique_ptr skips its deleter for a null pointer, so closedir is never given one.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

Directory OpenDirectory(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    // Once fdopendir succeeds the stream owns the descriptor and closedir ends both; only after a
    // failure must it be closed here.
    if (dir == nullptr) close(fd);
    return Directory(dir);
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t largest) {
    const UniqueFd fd(open(path.c_str(), kReadFlags));
    if (!fd) return std::nullopt;
    return ReadFrom(fd.Get(), largest);
}

// Unlike ReadSmallFile, takes an empty text for a failure, so that Read opens the path afresh
// instead of reporting nothing from a stale descriptor.
std::optional<std::string> KeptFile::ReadOpen(std::size_t largest) const {
    if (!fd_) return std::nullopt;
    auto text = ReadFrom(fd_.Get(), largest);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// Opens the path at the first call, and again, once a call at most, when the open file no longer
// gives any text. While the old descriptor still reads, a new file put at the same path is not
// noticed.
std::optional<std::string> KeptFile::Read(std::size_t largest) {
    if (auto text = ReadOpen(largest)) return text;
    fd_ = UniqueFd(open(path_.c_str(), kReadFlags));
    return ReadOpen(largest);
}

// Asks the open descriptor, not the path, so the time belongs to the same file that was last read.
// There is none before Read has opened it.
std::optional<std::chrono::system_clock::time_point> KeptFile::Modified() const {
    struct stat st {};
    if (!fd_ || fstat(fd_.Get(), &st) != 0) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::vector<pid_t> ListProcesses(const std::filesystem::path& proc) {
    std::vector<pid_t> pids;
    const Directory dir = OpenDirectory(proc);
    if (!dir) return pids;
    while (const dirent* entry = readdir(dir.get())) {
        // Passes over "self", "sys" and the like cheaply; a name such as "12x" gets through here
        // but ParseNumber refuses it.
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if (const auto pid = ParseNumber<pid_t>(entry->d_name)) pids.push_back(*pid);
    }
    return pids;
}

bool NamedPppd(int proc, pid_t pid) {
    // Every process's, every few seconds: "PID/comm", the name alone, which the kernel writes
    // for a third less than the stat line it takes from the whole process; the number
    // written without printf.
    char name[24];
    // An int takes at most 11 characters, sign included, so the conversion cannot fail, and
    // "/comm" with its null still fits in the 24.
    char* const end = std::to_chars(name, name + 12, static_cast<int>(pid)).ptr;
    std::memcpy(end, "/comm", sizeof "/comm");
    const UniqueFd fd(openat(proc, name, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    // The name, at most fifteen bytes, and a newline.
    char comm[16];
    ssize_t n = 0;
    while ((n = read(fd.Get(), comm, sizeof comm)) < 0 && errno == EINTR) {
    }
    // Comparing with the newline makes the match exact: "pppd2\n" is no pppd.
    return n > 0 && std::string_view(comm, static_cast<std::size_t>(n)) == "pppd\n";
}

std::optional<ProcessStat> ParseProcessStat(std::string_view stat, pid_t pid) {
    // "PID (COMMAND) STATE PPID ...": the command may hold spaces and parentheses itself, so
    // it ends at the last ')'.
    const auto open = stat.find(" (");
    // For "42 (a) b) S 1 ..." the command is "a) b" and the rest starts at "S".
    const auto close = stat.rfind(") ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        stat.substr(0, open) != std::to_string(pid)) {
        return std::nullopt;
    }
    std::string_view rest = stat.substr(close + 2);
    // A zombie has ended; only its parent has yet to learn it.
    if (rest.empty() || rest[0] == 'Z' || rest[0] == 'X') return std::nullopt;
    // The start time is the 22nd field, the 20th after the command.
    for (int field = 0; field < 19; ++field) {
        // The rest starts at the third field, the state, so 19 steps lead to the 22nd.
        const auto space = rest.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(space + 1);
    }
    const auto startTime = ParseNumber<std::uint64_t>(rest.substr(0, rest.find(' ')));
    if (!startTime) return std::nullopt;
    return ProcessStat{.command = std::string(stat.substr(open + 2, close - open - 2)), .startTime = *startTime};
}

std::optional<ProcessStat> ReadProcessStat(const std::filesystem::path& proc, pid_t pid) {
    const auto text = ReadSmallFile(proc / std::to_string(pid) / "stat", 1024);
    return text ? ParseProcessStat(*text, pid) : std::nullopt;
}

std::optional<ProcessCredentials> ParseProcessStatus(std::string_view status) {
    // "Uid:\tREAL\tEFFECTIVE\tSAVED\tFS", "Gid:" likewise, "Groups:\tG G ...".
    const auto numbers = [&](std::string_view key) -> std::optional<std::vector<std::uint32_t>> {
        // A key counts only at the start of a line, so the same letters within another line's
        // value are not taken for it. The match includes the newline, which is stepped over below.
        std::size_t at = status.starts_with(key) ? 0 : status.find("\n" + std::string(key));
        if (at == std::string_view::npos) return std::nullopt;
        if (at != 0) ++at;
        std::string_view line = FirstLine(status.substr(at + key.size()));
        std::vector<std::uint32_t> values;
        while (!line.empty()) {
            const auto start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const auto end = std::min(line.find_first_of(" \t"), line.size());
            const auto value = ParseNumber<std::uint32_t>(line.substr(0, end));
            if (!value) return std::nullopt;
            values.push_back(*value);
            line.remove_prefix(end);
        }
        return values;
    };
    const auto users = numbers("Uid:");
    const auto groups = numbers("Gid:");
    const auto supplementary = numbers("Groups:");
    // Both the real and the effective id are needed. From "Uid:\t1000\t0\t0\t0" come real user
    // 1000 and effective user 0, as for a setuid root program started by user 1000.
    if (!users || users->size() < 2 || !groups || groups->size() < 2) return std::nullopt;
    ProcessCredentials credentials{.realUser = (*users)[0], .effectiveUser = (*users)[1], .groups = {}};
    // All the ids of the "Gid:" line come first, then the supplementary ones; duplicates stay, and
    // a missing "Groups:" line is no failure.
    credentials.groups.assign(groups->begin(), groups->end());
    if (supplementary) credentials.groups.insert(credentials.groups.end(), supplementary->begin(), supplementary->end());
    return credentials;
}

std::optional<ProcessCredentials> ReadProcessCredentials(const std::filesystem::path& proc, pid_t pid) {
    const auto text = ReadSmallFile(proc / std::to_string(pid) / "status", 65536);
    return text ? ParseProcessStatus(*text) : std::nullopt;
}

// Each argument ends with a null, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept,
// and the last null adds none.
std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    while (!text.empty()) {
        const auto end = std::min(text.find('\0'), text.size());
        arguments.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return arguments;
}

std::vector<std::string> ReadCommandLine(const std::filesystem::path& proc, pid_t pid) {
    const auto text = ReadSmallFile(proc / std::to_string(pid) / "cmdline", 65536);
    return text ? SplitCommandLine(*text) : std::vector<std::string>();
}

PppdArguments ReadPppdArguments(const std::vector<std::string>& arguments) {
    PppdArguments result;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option.starts_with("/dev/")) {
            result.tty = std::filesystem::path(option).filename().string();
            continue;
        }
        if (const auto nic = NicInterface(option)) {
            result.nic = *nic;
            continue;
        }
        if (i + 1 == arguments.size()) break;
        const std::string& value = arguments[i + 1];
        if (option == "call") {
            if (result.peer.empty()) result.peer = value;
        } else if (option == "linkname") {
            result.linkname = value;
        } else if (option == "set") {
            if (value.starts_with(kReportSetting)) result.report = value.substr(kReportSetting.size());
        } else if (option == "ipparam") {
            result.ipparam = value;
        } else if (option == "plugin") {
            if (const std::string_view file = PluginFile(value); !file.empty()) result.plugins.emplace_back(file);
        } else if (option == "pty") {
            // A command line for the shell: its first word is the program.
            const std::string_view command = value;
            const auto start = std::min(command.find_first_not_of(" \t"), command.size());
            const auto end = std::min(command.find_first_of(" \t", start), command.size());
            result.pty = std::filesystem::path(command.substr(start, end - start)).filename().string();
        } else if (!TakesValue(option)) {
            continue;
        }
        ++i;  // the value, which is never an option of its own
    }
    return result;
}

std::string DescribeCarrier(const PppdArguments& arguments) {
    for (const std::string& plugin : arguments.plugins) {
        if (IsPppoePlugin(plugin)) return arguments.nic.empty() ? std::string(kPppoe) : std::string(kPppoe) + " " + arguments.nic;
        for (const auto& [file, kind] : kCarrierPlugins)
            if (plugin == file) return std::string(kind);
    }
    if (!arguments.pty.empty()) {
        for (const auto& [program, kind] : kCarrierPrograms)
            if (arguments.pty == program) return std::string(kind);
        return arguments.pty;
    }
    return arguments.tty;
}

std::vector<std::string> ListNames(int directory) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // stays open.
    const int fd = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    // A duplicate shares its position with the original, so without this a second listing would
    // begin where the first ended. For the same reason two listings of one descriptor must not
    // overlap.
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

std::vector<std::string> ListPidFiles(const std::filesystem::path& run) {
    std::vector<std::string> names;
    const Directory dir = OpenDirectory(run);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.starts_with("ppp") && name.ends_with(".pid")) names.emplace_back(name);
    }
    return names;
}

// "ppp0.pid" names its interface itself; "ppp-work.pid" holding "812\nppp0\n" gives pid 812, link
// name "work" and interface "ppp0". With no second line the interface stays empty.
std::optional<PidFile> ParsePidFile(std::string_view name, std::string_view text) {
    if (!name.starts_with("ppp") || !name.ends_with(".pid")) return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - 4);
    const std::string_view first = FirstLine(text);
    const auto pid = ParseNumber<pid_t>(first);
    // Zero and negative numbers mean process groups to kill(), so they never pass as a pid.
    if (!pid || *pid <= 0) return std::nullopt;
    PidFile file{.pid = *pid, .interface = {}, .linkname = {}};
    if (stem.starts_with("ppp-")) {
        file.linkname = std::string(stem.substr(4));
        if (first.size() < text.size()) file.interface = std::string(FirstLine(text.substr(first.size() + 1)));
    } else {
        file.interface = std::string(stem);
    }
    if (!file.interface.empty() && !IsInterfaceName(file.interface)) return std::nullopt;
    return file;
}

// The ppp driver tracks no operational state, so a running ppp interface usually shows "unknown",
// which therefore counts as up.
bool IsUp(std::string_view operstate) {
    operstate = FirstLine(operstate);
    return operstate == "up" || operstate == "unknown";
}

// Holds a name to one path component that fits the kernel's name field with its null. Where char
// is signed, bytes from 0x80 up are negative and so refused as well.
bool IsInterfaceName(std::string_view name) {
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
           std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c <= ' ' || c == 0x7F; });
}

std::optional<std::uint64_t> ParseCounter(std::string_view text) { return ParseNumber<std::uint64_t>(FirstLine(text)); }

std::optional<LinkCompression> ReadDriverCompression(int socket, const std::string& interface) {
    if (socket < 0 || !IsInterfaceName(interface)) return std::nullopt;
    ppp_comp_stats stats{};
    ifreq request{};
    // Copies no terminating null: the zeroed request supplies it, and the check above keeps the
    // name short enough to leave room.
    std::memcpy(request.ifr_name, interface.data(), interface.size());
    request.ifr_data = reinterpret_cast<char*>(&stats);
    if (ioctl(socket, SIOCGPPPCSTATS, &request) != 0) return std::nullopt;
    const auto counters = [](const compstat& s) {
        return CompressionCounters{.uncompressed = s.unc_bytes, .compressed = s.comp_bytes, .incompressible = s.inc_bytes};
    };
    // The driver's "c" half counts the compressor, which handles what is sent, and "d" the
    // decompressor.
    return LinkCompression{.sent = counters(stats.c), .received = counters(stats.d)};
}

// The share saved, rounded down: 1000 bytes that became 300 compressed and 200 incompressible give
// 50. No traffic or no gain gives 0, which also keeps the subtraction from wrapping; 64 bits hold
// the sum and the product by 100.
std::uint32_t CompressionPercent(const CompressionCounters& counters) {
    const std::uint64_t before = counters.uncompressed;
    const std::uint64_t after = std::uint64_t{counters.compressed} + counters.incompressible;
    if (before == 0 || after >= before) return 0;
    return static_cast<std::uint32_t>((before - after) * 100 / before);
}

}  // namespace ras
