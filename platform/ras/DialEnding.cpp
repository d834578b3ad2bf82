#include "ras/DialEnding.h"

#include <poll.h>

#include <atomic>

namespace ras {
namespace {

std::atomic<int> g_endingFd{-1};

}  // namespace

RAS_EXPORT void EndDialsWhenReadable(int fd) { g_endingFd = fd; }

RAS_EXPORT int DialEndingFd() { return g_endingFd; }

RAS_EXPORT bool DialsAreEnding() {
    pollfd ending{.fd = g_endingFd, .events = POLLIN, .revents = 0};
    return ending.fd >= 0 && poll(&ending, 1, 0) > 0 && (ending.revents & POLLIN) != 0;
}

}  // namespace ras
