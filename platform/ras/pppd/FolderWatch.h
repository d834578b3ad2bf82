// What an inotify watch of one folder has queued, drained in one go at a look.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace ras {

struct FolderNews {
    bool gone = false;   // the folder was removed or moved, or the watch ended: watch anew
    bool lost = false;   // the kernel's queue overflowed: anything may have happened
    bool named = false;  // an event named a file that was asked about
};

// Reads all that the watch `watch` (non-blocking) has queued; `asked(name)` says whether a
// file's name is one asked about. Once the folder is gone, what follows is not read.
template <class Asked>
FolderNews DrainFolderWatch(int watch, Asked asked) {
    FolderNews news;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watch, buffer, sizeof buffer);
        if (n <= 0) return news;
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
    }
}

}  // namespace ras
