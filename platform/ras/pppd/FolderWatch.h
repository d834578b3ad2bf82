// What an inotify watch of one folder has queued, read once at a look.
#pragma once

#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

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

}  // namespace ras
