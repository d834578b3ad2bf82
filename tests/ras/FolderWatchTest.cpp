// A watch of a folder that others may keep busy: each look reads the kernel's queue once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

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
