#include "ras/pppd/ProgramRunWatch.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "debug/DebugChannels.h"
#include "ras/pppd/FolderWatch.h"

namespace ras {
namespace {

// Any user may make such a group (Linux 5.13 and later) for a file they may read, if it
// names files by handle and marks inodes alone.
UniqueFd WatchRunsAlone(const std::filesystem::path& program) {
    UniqueFd watch(fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_FID | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC));
    constexpr std::uint64_t kRunOrReplaced = FAN_OPEN_EXEC | FAN_ATTRIB | FAN_DELETE_SELF | FAN_MOVE_SELF;
    if (!watch || fanotify_mark(watch.Get(), FAN_MARK_ADD, kRunOrReplaced, AT_FDCWD, program.c_str()) != 0) return {};
    return watch;
}

// The kernel opens the file for each run. A file replaced or removed changes its count of
// links first.
UniqueFd WatchOpens(const std::filesystem::path& program) {
    UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    constexpr std::uint32_t kOpenedOrReplaced = IN_OPEN | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    if (!watch || inotify_add_watch(watch.Get(), program.c_str(), kOpenedOrReplaced) < 0) return {};
    return watch;
}

struct News {
    bool run = false;
    bool gone = false;
};

News ReadRunsAlone(int watch) {
    News news;
    char buffer[4096];
    const ssize_t n = read(watch, buffer, sizeof buffer);
    if (n <= 0) return news;
    // An event names the file by a handle of at most MAX_HANDLE_SZ bytes: room for less
    // than that, and more may wait in the queue.
    constexpr std::size_t kLongestEvent = 256;
    news.run = sizeof buffer - static_cast<std::size_t>(n) < kLongestEvent;
    // Events follow one another at their lengths, which keep no alignment: each is copied out.
    for (std::size_t at = 0; at + sizeof(fanotify_event_metadata) <= static_cast<std::size_t>(n);) {
        fanotify_event_metadata event;
        std::memcpy(&event, buffer + at, sizeof event);
        if (event.event_len < sizeof event) break;
        if (event.fd >= 0) close(event.fd);
        if (event.mask & (FAN_Q_OVERFLOW | FAN_OPEN_EXEC)) news.run = true;
        if (event.mask & (FAN_ATTRIB | FAN_DELETE_SELF | FAN_MOVE_SELF)) news.gone = true;
        at += event.event_len;
    }
    return news;
}

// A watch of the file itself: its events name no file, and each is news. A file replaced
// is watched anew at the look its news brings, which finds another file there.
News ReadOpens(int watch) {
    const FolderNews news = DrainFolderWatch(watch, [](std::string_view) { return true; });
    return {.run = news.named || news.lost, .gone = news.gone};
}

}  // namespace

void ProgramRunWatch::Watch(const std::filesystem::path& program, dev_t device, ino_t inode) {
    if (Watches(device, inode)) return;
    Stop();
    watch_ = WatchRunsAlone(program);
    runsAlone_ = static_cast<bool>(watch_);
    if (!watch_) watch_ = WatchOpens(program);
    device_ = device;
    inode_ = inode;
    DEBUG_SAY(Pppd, "program watch: %s %s", program.c_str(),
              runsAlone_ ? "watched for runs (fanotify)" : watch_ ? "watched for opens (inotify)" : "cannot be watched");
}

void ProgramRunWatch::Stop() { watch_ = UniqueFd(); }

bool ProgramRunWatch::WasRun() {
    if (!watch_) return false;
    const News news = runsAlone_ ? ReadRunsAlone(watch_.Get()) : ReadOpens(watch_.Get());
    if (news.run) DEBUG_SAY(Pppd, "program watch: pppd run, opened, or more than one read takes");
    if (news.gone) {
        DEBUG_SAY(Pppd, "program watch: the program was replaced, changed or removed; watched anew at the next scan");
        Stop();
    }
    return news.run || news.gone;
}

}  // namespace ras
