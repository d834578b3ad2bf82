// A watch of a folder that others may keep busy: each look reads the kernel's queue once;
// where the kernel cannot watch it, the folder's time of change stands in.
#include <gtest/gtest.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>

#include "LineTestSupport.h"
#include "ras/UniqueFd.h"
#include "ras/pppd/FolderWatch.h"

namespace {

bool Readable(int fd) {
    pollfd queued{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&queued, 1, 0) > 0;
}

// More news than one read takes: a look says that anything may have happened and leaves the
// rest queued; the look that takes the last of it says what it names, and no more.
TEST(FolderWatch, ALookReadsTheQueueOnceAndCountsWhatItLeavesAsNews) {
    TemporaryDirectory folder;
    const ras::UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(inotify_add_watch(watch.Get(), folder.Path().c_str(), IN_CREATE), 0);
    constexpr int kFiles = 1000;
    for (int i = 0; i < kFiles; ++i) WriteBytes(folder.Path() / ("file-" + std::to_string(i)), "");

    const auto last = [](std::string_view name) { return name == "file-" + std::to_string(kFiles - 1); };
    const ras::FolderNews first = ras::DrainFolderWatch(watch.Get(), last);
    EXPECT_TRUE(first.lost);
    EXPECT_FALSE(first.named);
    EXPECT_TRUE(Readable(watch.Get()));

    int looks = 1;
    ras::FolderNews news;
    while (Readable(watch.Get()) && looks < kFiles) {
        news = ras::DrainFolderWatch(watch.Get(), last);
        ++looks;
    }
    EXPECT_GT(looks, 2);
    EXPECT_TRUE(news.named);
    EXPECT_FALSE(news.lost);
    EXPECT_FALSE(news.gone);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A time of change long past, unlike any a change now gives.
void SetChangedLongAgo(const fs::path& folder, time_t hours) {
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = time(nullptr) - hours * 3600, .tv_nsec = 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// Watched: what came before the watch is news, then only the files asked about; the folder
// gone is news, as is everything once it cannot be watched or read.
TEST(FolderWatch, TellsTheFilesAskedAboutAndTheFolderGone) {
    TemporaryDirectory root;
    const fs::path run = root.Path() / "run";
    fs::create_directory(run);
    ras::FolderWatch watch(run, ".pid");
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_FALSE(watch.MayHaveChanged());
    WriteBytes(run / "ppp0.pid", "42\n");
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_FALSE(watch.MayHaveChanged());
    WriteBytes(run / "utmp", "");
    EXPECT_FALSE(watch.MayHaveChanged());
    fs::remove(run / "ppp0.pid");
    EXPECT_TRUE(watch.MayHaveChanged());
    watch.StartOver();
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_FALSE(watch.MayHaveChanged());
    fs::remove_all(run);
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_TRUE(watch.MayHaveChanged());
}

// Where the folder could not be watched, its time of change says: changed when not seen yet,
// when other than seen, and when so recent that another change may share its tick.
TEST(FolderWatch, FallsBackOnTheFoldersTimeOfChange) {
    TemporaryDirectory root;
    const fs::path run = root.Path() / "run";
    ras::FolderWatch watch(run, ".pid");
    EXPECT_TRUE(watch.MayHaveChanged());  // no such folder yet: it cannot be watched
    fs::create_directory(run);
    SetChangedLongAgo(run, 2);
    EXPECT_TRUE(watch.MayHaveChanged());  // not seen yet
    watch.Listed();
    EXPECT_FALSE(watch.MayHaveChanged());
    WriteBytes(run / "ppp0.pid", "42\n");
    EXPECT_TRUE(watch.MayHaveChanged());  // changed this very second
    SetChangedLongAgo(run, 1);
    EXPECT_TRUE(watch.MayHaveChanged());  // other than seen
    watch.Listed();
    EXPECT_FALSE(watch.MayHaveChanged());
    watch.StartOver();
    EXPECT_TRUE(watch.MayHaveChanged());
}

}  // namespace
