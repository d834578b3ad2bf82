// Whether the files of one folder may have changed since the last look: what an inotify
// watch of it has queued, read once at a look, and where the kernel cannot watch it, the
// folder's time of change.
#pragma once

#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ras/UniqueFd.h"

namespace ras {

struct FolderNews {
    bool gone = false;   // the folder was removed or moved, or the watch ended: watch anew
    bool lost = false;   // the kernel's queue overflowed, or more was queued than one read
                         // takes: anything may have happened
    bool named = false;  // an event named a file that was asked about
};

// Reads what the watch `watch` (non-blocking) has queued, once: whoever may change the folder
// can keep the queue from ever emptying, and a look costs one read whatever they do. What a
// read cannot take waits for the next look, and counts as news meanwhile. `asked(name)` says
// whether a file's name is one asked about. Once the folder is gone, what follows is not read.
template <class Asked>
FolderNews DrainFolderWatch(int watch, Asked asked) {
    FolderNews news;
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(watch, buffer, sizeof buffer);
    if (n <= 0) return news;
    // Room left for less than the longest event: the kernel may have kept more back.
    if (sizeof buffer - static_cast<std::size_t>(n) < sizeof(inotify_event) + NAME_MAX + 1) news.lost = true;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            news.gone = true;
            return news;
        }
        if (event->mask & IN_Q_OVERFLOW) news.lost = true;
        if (asked(std::string_view(event->name, strnlen(event->name, event->len)))) news.named = true;
        at += sizeof(inotify_event) + event->len;
    }
    return news;
}

// The watch of a folder's files whose names end in `suffix`. The kernel tells each change as
// it happens; a directory's time of change is too coarse for it (two changes in one tick of
// its clock look like one), and tells nothing of a file written again in place. That time
// is asked only where the kernel cannot watch (no such folder yet, or the user's watches
// are used up).
class FolderWatch {
public:
    FolderWatch(std::filesystem::path folder, std::string suffix) : folder_(std::move(folder)), suffix_(std::move(suffix)) {}

    // Whether such a file may have come, gone or been written again since the last call.
    // Lost events, or the folder itself gone or moved: yes, and the folder is watched anew.
    bool MayHaveChanged();
    // The folder was listed just now: its time of change so far is seen.
    void Listed();
    // What came before this call is not known: the next look says the folder changed.
    void StartOver();

private:
    bool WatchSaysChanged();
    bool TimeSaysChanged();

    std::filesystem::path folder_;
    std::string suffix_;
    UniqueFd watch_;
    bool watchNew_ = false;     // made since the last look
    bool watchFailed_ = false;  // the time of change is asked instead
    bool startOver_ = false;
    UniqueFd directory_;        // opened for its time, once the watch has failed
    std::optional<std::chrono::nanoseconds> seen_;
};

}  // namespace ras
