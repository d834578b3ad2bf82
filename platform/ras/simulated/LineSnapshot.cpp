#include "ras/simulated/LineSnapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ras {
namespace {

bool Lock(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

LineSnapshot::LineSnapshot(const std::filesystem::path& directory)
    : filePath_((directory / "line").string()) {}

void LineSnapshot::Keep(const LineLock& lock, UniqueFd file) {
    held_ = UniqueFd();
    if (!file || fstat(file.Get(), &file_) != 0) return;
    // Opened again with each file kept, so that it is always the lock of the directory kept.
    lock_ = UniqueFd(openat(lock.DirectoryFd(), "line.lock", O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (lock_) held_ = std::move(file);
}

std::optional<std::string_view> LineSnapshot::Read() {
    if (!held_) return std::nullopt;
    // A directory put in the place of the one read holds another file: a file of another
    // inode, there or anywhere, is read afresh, through the checks of the directory.
    if (!Lock(lock_.Get(), LOCK_SH)) return std::nullopt;  // once whoever changes the line is done
    struct stat now {};
    std::optional<std::string_view> text;
    if (fstatat(AT_FDCWD, filePath_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == file_.st_dev &&
        now.st_ino == file_.st_ino) {
        text_.resize(kLargestLineState + 1);
        ssize_t n = 0;
        while ((n = pread(held_.Get(), text_.data(), text_.size(), 0)) < 0 && errno == EINTR) {
        }
        if (n >= 0 && static_cast<std::size_t>(n) <= kLargestLineState) text.emplace(text_.data(), static_cast<std::size_t>(n));
    }
    Lock(lock_.Get(), LOCK_UN);
    return text;
}

}  // namespace ras
