#include "ras/pppd/PppdProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "ras/UniqueFd.h"
#include "ras/pppd/PppdService.h"

namespace ras {
namespace {

using Clock = std::chrono::steady_clock;

// Through syscall(2): Debian 12's <sys/pidfd.h> declares its wrappers for C alone.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int pidfd, int signal) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

constexpr char kPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
// Above the descriptors the child's file actions place, so none of them lands on another.
constexpr int kFirstFreeFd = 10;

// A pipe holding `text`, its writing end already closed: a dial's inputs are far shorter
// than a pipe's buffer, so they are all there before pppd starts.
UniqueFd InputPipe(std::string_view text) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    UniqueFd readEnd(ends[0]);
    const UniqueFd writeEnd(ends[1]);
    while (!text.empty()) {
        const ssize_t n = write(writeEnd.Get(), text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return UniqueFd(fcntl(readEnd.Get(), F_DUPFD_CLOEXEC, kFirstFreeFd));
}

enum class Waited { Ended, TimedOut, Interrupted };

// Keeps what the process writes on `output` until it ends, `deadline` passes or `ending`
// (when not -1) is readable. What is left in the pipe then is kept too, without waiting for
// its end: a process the program started may hold it open long after.
Waited WaitEnd(int pidfd, int output, std::string& said, Clock::time_point deadline, int ending = -1) {
    const auto keep = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;  // its end, or nothing more for now
            said.append(buffer, static_cast<std::size_t>(n));
            if (said.size() > kPppdSaidKept) said.erase(0, said.size() - kPppdSaidKept);
        }
    };
    bool outputOpen = output >= 0;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A closed output is left out by a negative descriptor, which poll passes over.
        pollfd watch[3] = {{.fd = pidfd, .events = POLLIN, .revents = 0},
                           {.fd = outputOpen ? output : -1, .events = POLLIN, .revents = 0},
                           {.fd = ending, .events = POLLIN, .revents = 0}};
        const int ready = poll(watch, 3, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Waited::TimedOut;
        if (outputOpen && watch[1].revents != 0 && keep()) outputOpen = false;
        if (watch[0].revents != 0) {
            if (outputOpen) keep();
            return Waited::Ended;
        }
        if (watch[2].revents != 0) return Waited::Interrupted;
    }
}

PppdRun Reap(pid_t pid, PppdRun::End end) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (end == PppdRun::End::TimedOut || end == PppdRun::End::Ended) return {end, 0, {}};
    if (WIFEXITED(status)) return {PppdRun::End::Exited, WEXITSTATUS(status), {}};
    return {PppdRun::End::Killed, WIFSIGNALED(status) ? WTERMSIG(status) : 0, {}};
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

PppdRun RunPppd(const std::vector<std::string>& command, const std::vector<std::string>& inputs,
                std::chrono::milliseconds limit, std::chrono::milliseconds grace, int ending) {
    if (ending >= 0) {
        pollfd already{.fd = ending, .events = POLLIN, .revents = 0};
        if (poll(&already, 1, 0) > 0) return {PppdRun::End::Ended, 0, {}};
    }
    std::vector<UniqueFd> pipes;
    for (const std::string& input : inputs) {
        pipes.push_back(InputPipe(input));
        if (!pipes.back()) return {PppdRun::End::NotStarted, errno, {}};
    }

    // What it writes, read as it comes so that it never waits on a full pipe.
    int outputEnds[2];
    if (pipe2(outputEnds, O_CLOEXEC | O_NONBLOCK) != 0) return {PppdRun::End::NotStarted, errno, {}};
    const UniqueFd output(outputEnds[0]);
    UniqueFd outputWriteEnd;
    {
        const UniqueFd lowWriteEnd(outputEnds[1]);
        outputWriteEnd = UniqueFd(fcntl(lowWriteEnd.Get(), F_DUPFD_CLOEXEC, kFirstFreeFd));
        if (!outputWriteEnd) return {PppdRun::End::NotStarted, errno, {}};
    }
    // Blocking on its side, as a program expects of its output.
    fcntl(outputWriteEnd.Get(), F_SETFL, 0);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, outputWriteEnd.Get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, outputWriteEnd.Get(), 2);
    int fd = kFirstInputFd;
    for (const UniqueFd& pipe : pipes) posix_spawn_file_actions_adddup2(&setup.actions, pipe.Get(), fd++);
    // Whatever else is open here, ours or a library's, close-on-exec or not, stays here.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, fd);

    // The defaults for what the program may ignore or block, and a group of pppd's own, so
    // that a terminal's Ctrl+C meant for us does not end the dial.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, signal);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setpgroup(&setup.attributes, 0);

    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>(kPath), nullptr};

    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp);
    pipes.clear();
    outputWriteEnd = UniqueFd();
    if (failed != 0) return {PppdRun::End::NotStarted, failed, {}};

    const UniqueFd pidfd(PidfdOpen(pid));
    if (!pidfd) {
        const int why = errno;
        kill(pid, SIGKILL);  // our own child, not yet reaped: the id is still its own
        Reap(pid, PppdRun::End::Killed);
        return {PppdRun::End::NotStarted, why, {}};
    }
    std::string said;
    const auto reap = [&](PppdRun::End end) {
        PppdRun run = Reap(pid, end);
        run.said = std::move(said);
        return run;
    };
    const Waited waited = WaitEnd(pidfd.Get(), output.Get(), said, Clock::now() + limit, ending);
    if (waited == Waited::Ended) return reap(PppdRun::End::Exited);

    // As a hang-up ends a link: pppd ends its connect script and tells the peer.
    PidfdSignal(pidfd.Get(), SIGTERM);
    if (WaitEnd(pidfd.Get(), output.Get(), said, Clock::now() + grace) != Waited::Ended) PidfdSignal(pidfd.Get(), SIGKILL);
    return reap(waited == Waited::Interrupted ? PppdRun::End::Ended : PppdRun::End::TimedOut);
}

void AdoptOrphans() {
    static std::once_flag once;
    std::call_once(once, [] { prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

std::optional<PppdRun> ReapEndedChild(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0) break;
        if (errno != EINTR) return PppdRun{PppdRun::End::NotStarted, errno, {}};
    }
    if (info.si_pid == 0) return std::nullopt;  // still running
    if (info.si_code == CLD_EXITED) return PppdRun{PppdRun::End::Exited, info.si_status, {}};
    return PppdRun{PppdRun::End::Killed, info.si_status, {}};
}

int SignalIfStill(pid_t pid, const std::function<bool()>& stillTheSame, int signal) {
    const UniqueFd pidfd(PidfdOpen(pid));
    if (!pidfd) return errno == EPERM ? EPERM : ESRCH;
    // Checked once the process is held: whatever the id names from now on, the signal goes
    // to the process held, or nowhere once it has ended.
    if (!stillTheSame()) return ESRCH;
    if (PidfdSignal(pidfd.Get(), signal) == 0) return 0;
    return errno == EPERM ? EPERM : ESRCH;
}

}  // namespace ras
