// Running pppd for a dial, and signalling a pppd that runs. Processes are named by pidfds
// (Linux 5.3 and later), so a process id reused meanwhile is never signalled in its place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ras {

struct PppdRun {
    enum class End { Exited, Killed, TimedOut, Ended, NotStarted };
    End end = End::NotStarted;
    int value = 0;  // the exit status, the signal, or the reason it did not start (an errno)
    std::string said;  // the end of what it wrote on 1 and 2, where pppd logs until it detaches
};

// How much of what pppd writes is kept: its last lines tell why it ended.
constexpr std::size_t kPppdSaidKept = std::size_t{16} * 1024;

// Runs `command` (the program first) with no shell, each of `inputs` on a pipe of its own at
// kFirstInputFd and the descriptors after it, /dev/null on 0, a pipe of ours on 1 and 2, no other descriptor,
// the default signal dispositions, a process group of its own and nothing in its environment
// but PATH. Waits until it exits; after `limit` it is asked to end, and killed `grace` later.
// Once `ending` (when not -1) is readable, it is asked to end at once, the same way, and the
// run ends as Ended; readable from the start, nothing is run.
PppdRun RunPppd(const std::vector<std::string>& command, const std::vector<std::string>& inputs,
                std::chrono::milliseconds limit, std::chrono::milliseconds grace, int ending = -1);

// Makes this process the parent of the processes its children leave behind, once: the pppd
// a dial leaves running when it detaches is then ours, and so is its exit status.
void AdoptOrphans();

// The end of `pid`, reaped, once it is a child of ours that has ended; Exited or Killed.
// NotStarted (ECHILD) when it is no child of ours; nothing while it runs.
std::optional<PppdRun> ReapEndedChild(pid_t pid);

// Sends `signal` to `pid` if, once the process is held, `stillTheSame` still accepts it.
// 0 when sent; else ESRCH (gone, or another process now) or EPERM.
int SignalIfStill(pid_t pid, const std::function<bool()>& stillTheSame, int signal);

}  // namespace ras
