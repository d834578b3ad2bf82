/*
 * Holds one descriptor for the whole process, atomic so threads can share it.
 */
#include "ras/DialEnding.h"

#include <atomic>

namespace ras {
namespace {

std::atomic<int> g_endingFd{-1};

}  // namespace

RAS_EXPORT void EndDialsWhenReadable(int fd) { g_endingFd = fd; }

RAS_EXPORT int DialEndingFd() { return g_endingFd; }

}  // namespace ras
