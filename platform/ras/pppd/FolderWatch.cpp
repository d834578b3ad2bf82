/*
 * Decides whether a folder needs listing again. The first MayHaveChanged tries to set up an
 * inotify watch, whose queue then gives the answer; if that fails, the folder's modification time
 * is compared with the one Listed saved, and the watch is not tried again. Doubt is answered with
 * yes.
 */
#include "ras/pppd/FolderWatch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <utility>

#include "debug/DebugChannels.h"

namespace ras {
namespace {

// A directory changed this recently may change again within the same tick of its clock.
constexpr auto kRecentChange = std::chrono::seconds(1);

std::chrono::nanoseconds ModifiedOf(const struct stat& st) {
    return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
}

}  // namespace

bool FolderWatch::MayHaveChanged() {
    if (!watch_ && !watchFailed_) {
        UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                           IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (watch && inotify_add_watch(watch.Get(), folder_.c_str(), kChanges) >= 0) {
            watch_ = std::move(watch);
            watchNew_ = true;  // what came before the watch is not known
            DEBUG_SAY(Pppd, "folder watch: watching %s", folder_.c_str());
        } else {
            watchFailed_ = true;
            DEBUG_SAY(Pppd, "folder watch: %s cannot be watched; its time of change is asked instead", folder_.c_str());
        }
    }
    // The pending request is joined in after the check, so the queue is drained even when the
    // answer is already yes.
    const bool startedOver = std::exchange(startOver_, false);
    return (watch_ ? WatchSaysChanged() : TimeSaysChanged()) || startedOver;
}

bool FolderWatch::WatchSaysChanged() {
    const bool fresh = std::exchange(watchNew_, false);
    const FolderNews news = DrainFolderWatch(watch_.Get(), [&](std::string_view name) { return name.ends_with(suffix_); });
    if (news.gone) {
        DEBUG_SAY(Pppd, "folder watch: %s gone or moved; watched anew", folder_.c_str());
        // With no watch left, the next call sets up a new one, and watchNew_ makes that look
        // report a change as well.
        watch_ = UniqueFd();
    }
    if (news.lost) DEBUG_SAY(Pppd, "folder watch: %s queue overflowed or left unread; taken as a change", folder_.c_str());
    if (news.named) DEBUG_SAY(Pppd, "folder watch: a *%s in %s changed", suffix_.c_str(), folder_.c_str());
    return fresh || news.gone || news.lost || news.named;
}

bool FolderWatch::TimeSaysChanged() {
    if (!directory_) directory_ = UniqueFd(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!directory_ || fstat(directory_.Get(), &st) != 0) return true;
    const auto modified = ModifiedOf(st);
    // A folder modified 0.7 seconds ago counts as changed even if `seen_` is equal, as a second
    // change could carry the same time.
    const bool recent = std::chrono::system_clock::now().time_since_epoch() - modified < kRecentChange;
    return recent || !seen_ || *seen_ != modified;
}

void FolderWatch::Listed() {
    struct stat st {};
    // Under a working watch directory_ was never opened, unless times were in use, so this does
    // nothing.
    if (directory_ && fstat(directory_.Get(), &st) == 0) seen_ = ModifiedOf(st);
}

void FolderWatch::StartOver() {
    startOver_ = true;
    seen_.reset();
}

}  // namespace ras
