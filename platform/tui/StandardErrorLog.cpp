#include "tui/StandardErrorLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tuidriver {

namespace {

constexpr char kIdent[] = "telvarin";
// A pipe this large takes a burst while the drainer waits on the system log.
constexpr int kPipeBytes = 1 << 20;
// A line longer than this goes to the system log in pieces.
constexpr std::size_t kLongestLine = 4096;
// How long the way out from a signal waits for the drainer to keep what it is reading.
constexpr int kSignalWaitMs = 500;

// The pieces of a taken standard error. Set before the drainer starts and the descriptor is
// redirected; read from a signal handler, so nothing here allocates or locks.
struct Taken {
    std::atomic<bool> taken{false};
    int terminal = -1;  // standard error as it was
    int pipeRead = -1;
    int stopRead = -1, stopWrite = -1;
    int kept = -1;  // everything written, in order, for the terminal once it is back
    std::atomic<off_t> keptBytes{0};
    // Who reads the pipe: the drainer, between its reads, hands it to a signal's way out.
    std::atomic<int> pipeReader{0};
    std::atomic<pid_t> drainerThread{0};
    std::thread* drainer = nullptr;
};
Taken g_taken;
enum PipeReader : int { kNoOneReads, kDrainerReads, kSignalTookIt };

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Each whole line to the system log; a line's start waits for its end.
class LineLogger {
public:
    void Take(const char* data, std::size_t size) {
        pending_.append(data, size);
        std::size_t start = 0;
        for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
            Log(pending_.data() + start, end - start);
        pending_.erase(0, start);
        while (pending_.size() >= kLongestLine) {
            Log(pending_.data(), kLongestLine);
            pending_.erase(0, kLongestLine);
        }
    }
    void Finish() {
        if (!pending_.empty()) Log(pending_.data(), pending_.size());
        pending_.clear();
    }

private:
    // At the level a service manager gives the lines of a service's standard error.
    static void Log(const char* line, std::size_t size) { syslog(LOG_INFO, "%.*s", static_cast<int>(size), line); }
    std::string pending_;
};

// One read of the pipe, kept at once: the bytes read, 0 when no writer is left, -1 when
// nothing was there; `taken` once a signal's way out has the pipe, which is then never read here.
ssize_t ReadAndKeep(char* buffer, std::size_t size, bool& taken) {
    int none = kNoOneReads;
    if (!g_taken.pipeReader.compare_exchange_strong(none, kDrainerReads)) {
        taken = true;
        return -1;
    }
    const ssize_t n = read(g_taken.pipeRead, buffer, size);
    if (n > 0) {
        WriteAll(g_taken.kept, buffer, static_cast<std::size_t>(n));
        g_taken.keptBytes += static_cast<off_t>(n);
    }
    g_taken.pipeReader = kNoOneReads;
    return n;
}

void Drain() {
    g_taken.drainerThread = gettid();
    LineLogger logger;
    char buffer[8192];
    bool taken = false;
    for (;;) {
        pollfd fds[2] = {{g_taken.pipeRead, POLLIN, 0}, {g_taken.stopRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // What was written comes before the request to stop.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ReadAndKeep(buffer, sizeof buffer, taken);
            if (taken) return;
            if (n > 0) {
                logger.Take(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) break;  // no writer is left
        }
        if (fds[1].revents) break;
    }
    for (ssize_t n; (n = ReadAndKeep(buffer, sizeof buffer, taken)) > 0;) logger.Take(buffer, static_cast<std::size_t>(n));
    if (!taken) logger.Finish();
}

// Whether standard error writes where standard output does: the driver's terminal.
bool OnTheDriversTerminal() {
    struct stat out {}, err {};
    return isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev;
}

// A file no one else sees, gone with the process: in the temporary folder, else in memory.
int OpenKeptFile() {
    const char* folder = std::getenv("TMPDIR");
    int fd = open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) fd = memfd_create("telvarin-standard-error", MFD_CLOEXEC);
    return fd;
}

void CloseAll() {
    for (int* fd : {&g_taken.terminal, &g_taken.pipeRead, &g_taken.stopRead, &g_taken.stopWrite, &g_taken.kept}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// What was kept, written to standard error: async-signal-safe.
void ShowKept(off_t bytes) {
    char buffer[4096];
    for (off_t at = 0; at < bytes;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(bytes - at, static_cast<off_t>(sizeof buffer)));
        const ssize_t n = pread(g_taken.kept, buffer, want, at);
        if (n <= 0) return;
        WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

void SleepMs(long ms) {
    timespec pause{0, ms * 1'000'000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

void TakeStandardError() {
    if (g_taken.taken || !OnTheDriversTerminal()) return;
    int pipeFds[2], stopFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    if (pipe2(stopFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    g_taken.pipeRead = pipeFds[0];
    g_taken.stopRead = stopFds[0];
    g_taken.stopWrite = stopFds[1];
    fcntl(g_taken.pipeRead, F_SETFL, O_NONBLOCK);
    fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeBytes);  // the system's largest may be smaller: then its own
    g_taken.kept = OpenKeptFile();
    g_taken.terminal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (g_taken.kept < 0 || g_taken.terminal < 0) {
        close(pipeFds[1]);
        CloseAll();
        return;
    }
    openlog(kIdent, LOG_PID, LOG_USER);
    // The signals that end the program are the main thread's to take, never the drainer's.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        g_taken.drainer = new std::thread(Drain);
    } catch (const std::system_error&) {
        g_taken.drainer = nullptr;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!g_taken.drainer) {
        close(pipeFds[1]);
        CloseAll();
        return;
    }
    std::fflush(stderr);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[1]);
    g_taken.taken = true;
}

void GiveBackStandardError(bool showWhatWasWritten) {
    if (!g_taken.taken.exchange(false)) return;
    std::fflush(stderr);
    dup2(g_taken.terminal, STDERR_FILENO);
    WriteAll(g_taken.stopWrite, "x", 1);
    g_taken.drainer->join();
    delete g_taken.drainer;
    g_taken.drainer = nullptr;
    if (showWhatWasWritten) ShowKept(g_taken.keptBytes);
    CloseAll();
}

void GiveBackStandardErrorFromSignal() {
    if (!g_taken.taken.exchange(false)) return;
    dup2(g_taken.terminal, STDERR_FILENO);
    WriteAll(g_taken.stopWrite, "x", 1);
    // The pipe, once the drainer has kept what it is reading; a signal on the drainer's own
    // thread, or a drainer that does not let go, is not waited for.
    if (gettid() != g_taken.drainerThread) {
        for (int waited = 0; waited < kSignalWaitMs; ++waited) {
            int none = kNoOneReads;
            if (g_taken.pipeReader.compare_exchange_strong(none, kSignalTookIt)) break;
            SleepMs(1);
        }
    }
    ShowKept(g_taken.keptBytes);
    char buffer[4096];
    for (ssize_t n; (n = read(g_taken.pipeRead, buffer, sizeof buffer)) > 0;) WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
}

}  // namespace tuidriver
