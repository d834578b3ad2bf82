// The signals that ask the program to end, turned into the quit message. The handler only
// notes the signal and writes a byte to a pipe, which is all a handler may safely do; the
// core takes it at its next turn of the message loop.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "win/signals.h"
#include "win/win32.h"

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_wakePipe[2] = {-1, -1};
std::atomic<int> g_cameSignal{0};   // the first that came, until StopEndingOnSignals
std::atomic<int> g_endingSignal{0}; // the one the quit message was posted for
struct sigaction g_previous[NSIG];

// Notes the signal and wakes a driver's wait; false when one had come already.
bool NoteSignal(int sig) {
    int expected = 0;
    if (!g_cameSignal.compare_exchange_strong(expected, sig)) return false;
    const int savedErrno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(g_wakePipe[1], &byte, 1);
    errno = savedErrno;
    return true;
}

void OnEndingSignal(int sig) {
    if (NoteSignal(sig)) return;
    // Asked again: whoever asks twice wants it now. The previous handler runs once this one
    // returns, since the signal is held back while its handler runs.
    sigaction(sig, &g_previous[sig], nullptr);
    raise(sig);
}

}  // namespace

namespace win {

void EndOnSignals() {
    if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    for (const int sig : kEndingSignals) {
        sigaction(sig, nullptr, &g_previous[sig]);
        // Ignored by whoever started us (nohup ignores SIGHUP): it stays ignored.
        if (g_previous[sig].sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
}

void StopEndingOnSignals() {
    if (g_wakePipe[0] < 0) return;
    for (const int sig : kEndingSignals) sigaction(sig, &g_previous[sig], nullptr);
    close(g_wakePipe[0]);
    close(g_wakePipe[1]);
    g_wakePipe[0] = g_wakePipe[1] = -1;
    g_cameSignal = 0;
    g_endingSignal = 0;
}

int SignalWakeFd() { return g_wakePipe[0]; }

int EndingSignal() { return g_endingSignal; }

void EndAsOnSignal(int sig) { NoteSignal(sig); }

namespace core {

bool SignalPending() { return g_cameSignal != 0 && g_endingSignal == 0; }

bool TakeSignal() {
    if (!SignalPending()) return false;
    char drained[16];
    while (read(g_wakePipe[0], drained, sizeof drained) > 0) {
    }
    g_endingSignal = g_cameSignal.load();
    PostQuitMessage(128 + g_endingSignal);
    return true;
}

}  // namespace core

}  // namespace win
