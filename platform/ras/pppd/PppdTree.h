// Reading what the kernel and pppd show of the links: processes, pid files, interfaces.
// Every root is a parameter, so the same code reads the machine or a test's tree.
//
// A link's files are read again every second, so they are kept open and read from their
// start: a kernel file read so shows what is true now, and reads fail once its process or
// its interface is gone, even when the id or the name is given to another since. A
// replaced file is read through its path again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ras/UniqueFd.h"
#include "ras/pppd/PppdService.h"

namespace ras {

// The bytes of a small file; nothing when it is missing, unreadable or larger than
// `largest`. A pipe where a file belongs does not block.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t largest = 4096);

class KeptFile {
public:
    KeptFile() = default;
    explicit KeptFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }
    bool IsSet() const { return !path_.empty(); }

    // The whole file, at most `largest` bytes; nothing when it cannot be read or is empty
    // (as a process's files are made by a test's tree once it ends).
    std::optional<std::string> Read(std::size_t largest = 1024);
    // When the file open now was last written.
    std::optional<std::chrono::system_clock::time_point> Modified() const;
    // Forgets the file; the next read opens the path.
    void Reset() { fd_ = UniqueFd(); }

private:
    std::optional<std::string> ReadOpen(std::size_t largest) const;

    std::filesystem::path path_;
    UniqueFd fd_;
};

// The process ids in <proc>, in no particular order.
std::vector<pid_t> ListProcesses(const std::filesystem::path& proc);
// Whether the process's name, as `PID/comm` in the directory `proc` (an open /proc) shows
// it, is pppd: the cheapest look there is, for a scan of every process. Only a first sift:
// its whole stat line still has to say so.
bool NamedPppd(int proc, pid_t pid);

struct ProcessStat {
    std::string command;          // the kernel's name for it, at most 15 bytes
    std::uint64_t startTime = 0;  // clock ticks after boot: with the id, names one process
};

// A running process's stat (not a zombie's); nothing when the text is not one.
std::optional<ProcessStat> ParseProcessStat(std::string_view stat, pid_t pid);
std::optional<ProcessStat> ReadProcessStat(const std::filesystem::path& proc, pid_t pid);

// Who a process runs as, from its status, which every user may read: pppd runs as root for
// whoever started it, and keeps that user as its real one.
struct ProcessCredentials {
    uid_t realUser = 0;
    uid_t effectiveUser = 0;
    std::vector<gid_t> groups;  // the real, effective and supplementary groups
};
std::optional<ProcessCredentials> ParseProcessStatus(std::string_view status);
std::optional<ProcessCredentials> ReadProcessCredentials(const std::filesystem::path& proc, pid_t pid);

// The arguments in a cmdline's bytes, each ended by a NUL (the last one's may be missing).
std::vector<std::string> SplitCommandLine(std::string_view text);
// The arguments from <proc>/PID/cmdline, the program first.
std::vector<std::string> ReadCommandLine(const std::filesystem::path& proc, pid_t pid);

// What a pppd was called with, as far as the service cares.
struct PppdArguments {
    std::string peer;      // `call NAME`
    std::string linkname;  // `linkname NAME`
    std::string report;    // `set TELVARIN_REPORT=PATH`
    std::string ipparam;   // `ipparam TEXT`, which the program that ran pppd chose
    std::vector<std::string> plugins;  // the file name of each `plugin`, in order
    std::string nic;                   // the network interface of `nic-IF`, for a PPPoE plugin
    std::string tty;                   // the file name of a `/dev/...` device
    std::string pty;                   // the file name of the program `pty` runs
};
PppdArguments ReadPppdArguments(const std::vector<std::string>& arguments);

// What a pppd carries its link over, as its plugins, its pty program or its tty say:
// "PPPoE veth0", "L2TP", "PPTP", "SSTP", the pty program, the tty's name; empty when they
// say nothing.
std::string DescribeCarrier(const PppdArguments& arguments);

// A pid file of pppd's: `IF.pid` holds the pid, `ppp-NAME.pid` the pid and the interface.
struct PidFile {
    pid_t pid = 0;
    std::string interface;
    std::string linkname;  // NAME of ppp-NAME.pid
};

// The names of the entries of an open directory, but `.` and `..`.
std::vector<std::string> ListNames(int directory);

// The names in <run> pppd gives its pid files (ppp*.pid).
std::vector<std::string> ListPidFiles(const std::filesystem::path& run);
std::optional<PidFile> ParsePidFile(std::string_view name, std::string_view text);

// Whether an interface's operstate says it is up. The kernel shows "down" for every
// interface that is not up, whatever its driver; the ppp driver reports no state of its own,
// so a ppp link that is up shows "unknown".
bool IsUp(std::string_view operstate);

// A name the kernel could give an interface, and nothing that leads out of <net>.
bool IsInterfaceName(std::string_view name);

std::optional<std::uint64_t> ParseCounter(std::string_view text);

// The ppp driver's compression counters of an interface, asked through `socket`.
std::optional<LinkCompression> ReadDriverCompression(int socket, const std::string& interface);

// The share of the bytes compression saved, in percent: 0 when it is off or saved nothing.
std::uint32_t CompressionPercent(const CompressionCounters& counters);

}  // namespace ras
